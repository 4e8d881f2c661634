/*
 * Answers the application's method calls on the host side of the messenger and loads the program's
 * plug-ins. The constructor installs one handler per channel name, some bound to this object and
 * others standing alone, and the destructor takes them out again. Files to open travel in two
 * steps: a queued batch only raises a notice, and the application then fetches the paths with a
 * call of its own. Clipboard changes are tallied as Qt signals them and read back on request.
 */
#include "host/host_channels.h"

#include "host/scoped_folder_channel.h"
#include "platform/core/spawn.h"
#include "plugins/cv_ipc/cv_ipc_plugin.h"
#include "plugins/keyshift/keyshift_plugin.h"
#include "plugins/lexcheck/lexcheck_plugin.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace corvane_host {

namespace {

const QString kScreenCapture = QStringLiteral("corvane/screen_capture");
const QString kClipboard = QStringLiteral("corvane/clipboard");
const QString kSystemInfo = QStringLiteral("corvane/system_info");
const QString kShare = QStringLiteral("corvane/share");
const QString kOpenFile = QStringLiteral("corvane/openfile");
const QString kScopedFolder = QStringLiteral("corvane/scoped_folder");

platform::MethodHandler shareHandler()
{
    // This lambda is a coroutine and captures nothing: captures live in the closure, not in the
    // coroutine's frame, so a suspended body could outlive them.
    return [](platform::MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("takeSharedText"))
            co_return QVariant();
        platform::notImplemented(call);
    };
}

} // namespace

// The destructor clears the handlers by this list, so a channel installed in the constructor must
// also stand here; otherwise a handler holding `this` would outlive the object.
QStringList hostChannelNames()
{
    return {kScreenCapture, kClipboard, kSystemInfo, kShare, kOpenFile, kScopedFolder};
}

HostChannels::HostChannels(platform::Messenger &messenger, QObject *parent)
    : QObject(parent), m_messenger(messenger),
      m_dataDirectories(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
{
    // Neither X11 nor Wayland lets a window keep itself out of screenshots or
    // screen recording, so setAllowed gets the not-implemented reply, which
    // the application reads as "unavailable" and shows its switch so; a
    // "true" here would claim a protection that is not there.
    m_messenger.setHandler(platform::Side::host, kScreenCapture, platform::notImplementedHandler());
    m_messenger.setHandler(platform::Side::host, kClipboard,
                           [this](platform::MethodCall call) { return onClipboard(std::move(call)); });
    m_messenger.setHandler(platform::Side::host, kSystemInfo,
                           [this](platform::MethodCall call) { return onSystemInfo(std::move(call)); });
    m_messenger.setHandler(platform::Side::host, kShare, shareHandler());
    m_messenger.setHandler(platform::Side::host, kOpenFile,
                           [this](platform::MethodCall call) { return onOpenFile(std::move(call)); });
    m_messenger.setHandler(platform::Side::host, kScopedFolder, scopedFolderHandler());

    m_countsClipboard = clipboardChangesVisible();
    if (m_countsClipboard) {
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            // X11 also has the primary selection, which changes when text is merely marked; that
            // mode is left out of the count.
            if (mode == QClipboard::Clipboard)
                ++m_clipboardChanges;
        });
    }
}

HostChannels::~HostChannels()
{
    for (const QString &name : hostChannelNames())
        m_messenger.setHandler(platform::Side::host, name, {});
}

bool HostChannels::clipboardChangesVisible()
{
    // Qt's X11 clipboard hears of every new owner through XFixes, also in
    // the background; Wayland tells only the focused window.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void HostChannels::queueOpenFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Stored before the notice goes out, so the call that follows it finds the paths. Two batches
    // queued before the application asks send two notices; the first takePendingFiles gets both
    // batches, the second an empty list.
    m_pendingFiles += paths;
    notifyOpenFiles();
}

void HostChannels::notifyOpenFiles()
{
    const platform::MethodChannel channel(kOpenFile, platform::Side::host, &m_messenger);
    platform::spawn(channel.invokeMethod(QStringLiteral("onOpenFiles"), QVariantList{}),
                    QStringLiteral("[Host] onOpenFiles"));
}

bool HostChannels::isRetyvoInstalled() const
{
    if (m_retyvoDesktopId.isEmpty())
        return false;
    // With the id "demo" and the folder /usr/share this looks for
    // /usr/share/applications/demo.desktop. The disk is read on each call, so an install while the
    // program runs is noticed.
    const QString entry = QStringLiteral("applications/") + m_retyvoDesktopId + QStringLiteral(".desktop");
    for (const QString &directory : m_dataDirectories) {
        if (QFileInfo(QDir(directory).filePath(entry)).isFile())
            return true;
    }
    return false;
}

QCoro::Task<QVariant> HostChannels::onOpenFile(platform::MethodCall call)
{
    if (call.method == QLatin1String("takePendingFiles")) {
        QVariantList paths;
        // The exchange empties the member before the loop starts, so each queued path is handed
        // over once.
        for (const QString &path : std::exchange(m_pendingFiles, {}))
            paths.append(path);
        co_return QVariant(paths);
    }
    platform::notImplemented(call);
}

QCoro::Task<QVariant> HostChannels::onSystemInfo(platform::MethodCall call)
{
    if (call.method == QLatin1String("isStoreInstall"))
        co_return QVariant(false);
    if (call.method == QLatin1String("isRetyvoInstalled"))
        co_return QVariant(isRetyvoInstalled());
    platform::notImplemented(call);
}

QCoro::Task<QVariant> HostChannels::onClipboard(platform::MethodCall call)
{
    // Where changes go unseen the counter would stay at 0 and read as an unchanged clipboard, so
    // the call falls through to the not-implemented reply.
    if (call.method == QLatin1String("changeCount") && m_countsClipboard)
        co_return QVariant(m_clipboardChanges);
    platform::notImplemented(call);
}

void registerGeneratedPlugins(platform::PluginRegistry &registry)
{
    lexcheck::LexcheckPlugin::registerWith(registry.registrarFor(QStringLiteral("LexcheckPlugin")));
    keyshift::KeyshiftPlugin::registerWith(registry.registrarFor(QStringLiteral("KeyshiftPlugin")));
    cv_ipc::CvIpcPlugin::registerWith(registry.registrarFor(QStringLiteral("CvIpcPlugin")));
}

} // namespace corvane_host
