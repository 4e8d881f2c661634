#include "plugins/keyshift/keyshift_plugin.h"

namespace keyshift {

void KeyshiftPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    // No method is served on this platform yet.
    registrar.channel(channelName()).setMethodCallHandler(platform::notImplementedHandler());
}

} // namespace keyshift
