/*
 * Stacks a header, a wallpaper and a composer, and sets the title twice: at once without contacts,
 * then again when the contacts have been read. The header button calls the close callback in an
 * embedded chat and pops the route otherwise. A chat that is not embedded also checks each resize
 * and, once two panes fit, leaves its route and passes its peer to the migration callback.
 */
#include "app/ui/chat/chat_stand_in.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/matrix_wallpaper.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/chat_style.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

StandInChatScreen::StandInChatScreen(ChatScreenFields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields))
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::BarStyle &bar = facetkit::st::bar();
    const QString own = m_fields.keys.address();

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, facetkit::ListColors::background());
    header->setPalette(headerPalette);
    header->setMinimumHeight(facetkit::ScreenBar::kToolbarHeight);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 0, 16, 0);
    const QIcon icon = m_fields.embedded
                           ? QIcon(facetkit::iconPixmap(QStringLiteral("close"), bar.iconSize, bar.icon.color()))
                           : QIcon();
    auto *back = new facetkit::BarIconButton(icon, l10n.close());
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_fields.embedded) {
            if (m_fields.onClose)
                m_fields.onClose();
        } else if (platform::ui::Route *route = platform::ui::Route::of(this)) {
            route->pop();
        }
    });
    headerLayout->addWidget(back);
    // With no contacts yet this is the Notes title or the shortened address, so the header is not
    // blank during the load.
    auto *title = new QLabel(chatTitle(this, {}, own, m_fields.peer));
    title->setObjectName(QStringLiteral("chatTitle"));
    // Plain text keeps a contact's name with markup characters from being drawn as rich text.
    title->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(title, 1);

    auto *body = new facetkit::MatrixWallpaper(this);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_composer = new QPlainTextEdit(this);
    m_composer->setObjectName(QStringLiteral("chatComposer"));
    m_composer->setMaximumHeight(96);
    if (m_fields.initialText)
        m_composer->setPlainText(*m_fields.initialText);
    if (m_fields.focus)
        m_fields.focus->attach(m_composer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(body, 1);
    layout->addWidget(m_composer);

    // A contact's name, once the contacts are read.
    QPointer<QLabel> titleLabel(title);
    const QString peer = m_fields.peer;
    // The lambda object dies with this statement while its coroutine may still wait, so it
    // captures nothing and gets its data as parameters, which live in the coroutine's frame. The
    // label can be deleted during the load, hence the QPointer.
    platform::spawn(
        [](QPointer<QLabel> label, QString own, QString peer) -> QCoro::Task<void> {
            QList<Contact> contacts = co_await SecureStore::instance().loadContacts();
            if (label)
                label->setText(chatTitle(label, contacts, own, peer));
        }(titleLabel, own, peer),
        QStringLiteral("[Chat] contacts load"));
}

void StandInChatScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_fields.embedded && !m_migrating && facetkit::twoPaneLayout(this) && m_fields.onMigrateToPane) {
        // The flag is not cleared again, so further resizes cannot queue a second move. The move
        // waits for the event loop, so the route is not popped in the middle of a resize event.
        m_migrating = true;
        QTimer::singleShot(0, this, [this] { migrateToPane(); });
    }
}

void StandInChatScreen::migrateToPane()
{
    // Both are copied first because popping the route may delete this screen, and m_fields with
    // it, before the callback runs.
    const auto migrate = m_fields.onMigrateToPane;
    const QString peer = m_fields.peer;
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->pop();
    migrate(peer);
}

} // namespace corvane
