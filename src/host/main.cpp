#include "app/app_entry.h"
#include "app/ui/app_logo.h"
#include "app/ui/platform_names.h"
#include "host/host_channels.h"
#include "host/main_window.h"
#include "platform/channels/method_channel.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    corvane::applyPlatformNames();
    QApplication::setWindowIcon(corvane::appLogoIcon());

    corvane_host::MainWindow window;
    platform::Messenger &messenger = platform::Messenger::instance();
    platform::PluginRegistry registry(messenger);
    corvane_host::registerGeneratedPlugins(registry);
    corvane_host::installHostChannels(messenger);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    corvane::runApplication(window, arguments);
    window.show();
    return app.exec();
}
