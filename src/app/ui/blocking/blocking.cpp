/*
 * Blocks, unblocks and reports addresses, with SecureStore holding the blocked list. Blocking and
 * reporting ask in a confirm sheet first, then open a prepared support mail; a confirmed block is
 * stored and the peer purged before that mail opens. The blocked list sheet reads the store when
 * it is built and again at each change of its blocked revision. An unblock therefore writes only
 * to the store and leaves the rows to the next reload. The asynchronous steps hold widgets through
 * QPointer, since a sheet or its context can go away during a wait.
 */
#include "app/ui/blocking/blocking.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/peer_purge.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/contacts_style.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/shared_actions.h"
#include "app/ui/shared/shell_tabs.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#ifndef CORVANE_SUPPORT_EMAIL
// Used only when the build does not define the address itself.
#define CORVANE_SUPPORT_EMAIL "support@corvane.app"
#endif

namespace corvane {

namespace {

QByteArray uriComponent(const QString &text)
{
    // toPercentEncoding keeps the unreserved set (letters, digits, - . _ ~)
    // and writes upper-case hex; the mail link keeps ! * ' ( ) as well.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

void openMail(QWidget *context, const QString &body, const QString &subject)
{
    // The encoded form is plain ASCII, so fromLatin1 is lossless and the escapes reach the mail
    // program intact.
    openLinkExternally(context, QString::fromLatin1(mailto(body, subject).toEncoded()));
}

} // namespace

QUrl mailto(const QString &body, const QString &subject)
{
    // The separators ? and & are written here unencoded, while those inside the texts are escaped:
    // a body "a b&c" becomes "a%20b%26c" and stays one field.
    const QByteArray link = QByteArrayLiteral("mailto:") + QByteArrayLiteral(CORVANE_SUPPORT_EMAIL)
                            + QByteArrayLiteral("?subject=") + uriComponent(subject) + QByteArrayLiteral("&body=")
                            + uriComponent(body);
    // The link is already encoded, so it is parsed as such; parsing it as ordinary text could
    // reinterpret its percent signs.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void openErrorReportEmail(QWidget *context, const QString &details)
{
    const QString body = QStringLiteral("Error details:\n") + details
                         + QStringLiteral("\n\nPlease describe what you were doing:\n\n");
    openMail(context, body, QStringLiteral("Corvane: error report"));
}

QString blockReportSubject()
{
    return QStringLiteral("Corvane: blocked user report");
}

QString blockReportBody(const QString &address)
{
    // The blank lines at the end leave room for the user to write below the prompt.
    return QStringLiteral("Blocked address: ") + address + QStringLiteral("\n\nPlease describe the problem:\n\n");
}

QString abuseReportSubject()
{
    return QStringLiteral("Corvane: abuse report");
}

QString abuseReportBody(const QString &address, const std::optional<QString> &content)
{
    // Missing content and content of only white space both end up empty here, so the two cases
    // give the same mail.
    const QString trimmed = content ? content->trimmed() : QString();
    // Each empty string in the list becomes a blank line in the joined text.
    QStringList lines{QStringLiteral("Abuse report from Corvane."), QString(),
                      QStringLiteral("Reported address: ") + address};
    if (!trimmed.isEmpty())
        lines << QString() << QStringLiteral("Reported content:") << trimmed;
    // The last empty entry makes the text end in a line break. Without content the whole body is
    // the heading, a blank line, the address line, a blank line, the prompt and that line break.
    lines << QString() << QStringLiteral("Please describe the problem:") << QString();
    return lines.join(QLatin1Char('\n'));
}

// The address and callback are taken by value, so the coroutine owns them across its waits. The
// callback runs after the purge even when the context widget is gone by then, so it must guard
// whatever widgets it touches itself.
QCoro::Task<void> confirmBlockPeer(QWidget *context, std::function<void()> onBlocked, QString address)
{
    QPointer<QWidget> alive(context);
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.icon = QStringLiteral("block");
    options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
    options.title = l10n.blockUserQuestion();
    options.message = l10n.blockUserMessage();
    options.confirmColor = facetkit::kitColor(facetkit::KitColor::destructive);
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.blockUser(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer counts as a refusal, just like false. If the context went away while the
    // sheet was open, nothing is blocked even after a yes.
    if (answer != true || !alive)
        co_return;
    // The block is stored before the purge starts, so the address is already marked as blocked
    // while its data is being removed. From here on, closing the context no longer stops the work.
    auto blocking = SecureStore::instance().setAddressBlocked(address, true);
    co_await std::move(blocking);
    auto purging = purgePeers({address});
    co_await std::move(purging);
    if (onBlocked)
        onBlocked();
    // Only the toast and the mail need a living widget, and the two waits above may have outlasted
    // it.
    if (!alive)
        co_return;
    facetkit::showAppToast(alive, AppLocalizations::of(alive).userBlockedToast());
    openMail(alive, blockReportBody(address), blockReportSubject());
}

// Changes nothing in the store: a confirmed report only opens a draft with the address and the
// optional content, which the user completes.
QCoro::Task<void> reportAbuse(QWidget *context, QString address, std::optional<QString> content)
{
    QPointer<QWidget> alive(context);
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.icon = QStringLiteral("outlined_flag");
    options.title = l10n.reportAbuseQuestion();
    options.message = l10n.reportAbuseMessage();
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.reportAbuseAction(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // Only an explicit yes goes on, and the context must have survived the wait because the mail
    // is opened from it.
    if (answer != true || !alive)
        co_return;
    openMail(alive, abuseReportBody(address, content), abuseReportSubject());
}

namespace {

// An address on one line, elided in the middle where the row is too narrow
// for it, so the button beside it always keeps its place.
class ElidedAddressLabel : public QLabel {
public:
    // The tooltip and the accessible name carry the full address, because the visible text may be
    // shortened. The full text is set first and cut at the first resize.
    explicit ElidedAddressLabel(const QString &address) : m_address(address)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(address);
        setAccessibleName(address);
        // With Ignored the layout may give the label any width, whatever its size hint says.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(address);
    }

    const QString &address() const { return m_address; }

    // A minimum width of zero lets the row shrink below the text instead of pushing the button
    // out.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override
    {
        // Measured from the full address, not the shown text; otherwise a label once shortened
        // would go on asking for the shorter width.
        return {fontMetrics().horizontalAdvance(m_address), QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // A new font changes the text's width without necessarily resizing the label, so the cut
        // has to be worked out again.
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    void elide()
    {
        // Starts from the stored address each time, so a label that grows wider gets its hidden
        // characters back.
        const QString shown = fontMetrics().elidedText(m_address, Qt::ElideMiddle, contentsRect().width());
        // Setting a QLabel's text also asks for a new layout, so an unchanged text is left alone.
        if (shown != text())
            setText(shown);
    }

    QString m_address;
};

// The blocked list in a sheet, following the store's blocked revision.
class BlockedAddressesSheet : public QWidget {
public:
    // Builds three pages in one stack: the progress ring, the empty notice and the scrolled list.
    // The ring is added first and is therefore the current page until the first load has finished.
    BlockedAddressesSheet()
    {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        const facetkit::BlockedSheetStyle &style = facetkit::st::blockedSheet();
        setObjectName(QStringLiteral("blockedAddressesSheet"));
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_title = new QLabel(l10n.blockedAddressesTitle());
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        m_title->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_title);
        layout->addSpacing(style.titleGap);

        m_body = new QStackedWidget;
        auto *progress = new QWidget;
        auto *progressLayout = new QVBoxLayout(progress);
        progressLayout->addWidget(new facetkit::ProgressRing, 0, Qt::AlignCenter);
        m_body->addWidget(progress);
        m_empty = facetkit::sheetLabel(l10n.noBlockedAddresses(), TextRole::bodyMedium, -1, style.empty);
        m_empty->setObjectName(QStringLiteral("noBlockedAddresses"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_body->addWidget(m_empty);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_body->addWidget(m_scroll);
        layout->addWidget(m_body);
        layout->addSpacing(style.bottomGap);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new facetkit::AppBottomSheetBody(column));

        // Connected before the first load, so a change that arrives during that load starts a
        // newer one. Having this sheet as receiver ends the connection when it is destroyed.
        connect(&SecureStore::instance().blockedRevision(), &platform::Revision::changed, this, [this] { reload(); });
        fitBody();
        reload();
    }

    // Has no value until the first load completes, which tells "not loaded yet" from an empty
    // list.
    const std::optional<QStringList> &blocked() const { return m_blocked; }

protected:
    // The name style at the text scale of where the sheet is shown.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        const facetkit::TextStyle name = facetkit::AppFonts::nameStyle(this);
        m_title->setFont(name.font);
        facetkit::setTextColor(m_title, name.color);
    }

private:
    using TextRole = platform::ui::TextRole;

    // The constructor and the signal handler cannot wait for a coroutine, so the load is spawned
    // on its own.
    void reload() { platform::spawn(load(), QStringLiteral("[Blocking] load")); }

    // Loads overlap (a block during a load); only the newest one started
    // is shown, so an older answer never brings back an unblocked address.
    QCoro::Task<void> load()
    {
        QPointer<BlockedAddressesSheet> self(this);
        // If load 2 starts while load 1 is waiting, load 1 finds its ticket outdated and drops its
        // answer, whichever finishes first.
        const quint64 ticket = m_loads.next();
        auto loading = SecureStore::instance().loadBlockedAddresses();
        QStringList blocked = co_await std::move(loading);
        // The pointer is tested first, because the ticket counter is a member of the sheet.
        if (!self || !self->m_loads.isLatest(ticket))
            co_return;
        self->m_blocked = std::move(blocked);
        self->rebuild();
    }

    // Needs a loaded list: the optional is read unchecked, and load fills it just before calling.
    // The rows are built anew each time rather than patched.
    void rebuild()
    {
        const facetkit::BlockedSheetStyle &style = facetkit::st::blockedSheet();
        const AppLocalizations &l10n = AppLocalizations::of(this);
        if (m_blocked->isEmpty()) {
            m_body->setCurrentWidget(m_empty);
            fitBody();
            return;
        }
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("blockedList"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(style.monoSize);
        for (const QString &address : std::as_const(*m_blocked)) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("blocked:") + address);
            row->setMinimumHeight(style.rowMinHeight);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *label = new ElidedAddressLabel(address);
            label->setObjectName(QStringLiteral("blockedAddress"));
            label->setFont(mono);
            facetkit::setTextColor(label, style.address.color());
            line->addWidget(label, 1);
            auto *unblock = new facetkit::BarIconButton(
                QIcon(facetkit::iconPixmap(QStringLiteral("lock_open"), style.iconSize, style.unblockIcon.color())),
                l10n.unblockAction());
            unblock->setObjectName(QStringLiteral("unblock:") + address);
            // The address is captured by value, since the loop variable refers into the list that
            // the next load replaces.
            connect(unblock, &QAbstractButton::clicked, this, [this, address] {
                platform::spawn(unblockAddress(address), QStringLiteral("[Blocking] unblock"));
            });
            line->addWidget(unblock);
            rows->addWidget(row);
        }
        // Takes up spare height, so a few rows stay at the top instead of spreading out.
        rows->addStretch(1);
        // takeWidget hands ownership back, so the old list has to be deleted here. On the first
        // rebuild it returns null, which delete accepts.
        delete m_scroll->takeWidget();
        m_scroll->setWidget(list);
        m_body->setCurrentWidget(m_scroll);
        // Comes after the page switch, because the height is measured from the current page.
        fitBody();
    }

    // The list takes the room it needs, up to the style's most, and
    // scrolls beyond that.
    void fitBody()
    {
        const int most = facetkit::st::blockedSheet().maxListHeight;
        QWidget *current = m_body->currentWidget();
        int height = current->sizeHint().height();
        // A scroll area's own hint does not give the full height of its content, so the list
        // inside is measured. With a limit of 300, a list of 120 gets 120 and one of 500 gets 300
        // and scrolls.
        if (current == m_scroll && m_scroll->widget())
            height = m_scroll->widget()->sizeHint().height();
        m_body->setFixedHeight(qMin(height, most));
    }

    QCoro::Task<void> unblockAddress(QString address)
    {
        QPointer<BlockedAddressesSheet> self(this);
        const AppLocalizations &l10n = AppLocalizations::of(this);
        facetkit::ConfirmSheetOptions options;
        options.title = l10n.unblockQuestion();
        options.message = l10n.unblockMessage();
        auto asking = facetkit::showAppConfirmBottomSheet(this, l10n.cancel(), l10n.unblockAction(), options);
        const std::optional<bool> answer = co_await std::move(asking);
        // Both a refusal and an empty answer leave the address blocked.
        if (answer != true)
            co_return;
        // Once confirmed the unblock is carried out even if the sheet has
        // closed meanwhile.
        auto unblocking = SecureStore::instance().setAddressBlocked(address, false);
        // Nothing after this wait touches the sheet, which may be gone by then.
        co_await std::move(unblocking);
    }

    QLabel *m_title;
    QStackedWidget *m_body;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    std::optional<QStringList> m_blocked;
    LatestTicket m_loads;
};

} // namespace

// The sheet is returned without a parent and has already started its first load, so the caller
// must take ownership.
QWidget *buildBlockedAddressesSheet()
{
    return new BlockedAddressesSheet;
}

// Finishes when the showing task does; its result is dropped, as changes made in the sheet go
// straight to the store.
QCoro::Task<void> showBlockedAddressesSheet(QWidget *context)
{
    auto showing = facetkit::showAppBottomSheet<bool>(context, [](QWidget *) { return buildBlockedAddressesSheet(); });
    co_await std::move(showing);
}

} // namespace corvane
