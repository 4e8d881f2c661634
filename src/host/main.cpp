/*
 * Starts the program: sorts the command line, settles whether this process becomes the running
 * copy, then builds the window and channels and runs the event loop. Sorting comes first because
 * both outcomes use it: a second start forwards the result and exits, while the running copy
 * pushes the links to the LinkReceiver and gives the files to runApplication. Starts forwarded
 * later come in through the receiver set on the SingleInstance, where an empty one only raises the
 * window. LastWindowQuit tells that receiver and the launch timer whether the window has closed
 * for good.
 */
#include "app/app_entry.h"
#include "app/facetkit/theme.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/shared/platform_names.h"
#include "host/camera_capture_plugin.h"
#include "host/host_channels.h"
#include "host/last_window_quit.h"
#include "host/launch_arguments.h"
#include "host/main_window.h"
#include "host/single_instance.h"
#include "platform/channels/link_receiver.h"
#include "platform/channels/method_channel.h"
#include "platform/core/log.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

void printError(const QString &text)
{
    // The temporary byte array lives until the call returns, so the pointer from constData() stays
    // valid for the whole print.
    std::fprintf(stderr, "Corvane: %s\n", text.toLocal8Bit().constData());
}

void bringForward(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char *argv[])
{
    // Audio and video go through GStreamer, which answers sanely without a device.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVANE_APP_ID));
    corvane::applyPlatformNames();

    QStringList arguments = QApplication::arguments();
    // The first entry is the program's own name; left in, it would be sorted like a file and
    // reported as refused.
    arguments.removeFirst();
    // Relative paths must be resolved here, because the running copy does not know this folder and
    // refuses them.
    const corvane_host::SortedArguments sorted = corvane_host::sortArguments(arguments, QDir::currentPath());
    for (const QString &refused : sorted.refused)
        printError(QStringLiteral("ignored \"%1\": neither a .cvf or .cvb file nor a cv: or cvshare: link").arg(refused));

    // One copy per user: a later start hands its files and links over.
    std::unique_ptr<corvane_host::SingleInstance> instance;
    // Two failures, two outcomes. When the hand-over fails, the inner handler returns 1, so no
    // second copy opens beside the running one. When the lock or socket cannot be set up, the
    // outer handler drops the instance and the program goes on alone; the later check of the
    // pointer then skips the receiver.
    try {
        instance = std::make_unique<corvane_host::SingleInstance>(corvane_host::SingleInstance::defaultDirectory());
        if (!instance->tryBecomePrimary()) {
            try {
                corvane_host::SingleInstance::forward(instance->directory(), {sorted.files, sorted.links});
                return 0;
            } catch (...) {
                printError(QStringLiteral("could not hand this start to the running copy: ") +
                           platform::describe(std::current_exception()));
                return 1;
            }
        }
    } catch (...) {
        instance.reset();
        printError(QStringLiteral("runs without the one-copy check: ") + platform::describe(std::current_exception()));
    }

    QApplication::setWindowIcon(corvane::appLogoIcon());
    // The standard widgets draw with the theme's colours and follow it.
    facetkit::applyAppTheme(app);

    corvane_host::MainWindow window;
    corvane_host::LastWindowQuit lastWindow(&window, [] { QCoreApplication::exit(0); });
    platform::Messenger &messenger = platform::Messenger::instance();
    platform::PluginRegistry registry(messenger);
    corvane_host::registerGeneratedPlugins(registry);
    corvane_host::CameraCapturePlugin::registerWith(registry.registrarFor(QStringLiteral("CameraCapturePlugin")));
    corvane_host::HostChannels channels(messenger);
    channels.setRetyvoDesktopId(QStringLiteral(CORVANE_RETYVO_DESKTOP_ID));

    for (const QString &link : sorted.links)
        platform::LinkReceiver::instance().push(link);
    if (instance) {
        instance->setReceiver([&window, &channels, &lastWindow](const corvane_host::SortedArguments &forwarded) {
            // A closed window never comes back: it would skip the PIN.
            if (lastWindow.mainWindowClosed()) {
                platform::log(QStringLiteral("main"), QStringLiteral("forwarded start dropped: the program is ending"));
                return;
            }
            if (forwarded.isEmpty()) {
                bringForward(window);
                return;
            }
            channels.queueOpenFiles(forwarded.files);
            for (const QString &link : forwarded.links)
                platform::LinkReceiver::instance().push(link);
        });
    }

    // The application shows the window once its bounds are restored.
    corvane::runApplication(window, sorted.files);
    // Started from a terminal or a launcher that does not hand over the
    // focus, the window comes forward shortly after launch.
    QTimer::singleShot(400, &window, [&window, &lastWindow] {
        // Both conditions are read when the timer fires, since the user may have closed or focused
        // the window in those 400 ms.
        if (!lastWindow.mainWindowClosed() && QGuiApplication::applicationState() != Qt::ApplicationActive)
            bringForward(window);
    });
    return app.exec();
}
