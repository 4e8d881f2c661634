#include "plugins/cv_ipc/cv_ipc_plugin.h"

namespace cv_ipc {

void CvIpcPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    registrar.channel(channelName()).setMethodCallHandler(&CvIpcPlugin::handle);
}

QCoro::Task<QVariant> CvIpcPlugin::handle(platform::MethodCall call)
{
    // No method is served on this platform yet.
    platform::notImplemented(call);
    co_return {};
}

} // namespace cv_ipc
