#pragma once

#include "platform/channels/method_channel.h"

namespace lexcheck {

// The native half of the system spell checker: answers the channel "lexcheck/spell_check".
class LexcheckPlugin {
public:
    static QString channelName() { return QStringLiteral("lexcheck/spell_check"); }
    // Creates the channel on the registrar's messenger and installs the handler.
    static void registerWith(const platform::PluginRegistrar &registrar);
};

} // namespace lexcheck
