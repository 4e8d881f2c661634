#include "host/host_channels.h"

#include "platform/core/spawn.h"
#include "plugins/cv_ipc/cv_ipc_plugin.h"
#include "plugins/keyshift/keyshift_plugin.h"
#include "plugins/lexcheck/lexcheck_plugin.h"

namespace corvane_host {

QStringList hostChannelNames()
{
    return {QStringLiteral("corvane/screen_capture"), QStringLiteral("corvane/clipboard"),
            QStringLiteral("corvane/system_info"), QStringLiteral("corvane/share"),
            QStringLiteral("corvane/openfile"), QStringLiteral("corvane/scoped_folder")};
}

void installHostChannels(platform::Messenger &messenger)
{
    // Each channel answers not implemented until its service is built, so the
    // application side sees an absent feature, never a fake success.
    for (const QString &name : hostChannelNames()) {
        platform::MethodChannel(name, platform::Side::host, &messenger)
            .setMethodCallHandler(platform::notImplementedHandler());
    }
}

void notifyOpenFiles(platform::Messenger &messenger)
{
    const platform::MethodChannel channel(QStringLiteral("corvane/openfile"), platform::Side::host, &messenger);
    platform::spawn(channel.invokeMethod(QStringLiteral("onOpenFiles"), QVariantList{}),
                    QStringLiteral("[Host] onOpenFiles"));
}

void registerGeneratedPlugins(platform::PluginRegistry &registry)
{
    lexcheck::LexcheckPlugin::registerWith(registry.registrarFor(QStringLiteral("LexcheckPlugin")));
    keyshift::KeyshiftPlugin::registerWith(registry.registrarFor(QStringLiteral("KeyshiftPlugin")));
    cv_ipc::CvIpcPlugin::registerWith(registry.registrarFor(QStringLiteral("CvIpcPlugin")));
}

} // namespace corvane_host
