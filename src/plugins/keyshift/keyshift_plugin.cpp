#include "plugins/keyshift/keyshift_plugin.h"

namespace keyshift {

void KeyshiftPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    registrar.channel(channelName()).setMethodCallHandler(&KeyshiftPlugin::handle);
}

QCoro::Task<QVariant> KeyshiftPlugin::handle(platform::MethodCall call)
{
    // No method is served on this platform yet.
    platform::notImplemented(call);
    co_return {};
}

} // namespace keyshift
