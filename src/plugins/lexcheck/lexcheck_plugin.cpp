#include "plugins/lexcheck/lexcheck_plugin.h"

namespace lexcheck {

void LexcheckPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    registrar.channel(channelName()).setMethodCallHandler(&LexcheckPlugin::handle);
}

QCoro::Task<QVariant> LexcheckPlugin::handle(platform::MethodCall call)
{
    // No method is served on this platform yet.
    platform::notImplemented(call);
    co_return {};
}

} // namespace lexcheck
