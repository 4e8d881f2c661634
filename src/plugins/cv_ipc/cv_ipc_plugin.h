#pragma once

#include "platform/channels/method_channel.h"
#include "plugins/cv_ipc/activation_platform.h"

#include <functional>
#include <memory>

namespace cv_ipc {

// The native half of activation of companion applications: answers the
// channel "cv_ipc". `activatePid` {pid: integer} brings the application with
// that process id forward and answers whether that worked; every other
// method is not implemented. No call ever answers an error.
class CvIpcPlugin {
public:
    using PlatformFactory = std::function<std::unique_ptr<ActivationPlatform>()>;

    static QString channelName() { return QStringLiteral("cv_ipc"); }
    // Creates the channel on the registrar's messenger and installs the
    // handler, on the window system Qt is connected to (or the given one).
    static void registerWith(const platform::PluginRegistrar &registrar);
    static void registerWith(const platform::PluginRegistrar &registrar, PlatformFactory platform);

    explicit CvIpcPlugin(PlatformFactory platform);

    // One call, answered before it returns.
    QVariant handle(const platform::MethodCall &call) const;

private:
    bool activatePid(const QVariant &arguments) const;

    PlatformFactory m_platform;
};

} // namespace cv_ipc
