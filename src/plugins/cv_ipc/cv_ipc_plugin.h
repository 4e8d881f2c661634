#pragma once

#include "platform/channels/method_channel.h"

namespace cv_ipc {

// The native half of activation of companion applications: answers the channel "cv_ipc".
class CvIpcPlugin {
public:
    static QString channelName() { return QStringLiteral("cv_ipc"); }
    // Creates the channel on the registrar's messenger and installs the handler.
    static void registerWith(const platform::PluginRegistrar &registrar);
};

} // namespace cv_ipc
