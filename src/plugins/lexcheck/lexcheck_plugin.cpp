#include "plugins/lexcheck/lexcheck_plugin.h"

namespace lexcheck {

void LexcheckPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    // No method is served on this platform yet.
    registrar.channel(channelName()).setMethodCallHandler(platform::notImplementedHandler());
}

} // namespace lexcheck
