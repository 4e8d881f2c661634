#pragma once

#include "platform/channels/method_channel.h"

namespace keyshift {

// The native half of keyboard input sources: answers the channel "keyshift/input_source".
class KeyshiftPlugin {
public:
    static QString channelName() { return QStringLiteral("keyshift/input_source"); }
    // Creates the channel on the registrar's messenger and installs the handler.
    static void registerWith(const platform::PluginRegistrar &registrar);
};

} // namespace keyshift
