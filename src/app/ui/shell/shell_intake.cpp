/*
 * Takes what reaches the shell from outside (links, shared text, opened or dropped files, the
 * clipboard) and leads it to an import, an address preview, a chat or one of the host's pending
 * values. Plain entry points start coroutines, which can be held up by a lock. Shared texts and
 * opened files that meet a lock are parked in m_pendingText and m_pendingFiles, and
 * onLockVisibilityChanged releases them; links wait inside their own coroutine instead. Since the
 * shell can go away during a wait, a step tests its QPointer before it touches members again.
 */
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/shell/shell_intake.h"

#include "app/crypto/bip39.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope_parse.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/clipboard_scan.h"
#include "app/services/deep_links.h"
#include "app/services/incoming_files.h"
#include "app/services/incoming_share.h"
#include "app/services/local_api_service.h"
#include "app/ui/backup/backup_transfer.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/offers/cv_login_flow.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/relock_decision.h"
#include "app/ui/shared/shell_tabs.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include <sys/stat.h>

namespace corvane {

namespace {

void toastFileOpenFailed(QWidget *context)
{
    if (context)
        facetkit::showAppToast(context, AppLocalizations::of(context).fileOpenFailed());
}

// Narrows the contact callback to the address alone, which is what the intake needs to open a
// chat. An empty `added` is allowed and does nothing.
QCoro::Task<void> previewAddress(QWidget *context, IdentityKeys keys, std::function<void(QString)> added,
                                 ParsedAddress address)
{
    auto previewing = previewParsedAddress(
        context, std::move(keys),
        [added](const Contact &contact) {
            if (added)
                added(contact.address);
        },
        std::move(address));
    co_await std::move(previewing);
}

// The backup flows, as plain coroutines (no captures) so nothing they use
// can go away while they wait.
QCoro::Task<bool> importContainerCall(QWidget *context, QString path)
{
    auto importing = importBackupContainer(context, std::move(path));
    co_return co_await std::move(importing);
}

QCoro::Task<bool> importZipCall(QWidget *context, QString path)
{
    auto importing = importBackupZip(context, std::move(path));
    co_return co_await std::move(importing);
}

QCoro::Task<std::optional<QString>> importEnvelopeCall(QWidget *context, QString text, IdentityKeys keys,
                                                       bool fromAutoScan)
{
    return importEnvelope(context, std::move(text), std::move(keys), fromAutoScan);
}

// Uses the parser as a test: the sender is thrown away and any exception counts as no.
bool hasEnvelopeSender(const QString &text)
{
    try {
        senderAddressFromArmor(text);
        return true;
    } catch (...) {
        return false;
    }
}

// Turns the parser's exception into an empty result, so callers can go on to try the next kind of
// content.
std::optional<ParsedAddress> addressIn(const QString &text)
{
    try {
        return parseAddressText(text);
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the file begins with a zip archive's "PK". `path` is a regular
// file (checked before).
bool startsWithZipMagic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file of fewer than two bytes yields a shorter array, which compares unequal, so an empty
    // file is not taken for a zip.
    return file.read(2) == QByteArrayLiteral("PK");
}

// What the host holds for a "cvshare" link comes back through the handlers.
QCoro::Task<void> pollSharedItems()
{
    co_await IncomingShare::instance().poll();
    co_await IncomingFiles::instance().poll();
}

// The pointer is a QPointer taken by value: once the widget is gone it reads as null and the peer
// is dropped without a message.
QCoro::Task<void> openPeer(QPointer<QWidget> context, std::function<void(const QString &)> open, QString peer)
{
    if (context && open)
        open(peer);
    co_return;
}

} // namespace

// Fills the table with the real flows. The intake reaches them only through this table, so a
// caller can replace single entries before handing it to the constructor.
ShellIntakeCalls defaultShellIntakeCalls()
{
    ShellIntakeCalls calls;
    calls.importEnvelope = importEnvelopeCall;
    calls.importCvf = [](QWidget *context, IdentityKeys keys, QString path) {
        return importCvf(context, std::move(keys), std::move(path));
    };
    calls.routeDroppedFilesOutsideChat = [](QWidget *context, IdentityKeys keys, ShellIntakeCalls::OpenChat openChat,
                                            QStringList paths) {
        return routeDroppedFilesOutsideChat(context, std::move(keys), std::move(openChat), std::move(paths));
    };
    calls.previewParsedAddress = previewAddress;
    calls.importBackupContainer = importContainerCall;
    calls.importBackupZip = importZipCall;
    calls.maybeOfferCloudBackupTarget = maybeOfferCloudBackupTarget;
    calls.isLoginLink = isCvLoginText;
    calls.handleLoginLink = handleCvLoginLink;
    // Without a clipboard this gives an empty text, which the scan and the paste both handle as an
    // empty clipboard.
    calls.readClipboard = [] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text() : QString();
    };
    return calls;
}

// Evens out case and spacing before the check: "  Word\n OTHER " becomes the two entries "word"
// and "other". Callers drop a text that passes, so a seed phrase does not end up as a pending text
// for a chat.
bool looksLikeSeedPhrase(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return validateMnemonic(text.trimmed().toLower().split(whiteSpace, Qt::SkipEmptyParts));
}

// m_context is read from m_host, not from the parameter that was just moved from, so m_host has to
// be declared before m_context.
ShellIntake::ShellIntake(ShellIntakeHost host, ShellIntakeCalls calls, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_context(m_host.context), m_calls(std::move(calls))
{
}

ShellIntake::~ShellIntake()
{
    removeHandlers();
}

void ShellIntake::installHandlers()
{
    if (m_installed)
        return;
    // Set before the handlers go in, because setHandler may deliver held items at once, while this
    // function is still running.
    m_installed = true;
    QPointer<ShellIntake> self(this);
    // In this order: each delivers at once what it held.
    DeepLinks::instance().setHandler([self](const QString &link) {
        if (self)
            self->onDeepLink(link);
    });
    IncomingShare::instance().setHandler([self](const QString &text) {
        if (self)
            self->onIncomingShare(text);
    });
    IncomingFiles::instance().setHandler([self](const QString &path) {
        if (self)
            self->onIncomingFile(path);
    });
}

// The flag keeps an intake that never installed, or has already removed its handlers, from
// clearing those that another instance put into the same singletons.
void ShellIntake::removeHandlers()
{
    if (!m_installed)
        return;
    m_installed = false;
    DeepLinks::instance().setHandler({});
    IncomingShare::instance().setHandler({});
    IncomingFiles::instance().setHandler({});
}

// Asks the host on each call and caches nothing. Callers treat an empty result as a reason to drop
// the item without a message.
std::optional<IdentityKeys> ShellIntake::keys() const
{
    return m_host.keys ? m_host.keys() : std::nullopt;
}

// The plain entry points launch their coroutines through here, which gives them a common log
// prefix. `tell` names the kind of failure, chosen by where the item came from.
void ShellIntake::start(QCoro::Task<void> task, const QString &step, IntakeFailure tell)
{
    startIntakeStep(std::move(task), QStringLiteral("[MainShell] ") + step, m_context, tell);
}

// Captures copies of the widget pointer and the host's function instead of `this`, so the callback
// can still run after the intake is gone.
ShellIntakeCalls::OpenChat ShellIntake::openChatAction()
{
    QPointer<QWidget> context = m_context;
    std::function<void(const QString &)> open = m_host.openChatWith;
    return [context, open](QString peer) { return openPeer(context, open, std::move(peer)); };
}

namespace {

// No lock shows, and none is about to be pushed by a relock being decided.
QCoro::Task<bool> deliverableNow()
{
    auto deciding = awaitPendingRelockDecision();
    const bool relocked = co_await std::move(deciding);
    // The lock is looked at after the wait, since one may have appeared in the meantime.
    co_return !relocked && !LockScreen::isVisible();
}

} // namespace

// Holds the caller until the unlock, where deliverableNow only reports so the caller can park its
// item. It touches no members, so the caller alone must check after the wait whether the intake
// still exists.
QCoro::Task<void> ShellIntake::waitForUnlock()
{
    auto deciding = awaitPendingRelockDecision();
    const bool relocked = co_await std::move(deciding);
    // A relock that was decided counts even if its lock screen is not visible yet; testing
    // visibility alone would let the caller through in that gap.
    if (relocked || LockScreen::isVisible()) {
        auto unlocking = LockScreen::waitUntilUnlocked();
        co_await std::move(unlocking);
    }
}

// The tests run in order and the first match takes the link: shared items, companion ping, file
// schemes, sign-in, address. Only a link that matches none of these and holds no address gets the
// toast.
void ShellIntake::onDeepLink(const QString &link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("cvshare")) {
        start(pollSharedItems(), QStringLiteral("shared items"), IntakeFailure::logOnly);
        return;
    }
    if (LocalApiService::isMailboxPing(link)) {
        start(handleIpcPing(), QStringLiteral("companion ping"), IntakeFailure::logOnly);
        return;
    }
    // File links end here silently; further down they would fail the address parse and show the
    // toast about a missing address.
    if (scheme == QLatin1String("file") || scheme == QLatin1String("content"))
        return;
    if (m_calls.isLoginLink && m_calls.isLoginLink(link)) {
        const std::optional<IdentityKeys> own = keys();
        // A link still being answered is ignored when it arrives again, so one link does not open
        // two sign-in flows at once.
        if (!own || m_loginLinks.contains(link))
            return;
        // Limits how many sign-in flows can wait together. The first dropped link is logged and
        // later ones are not, until the set has become empty again.
        if (m_loginLinks.size() >= kMaxPendingLoginLinks) {
            if (!m_loginFloodLogged) {
                m_loginFloodLogged = true;
                platform::log(QStringLiteral("MainShell"), QStringLiteral("sign-in links dropped: too many waiting"));
            }
            return;
        }
        // Has to come before the start: the task removes the entry when it ends, and if it ended
        // within start() a later insert would leave the link blocked for good.
        m_loginLinks.insert(link);
        start(answerLoginLink(*own, link), QStringLiteral("companion login"), IntakeFailure::link);
        return;
    }
    const std::optional<ParsedAddress> address = addressIn(link);
    if (!address) {
        if (m_context)
            facetkit::showAppToast(m_context, AppLocalizations::of(m_context).linkNoValidAddress());
        return;
    }
    start(offerLinkAddress(*address), QStringLiteral("address link"), IntakeFailure::link);
}

QCoro::Task<void> ShellIntake::answerLoginLink(IdentityKeys keys, QString link)
{
    QPointer<ShellIntake> self(this);
    // Runs however the coroutine ends, by an exception too, so the same link can be opened again.
    // Removing the last entry also re-arms the log line for dropped links.
    auto done = qScopeGuard([self, link] {
        if (!self)
            return;
        self->m_loginLinks.remove(link);
        if (self->m_loginLinks.isEmpty())
            self->m_loginFloodLogged = false;
    });
    auto answering = m_calls.handleLoginLink(m_context, std::move(keys), link);
    co_await std::move(answering);
}

// The address stays in this coroutine during the lock, not in a shared member, so several links
// that wait together each keep their own.
QCoro::Task<void> ShellIntake::offerLinkAddress(ParsedAddress address)
{
    QPointer<ShellIntake> self(this);
    auto unlocking = waitForUnlock();
    co_await std::move(unlocking);
    if (!self || !mounted())
        co_return;
    auto offering = offerIncomingAddress(std::move(address));
    co_await std::move(offering);
}

QCoro::Task<void> ShellIntake::handleIpcPing()
{
    QPointer<ShellIntake> self(this);
    auto unlocking = waitForUnlock();
    co_await std::move(unlocking);
    // Works on the service and not on the widget, so it needs the intake alive but not mounted().
    if (self)
        LocalApiService::instance().checkMailbox();
}

void ShellIntake::onIncomingShare(const QString &text)
{
    start(receiveShare(text), QStringLiteral("shared text"), IntakeFailure::logOnly);
}

QCoro::Task<void> ShellIntake::receiveShare(QString text)
{
    QPointer<ShellIntake> self(this);
    auto checking = deliverableNow();
    const bool now = co_await std::move(checking);
    if (!self)
        co_return;
    if (!now) {
        // There is room for one text only: a second share during the same lock replaces the first.
        m_pendingText = PendingText{std::move(text), true};
        co_return;
    }
    auto routing = routeIncomingText(std::move(text), true);
    co_await std::move(routing);
}

void ShellIntake::onIncomingFile(const QString &path)
{
    start(receiveFile(path), QStringLiteral("opened file"), IntakeFailure::file);
}

// Opened files wait in a list, so unlike shared texts all of those that arrive during a lock are
// kept.
QCoro::Task<void> ShellIntake::receiveFile(QString path)
{
    QPointer<ShellIntake> self(this);
    auto checking = deliverableNow();
    const bool now = co_await std::move(checking);
    if (!self)
        co_return;
    if (!now) {
        m_pendingFiles.append(std::move(path));
        co_return;
    }
    auto opening = openIncomingFile(std::move(path));
    co_await std::move(opening);
}

// Hands all paths over in one call and does not look for backups here; only openIncomingFile does
// that.
void ShellIntake::onDrop(const QStringList &paths)
{
    const std::optional<IdentityKeys> own = keys();
    if (!own || paths.isEmpty())
        return;
    start(m_calls.routeDroppedFilesOutsideChat(m_context, *own, openChatAction(), paths), QStringLiteral("drop"),
          IntakeFailure::file);
}

// Does one kind of work per unlock: files first, else the waiting text, else the clipboard scan
// and the update offer. With two files and a text waiting, this unlock opens both files and the
// next one delivers the text.
void ShellIntake::onLockVisibilityChanged()
{
    if (LockScreen::visibleCount().value() != 0)
        return;
    if (!m_pendingFiles.isEmpty()) {
        // Each starts without waiting for the one before; a text that
        // waited beside them waits for the next unlock.
        const QStringList files = std::exchange(m_pendingFiles, {});
        // The member list was emptied beforehand, so a file that arrives while these start is
        // parked for the next unlock and does not disturb the loop.
        for (const QString &path : files)
            start(openIncomingFile(path), QStringLiteral("opened file"), IntakeFailure::file);
        return;
    }
    if (m_pendingText) {
        const PendingText waiting = *std::exchange(m_pendingText, std::nullopt);
        start(routeIncomingText(waiting.text, waiting.fromShare), QStringLiteral("waiting text"),
              IntakeFailure::logOnly);
        return;
    }
    scanClipboard();
    if (m_host.maybeOfferUpdate)
        m_host.maybeOfferUpdate();
}

// Tries the text as an envelope, then as an address, and only then as plain text. `fromShare` is
// false for clipboard text, which the user did not hand over on purpose.
QCoro::Task<void> ShellIntake::routeIncomingText(QString text, bool fromShare)
{
    // A lock may have come up since the caller checked. The text is parked with its origin, so it
    // is routed by the same rules later.
    if (LockScreen::isVisible()) {
        m_pendingText = PendingText{std::move(text), fromShare};
        co_return;
    }
    if (hasEnvelopeSender(text)) {
        auto taking = intakeEnvelope(std::move(text), !fromShare);
        co_await std::move(taking);
        co_return;
    }
    if (const std::optional<ParsedAddress> address = addressIn(text)) {
        auto offering = offerIncomingAddress(*address);
        co_await std::move(offering);
        co_return;
    }
    // Plain text goes on only if it was shared: a sentence that was merely copied stops here, and
    // so does a seed phrase from either source.
    if (!fromShare || looksLikeSeedPhrase(text))
        co_return;
    if (m_host.selectTab)
        m_host.selectTab(shell_tab::chats);
    if (m_host.pendingShare)
        setPendingValue(*m_host.pendingShare, std::move(text));
}

QCoro::Task<void> ShellIntake::intakeEnvelope(QString text, bool fromAutoScan)
{
    const std::optional<IdentityKeys> own = keys();
    if (!own)
        co_return;
    QPointer<ShellIntake> self(this);
    auto taking = m_calls.importEnvelope(m_context, std::move(text), *own, fromAutoScan);
    const std::optional<QString> peer = co_await std::move(taking);
    // `self` has to be tested before mounted() and m_host, as both belong to an intake that may be
    // gone after the import.
    if (peer && self && mounted() && m_host.openChatWith)
        m_host.openChatWith(*peer);
}

QCoro::Task<void> ShellIntake::offerIncomingAddress(ParsedAddress address)
{
    const std::optional<IdentityKeys> own = keys();
    // The user's own address is ignored, so nobody is offered themselves as a contact.
    if (!own || address.address == own->address())
        co_return;
    // With the contacts route already open, the address goes to it as a pending value and no
    // separate preview is started.
    if (m_host.contactsRouteOpen && m_host.contactsRouteOpen()) {
        if (m_host.pendingContact)
            setPendingValue(*m_host.pendingContact, std::move(address));
        co_return;
    }
    QPointer<QWidget> context = m_context;
    std::function<void(const QString &)> open = m_host.openChatWith;
    // Holds copies and not `this`, so a contact added after the intake is gone can still open its
    // chat while the widget lives.
    auto added = [context, open](QString peer) {
        if (context && open)
            open(peer);
    };
    auto previewing = m_calls.previewParsedAddress(m_context, *own, added, std::move(address));
    co_await std::move(previewing);
}

void ShellIntake::scanClipboard()
{
    start(scanClipboardStep(), QStringLiteral("clipboard check"), IntakeFailure::logOnly);
}

QCoro::Task<void> ShellIntake::scanClipboardStep()
{
    // Also stays quiet while the profile name is being asked for, so that no second sheet comes up
    // over that offer.
    if (!mounted() || !keys() || LockScreen::isVisible() || (m_host.offeringName && m_host.offeringName()))
        co_return;
    QPointer<ShellIntake> self(this);
    auto deciding = awaitPendingRelockDecision();
    const bool relocked = co_await std::move(deciding);
    // Repeats the checks from before the wait, because the relock decision may have brought up a
    // lock or the shell may have closed.
    if (relocked || !self || !mounted() || LockScreen::isVisible())
        co_return;
    if (!AppFlags::clipboardAutoDecrypt())
        co_return;
    auto checking = ClipboardScan::hasNewContent();
    const bool changed = co_await std::move(checking);
    if (!changed || !self)
        co_return;
    // The text is read only after the change check has reported new content, so an unchanged
    // clipboard is not read at all.
    const QString text = m_calls.readClipboard().trimmed();
    // An empty clipboard leaves the change unexamined, so a text copied
    // under the same count is still looked at.
    if (text.isEmpty() || !mounted())
        co_return;
    // Committed before the text is judged, so one that shouldProcess turns down is not examined
    // again under the same count.
    ClipboardScan::commitChangeCount();
    if (!ClipboardScan::shouldProcess(text))
        co_return;
    auto routing = routeIncomingText(text, false);
    co_await std::move(routing);
}

void ShellIntake::pasteFromClipboard()
{
    start(pasteStep(), QStringLiteral("paste"), IntakeFailure::logOnly);
}

// The user asked for this, so it goes further than the scan: an empty clipboard and a broken
// message are answered, and plain text is passed to the chats tab.
QCoro::Task<void> ShellIntake::pasteStep()
{
    const QString text = m_calls.readClipboard().trimmed();
    if (!mounted())
        co_return;
    if (text.isEmpty()) {
        facetkit::showAppToast(m_context, AppLocalizations::of(m_context).clipboardEmpty());
        co_return;
    }
    // Done ahead of the branches so that it holds for each of them, including those that return
    // early.
    ClipboardScan::markSeen(text);
    if (hasEnvelopeSender(text)) {
        auto taking = intakeEnvelope(text, false);
        co_await std::move(taking);
        co_return;
    }
    // Armor that gets this far had no readable sender. The sheet explains that, where falling
    // through would offer the raw block as text for a chat.
    if (looksLikeArmor(text)) {
        auto shown = showIntakeErrorSheet(m_context, AppLocalizations::of(m_context).notSecretMessageDetails());
        co_await std::move(shown);
        co_return;
    }
    if (const std::optional<ParsedAddress> address = addressIn(text)) {
        auto offering = offerIncomingAddress(*address);
        co_await std::move(offering);
        co_return;
    }
    // A seed phrase is dropped silently even on an explicit paste, before it can reach the pending
    // value.
    if (looksLikeSeedPhrase(text))
        co_return;
    if (m_host.selectTab)
        m_host.selectTab(shell_tab::chats);
    if (m_host.pendingPaste)
        setPendingValue(*m_host.pendingPaste, text);
}

// Sorts the file by content, not by its extension: a container is either a backup or an ordinary
// import, a zip is offered as a backup, and the rest takes the route of dropped files.
QCoro::Task<void> ShellIntake::openIncomingFile(QString path)
{
    const std::optional<IdentityKeys> own = keys();
    if (!own || !mounted())
        co_return;
    // Comes before anything opens the path, as startsWithZipMagic relies on it. A folder or a
    // missing file ends here with the toast.
    if (!platform::isRegularFileAt(path)) {
        toastFileOpenFailed(m_context);
        co_return;
    }
    QPointer<ShellIntake> self(this);
    auto probing = looksLikeCvf(path);
    const bool container = co_await std::move(probing);
    if (!self || !mounted())
        co_return;
    if (container) {
        // Asked before importCvf, because a backup is a container as well and would otherwise be
        // imported like an ordinary file.
        auto judging = isBackupContainer(path, *own);
        const bool backup = co_await std::move(judging);
        if (!self || !mounted())
            co_return;
        if (backup) {
            auto confirming = confirmImportBackup(path, true);
            co_await std::move(confirming);
            co_return;
        }
        auto importing = m_calls.importCvf(m_context, *own, path);
        const std::optional<QString> peer = co_await std::move(importing);
        if (peer && self && mounted() && m_host.openChatWith)
            m_host.openChatWith(*peer);
        co_return;
    }
    if (startsWithZipMagic(path)) {
        auto confirming = confirmImportBackup(path, false);
        co_await std::move(confirming);
        co_return;
    }
    auto routing = m_calls.routeDroppedFilesOutsideChat(m_context, *own, openChatAction(), QStringList{path});
    co_await std::move(routing);
}

// Opens the container's info with the keys and goes by the ending of the name inside: "Old.CVB"
// counts, "old.cvb.txt" does not. On any failure the answer is false, and openIncomingFile passes
// the file to importCvf.
QCoro::Task<bool> ShellIntake::isBackupContainer(QString path, IdentityKeys keys)
{
    try {
        auto reading = readCvfInfo(path, keys);
        const CvfInfo info = co_await std::move(reading);
        co_return info.name.endsWith(QLatin1String(".cvb"), Qt::CaseInsensitive);
    } catch (...) {
        // Sealed for someone else, damaged, unreadable: an ordinary file.
    }
    co_return false;
}

QCoro::Task<void> ShellIntake::confirmImportBackup(QString path, bool isContainer)
{
    if (!mounted())
        co_return;
    QPointer<ShellIntake> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(m_context);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.importBackupQuestion();
    // Shows the file name without its folders.
    options.message = l10n.importBackupMessage(QFileInfo(path).fileName());
    auto asking = facetkit::showAppConfirmBottomSheet(m_context, l10n.cancel(), l10n.importData(), options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // The answer is optional, and an empty one differs from true just as false does, so only an
    // explicit yes starts the import.
    if (confirmed != true || !self || !mounted())
        co_return;
    auto importing = isContainer ? m_calls.importBackupContainer(m_context, path) : m_calls.importBackupZip(m_context, path);
    const bool imported = co_await std::move(importing);
    if (!imported || !self || !mounted())
        co_return;
    // Reached only after an import that reported success, so a failed or abandoned one brings no
    // offer of a backup target.
    auto offering = m_calls.maybeOfferCloudBackupTarget(m_context, path);
    co_await std::move(offering);
}

} // namespace corvane
