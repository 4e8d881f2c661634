#include "app/ui/shared/shared_actions.h"

#include "app/facetkit/markdown/message_link_policy.h"
#include "app/facetkit/markdown/message_text_span.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/clipboard_scan.h"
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
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThread>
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

// The desktop's URL handler may write the URL it failed on to the log; a
// link from a message is plaintext and must not reach it. Only this
// thread's lines are held back, and only for the length of the call.
class QuietLog {
public:
    QuietLog() : m_previous(qInstallMessageHandler(&QuietLog::filter)) { previous() = m_previous; }
    ~QuietLog() { qInstallMessageHandler(m_previous); }
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            return;
        if (QtMessageHandler forward = previous())
            forward(type, context, message);
    }
    QtMessageHandler m_previous;
};

bool launchMessageLink(const QUrl &url)
{
    QuietLog quiet;
    return QDesktopServices::openUrl(url);
}

// Breaks a long link anywhere between ASCII characters, and keeps it left
// to right whatever scripts its host or path mix in.
QString shownLink(const QString &link)
{
    QString out;
    out.reserve(link.size() * 2 + 2);
    out += QChar(0x2066); // LEFT-TO-RIGHT ISOLATE
    for (const QChar c : link) {
        out += c;
        if (c.unicode() < 0x80)
            out += QChar(0x200B); // ZERO WIDTH SPACE: a break opportunity
    }
    out += QChar(0x2069); // POP DIRECTIONAL ISOLATE
    return out;
}

QString folderOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void openFolder(const QString &folder)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        throw platform::FileSystemException(QStringLiteral("No file manager could show the folder"), folder);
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
    if (watcher.isFinished())
        latch.fire();
    co_await latch.wait();
    co_return !watcher.isError();
}

} // namespace

void copyToClipboard(QWidget *context, const QString &text, const QString &toastText, CopyOptions options)
{
    QPointer<QWidget> alive(context);
    auto *data = new QMimeData;
    data->setText(text);
    if (options.secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ClipboardScan::markSeen(text);
    if (alive)
        facetkit::showAppToast(alive, toastText, options.toastCenterOver);
}

void openLinkExternally(QWidget *context, const QString &link)
{
    QPointer<QWidget> alive(context);
    try {
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && QDesktopServices::openUrl(url))
            return;
    } catch (...) {
        // Never the link itself: a mail link carries the shared text or a
        // report in its body.
        platform::logFailure(QStringLiteral("[openLinkExternally] launchUrl"), std::current_exception());
    }
    showLinkOpenFailed(alive);
}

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
    case facetkit::MessageLinkAction::open:
        if (!launchMessageLink(decision.url))
            showLinkOpenFailed(alive);
        co_return;
    case facetkit::MessageLinkAction::confirm:
        break;
    }
    if (!alive)
        co_return;
    const AppLocalizations &texts = l10n(alive);
    QString shown = shownLink(decision.shownTarget);
    if (!decision.asciiTarget.isEmpty())
        shown += QStringLiteral("\n") + shownLink(decision.asciiTarget);
    facetkit::ConfirmSheetOptions options;
    options.title = texts.openLinkQuestion();
    options.message = shown;
    auto asking = facetkit::showAppConfirmBottomSheet(alive, texts.cancel(), texts.mediaOpenAction(), options);
    const std::optional<bool> confirmed = co_await std::move(asking);
    if (!alive || confirmed != true)
        co_return;
    if (!launchMessageLink(decision.url))
        showLinkOpenFailed(alive);
}

facetkit::MessageLinkTap messageLinkTap(QWidget *context)
{
    return [alive = QPointer<QWidget>(context)](const facetkit::MessageLink &link) {
        if (alive)
            platform::spawn(openMessageLink(alive, link.label, link.target), QStringLiteral("[openMessageLink] open"));
    };
}

QCoro::Task<void> revealInFileManager(QString path, bool select)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (select) {
        auto showing = showItemInFileManager(absolute);
        if (co_await std::move(showing))
            co_return;
    }
    openFolder(folderOf(absolute));
}

void openSystemAppSettings(const QString &)
{
}

} // namespace corvane
