/*
 * Carries out the actions that screens have in common: copying text, opening links and showing
 * files in the file manager. A tapped message link first goes through linkTapDecision(), which has
 * it refused, passed on as an address, opened or confirmed; openLinkExternally() opens its link
 * without that step. Both end in openWithDesktop(), and a link that cannot be opened gives a
 * toast. Widgets are held in QPointers, since they may be destroyed while a coroutine waits.
 */
#include "app/ui/shared/shared_actions.h"

#include "app/facetkit/markdown/message_link_policy.h"
#include "app/facetkit/markdown/message_text_span.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/clipboard_scan.h"
#include "app/services/url_launcher.h"
#include "app/services/signal_latch.h"
#include "platform/channels/link_receiver.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace corvane {

namespace {

const AppLocalizations &l10n(const QWidget *context)
{
    return AppLocalizations::of(context);
}

void showLinkOpenFailed(const QPointer<QWidget> &context)
{
    if (context)
        facetkit::showAppToast(context, l10n(context).linkOpenFailed());
}

// Breaks a long link anywhere between ASCII characters, and keeps it left
// to right whatever scripts its host or path mix in.
QString shownLink(const QString &link)
{
    QString out;
    // Room for the longest case, a break after every character plus the two isolates: "ab" needs 2
    // * 2 + 2 = 6.
    out.reserve(link.size() * 2 + 2);
    out += QChar(0x2066); // LEFT-TO-RIGHT ISOLATE
    for (const QChar c : link) {
        out += c;
        // Characters outside ASCII get no break after them, which also keeps the two halves of a
        // surrogate pair together.
        if (c.unicode() < 0x80)
            out += QChar(0x200B); // ZERO WIDTH SPACE: a break opportunity
    }
    out += QChar(0x2069); // POP DIRECTIONAL ISOLATE
    return out;
}

// A directory stands for itself, anything else for the folder that holds it: "/a/b.txt" gives
// "/a". A path that does not exist counts as a file.
QString folderOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QCoro::Task<void> openFolder(QString folder)
{
    auto opening = openWithDesktop(QUrl::fromLocalFile(folder));
    // Turns a refusal into an exception, which revealInFileManager() lets through to its own
    // caller.
    if (!co_await std::move(opening))
        throw platform::FileSystemException(QStringLiteral("No file manager could show the folder"), folder);
}

QCoro::Task<void> openLinkWithDesktop(QPointer<QWidget> context, QString link)
{
    // Only a successful opening returns from inside the block. A link that does not parse, one
    // without a scheme such as "example.org", a refusal and an exception all fall through to the
    // toast.
    try {
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) {
            auto opening = openWithDesktop(url);
            if (co_await std::move(opening))
                co_return;
        }
    } catch (...) {
        // Never the link itself: a mail link carries the shared text or a
        // report in its body.
        platform::logFailure(QStringLiteral("[openLinkExternally] launchUrl"), std::current_exception());
    }
    showLinkOpenFailed(context);
}

// The desktop's file manager interface: selects the item in a window of its
// folder. False when no file manager answers in time.
QCoro::Task<bool> showItemInFileManager(QString path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call.setArguments({QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}, QString()});
    static constexpr int kTimeoutMs = 3000;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kTimeoutMs));
    SignalLatch latch;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &latch, [&latch] { latch.fire(); });
    // Covers a reply that is already there, so the wait below does not depend on the signal still
    // to come.
    if (watcher.isFinished())
        latch.fire();
    co_await latch.wait();
    // A timeout counts as an error too, so the caller falls back to opening the folder.
    co_return !watcher.isError();
}

} // namespace

// Copying needs no widget: with a null context the text still reaches the clipboard and only the
// toast is left out. The clipboard takes ownership of the QMimeData, so it is not deleted here.
void copyToClipboard(QWidget *context, const QString &text, const QString &toastText, CopyOptions options)
{
    QPointer<QWidget> alive(context);
    auto *data = new QMimeData;
    data->setText(text);
    // KDE's clipboard manager reads this extra format and keeps the entry out of its history.
    if (options.secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ClipboardScan::markSeen(text);
    if (alive)
        facetkit::showAppToast(alive, toastText, options.toastCenterOver);
}

void openLinkExternally(QWidget *context, const QString &link)
{
    platform::spawn(openLinkWithDesktop(QPointer<QWidget>(context), link), QStringLiteral("[openLinkExternally] open"));
}

// Label and target are taken by value because the coroutine may outlive the strings of the tap
// that started it.
QCoro::Task<void> openMessageLink(QWidget *context, QString label, QString target)
{
    QPointer<QWidget> alive(context);
    const facetkit::MessageLinkDecision decision = facetkit::linkTapDecision(label, target);
    switch (decision.action) {
    case facetkit::MessageLinkAction::refuse:
        showLinkOpenFailed(alive);
        co_return;
    case facetkit::MessageLinkAction::openAddress:
        // The same road as an address link the program was opened with:
        // the shell shows the address preview.
        platform::LinkReceiver::instance().push(QStringLiteral("cv:") + decision.address);
        co_return;
    case facetkit::MessageLinkAction::open: {
        auto opening = openWithDesktop(decision.url);
        if (!co_await std::move(opening))
            showLinkOpenFailed(alive);
        co_return;
    }
    case facetkit::MessageLinkAction::confirm:
        break;
    }
    // Only the confirm case leaves the switch. Without a widget there is nowhere to ask, so the
    // link stays unopened.
    if (!alive)
        co_return;
    const AppLocalizations &texts = l10n(alive);
    QString shown = shownLink(decision.shownTarget);
    // When the decision carries an ASCII form, it goes on a second line, so the user sees both
    // before confirming.
    if (!decision.asciiTarget.isEmpty())
        shown += QStringLiteral("\n") + shownLink(decision.asciiTarget);
    facetkit::ConfirmSheetOptions options;
    options.title = texts.openLinkQuestion();
    options.message = shown;
    auto asking = facetkit::showAppConfirmBottomSheet(alive, texts.cancel(), texts.mediaOpenAction(), options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Closing the sheet without an answer gives nullopt, which stops here just as false does; only
    // an explicit true opens the link.
    if (!alive || confirmed != true)
        co_return;
    auto opening = openWithDesktop(decision.url);
    if (!co_await std::move(opening))
        showLinkOpenFailed(alive);
}

// The returned handler holds the widget weakly, so it may outlive it; a tap then does nothing.
facetkit::MessageLinkTap messageLinkTap(QWidget *context)
{
    return [alive = QPointer<QWidget>(context)](const facetkit::MessageLink &link) {
        if (alive)
            platform::spawn(openMessageLink(alive, link.label, link.target), QStringLiteral("[openMessageLink] open"));
    };
}

// With select set, the file manager is first asked over D-Bus to highlight the item; if that
// fails, or select is off, the folder is simply opened. Failure of that last step reaches the
// caller as a FileSystemException.
QCoro::Task<void> revealInFileManager(QString path, bool select)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (select) {
        auto showing = showItemInFileManager(absolute);
        if (co_await std::move(showing))
            co_return;
    }
    auto opening = openFolder(folderOf(absolute));
    co_await std::move(opening);
}

void openSystemAppSettings(const QString &)
{
}

} // namespace corvane
