/*
 * Builds the Spelling rows with the user's dictionary, and the Connected apps rows. The builders
 * read the screen's state once and make plain widgets from it; a handler does not edit its row but
 * changes the state or the store and leaves the new look to a rebuild. Handlers that need the
 * screen hold it in a QPointer, and words and clients are captured by value, because the lists
 * they come from are replaced while the handlers may still run.
 */
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/style_rows.h"
#include "app/facetkit/tiles.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_items.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/ui/settings/settings_style.h"
#include "app/ui/shared/peer_avatar.h"
#include "platform/core/spawn.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The small round icon button at the end of a row.
class RowIconButton : public QAbstractButton {
public:
    // Keeps the colour as a spec and resolves it in paintEvent, so the repaint on a theme change
    // is enough to recolour the button.
    RowIconButton(const QString &icon, facetkit::ColorSpec color, const QString &tooltip)
        : m_icon(icon), m_color(color), m_style(facetkit::st::settingsScreen())
    {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button but a mouse click does not focus it, so no focus layer stays
        // behind after a click.
        setFocusPolicy(Qt::TabFocus);
        // Makes Qt send the HoverEnter and HoverLeave events that event() waits for.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this,
                qOverload<>(&QWidget::update));
    }

    // With the Fixed size policy this is the actual size in a layout, 32 by 32 with the current
    // style.
    QSize sizeHint() const override { return {m_style.rowButton, m_style.rowButton}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_color.color();
        // Pressed, focused and hovered give the strength of a round layer in the icon's own
        // colour; at 0 no layer is drawn.
        const qreal overlay = m_style.rowButtonStates.overlay(isDown(), hasFocus(), underMouse());
        if (overlay > 0) {
            QColor layer = color;
            layer.setAlphaF(overlay);
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawEllipse(rect());
        }
        const int side = m_style.rowButtonIcon;
        const QPixmap icon = facetkit::iconPixmap(m_icon, side, color, layoutDirection(), devicePixelRatioF());
        // Centres the icon: with a button of 32 and an icon of 18 it starts at (32 - 18) / 2 = 7
        // on both axes.
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), icon);
    }

    // Asks for a repaint when the pointer enters or leaves, as the layer depends on underMouse(),
    // then lets the base class handle the event as usual.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    }

private:
    QString m_icon;
    facetkit::ColorSpec m_color;
    facetkit::SettingsScreenStyle m_style;
};

// A line of text inside a card.
QWidget *cardText(const QString &text, facetkit::ColorSpec color, const char *name)
{
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(style.cardTextPadding);
    QLabel *label = facetkit::sheetLabel(text, style.cardTextRole, -1, color);
    label->setObjectName(QString::fromLatin1(name));
    layout->addWidget(label);
    return box;
}

// Removes the word first and then copies the list back from AppFlags, so the row goes at once. The
// word is removed even if the screen has closed. Both arguments are taken by value because the
// rebuild discards the button that started this.
QCoro::Task<void> removeSpellWord(QPointer<SettingsSectionScreen> screen, QString word)
{
    AppFlags::removeSpellCustomWord(word);
    if (screen)
        screen->updateState([](SettingsSectionState &s) { s.spellCustomWords = AppFlags::spellCustomWordsCached(); });
    co_return;
}

} // namespace

QList<QWidget *> spellingItems(SettingsSectionScreen *screen)
{
    QPointer<SettingsSectionScreen> self(screen);
    return {settingsSwitchRow({.key = QStringLiteral("spellAutocorrect"),
                               .icon = QStringLiteral("auto_fix_high"),
                               .title = AppLocalizations::of(screen).spellAutocorrectToggle(),
                               .value = screen->state().spellAutocorrect,
                               .onChanged =
                                   [self](bool on) {
                                       // updateState rebuilds the list that holds this very
                                       // switch. That works because replaceScrollContent deletes
                                       // the old content later, not while its handler runs. The
                                       // value is stored whether or not the screen is still open.
                                       if (self)
                                           self->updateState(
                                               [on](SettingsSectionState &s) { s.spellAutocorrect = on; });
                                       AppFlags::setSpellAutocorrect(on);
                                   },
                               .rowToggles = false})};
}

QWidget *spellingDictionarySection(SettingsSectionScreen *screen)
{
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    QPointer<SettingsSectionScreen> self(screen);
    const QStringList &words = screen->state().spellCustomWords;
    QList<QWidget *> rows;
    // An empty dictionary still gives the card one row, the line of text.
    if (words.isEmpty())
        rows.append(cardText(l10n.spellDictionaryEmpty(), style.emptyWordsText, "spellDictionaryEmpty"));
    for (const QString &word : words) {
        auto *remove = new RowIconButton(QStringLiteral("close"), style.rowButtonGlyph, l10n.delete_());
        remove->setObjectName(QStringLiteral("removeWord"));
        // The word is copied: `words` refers to the screen's state, which the removal itself
        // replaces.
        QObject::connect(remove, &QAbstractButton::clicked, remove, [self, word] {
            platform::spawn(removeSpellWord(self, word), QStringLiteral("[Settings] remove word"));
        });
        facetkit::SettingsListRowOptions options;
        options.title = word;
        options.trailing = remove;
        // The key carries the word, so the screen's row("word:foo") finds the row for "foo".
        rows.append(settingsRow(QStringLiteral("word:") + word, std::move(options)));
    }
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(facetkit::listSectionHeader(l10n.spellDictionaryHeader()));
    auto *card = new facetkit::ListSection;
    // The divider goes before every row but the first, so three rows get two dividers and a single
    // row none.
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            card->addRow(facetkit::settingsSectionDivider(false));
        card->addRow(rows[i]);
    }
    layout->addWidget(card);
    return column;
}

// Three cases: no list yet shows a spinner, an empty list shows a text and a row that offers
// linking, and otherwise there is one row for each application.
QList<QWidget *> linkedAppsItems(SettingsSectionScreen *screen)
{
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    const std::optional<QList<IpcClient>> &clients = screen->state().ipcClients;
    // Unset means the first loadIpcClients has not finished; treating it as empty would briefly
    // offer linking to someone who already has apps.
    if (!clients) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("linkedAppsLoading"));
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(style.pageSpinnerPadding);
        layout->addWidget(new facetkit::ProgressRing(nullptr, style.pageSpinner), 0, Qt::AlignCenter);
        return {box};
    }
    QPointer<SettingsSectionScreen> self(screen);
    if (clients->isEmpty()) {
        facetkit::SettingsListRowOptions link;
        link.title = l10n.linkTalvinTitle();
        link.leadingIcon = QStringLiteral("link");
        link.showChevron = true;
        // The tap may come after the screen is gone, so `self` is checked before the sheet is
        // started on it.
        link.onTap = [self] {
            if (self)
                platform::spawn(settingsCalls().showLinkTalvinSheet(self), QStringLiteral("[Settings] link offer"));
        };
        return {cardText(l10n.linkedAppsEmpty(), style.emptyAppsText, "linkedAppsEmpty"),
                settingsRow(QStringLiteral("linkTalvin"), std::move(link))};
    }
    // The avatar is larger than a row's icon.
    facetkit::SettingsRowStyle rowStyle = facetkit::st::settingsRow();
    // The style gives a radius but the row wants a side: 2 * 16 = 32. rowStyle is a copy, so other
    // settings rows keep their icon size.
    rowStyle.iconSize = 2 * style.appAvatarRadius;
    QList<QWidget *> rows;
    for (const IpcClient &client : *clients) {
        PeerAvatar::Options avatar;
        avatar.peer = client.app;
        avatar.name = client.name;
        avatar.radius = style.appAvatarRadius;
        avatar.linkedApp = true;
        auto *revoke = new RowIconButton(QStringLiteral("delete"), style.revokeGlyph, l10n.delete_());
        revoke->setObjectName(QStringLiteral("revokeApp"));
        // Leaves the screen's state alone. The row disappears when the change of the paired
        // applications makes the screen load the list again.
        QObject::connect(revoke, &QAbstractButton::clicked, revoke, [client] {
            platform::spawn(revokeIpcClient(client), QStringLiteral("[Settings] revoke"));
        });
        facetkit::SettingsListRowOptions options;
        options.title = client.name;
        options.leading = new PeerAvatar(avatar);
        options.trailing = revoke;
        rows.append(settingsRow(QStringLiteral("app:") + client.app, std::move(options), rowStyle));
    }
    return rows;
}

// The removal is awaited before the notice, so the store has already dropped the token when open
// connections hear of it. Without a service instance the notice is skipped. The client is held by
// value because the task can outlive the row that started it.
QCoro::Task<void> revokeIpcClient(IpcClient client)
{
    co_await SecureStore::instance().removeIpcClient(client.token);
    if (LocalApiService::hasInstance())
        LocalApiService::instance().notifyUnlinked(client.token);
}

} // namespace corvane
