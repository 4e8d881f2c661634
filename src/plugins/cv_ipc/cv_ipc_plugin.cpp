#include "plugins/cv_ipc/cv_ipc_plugin.h"

namespace cv_ipc {

void CvIpcPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    // No method is served on this platform yet.
    registrar.channel(channelName()).setMethodCallHandler(platform::notImplementedHandler());
}

} // namespace cv_ipc
