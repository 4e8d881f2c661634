#pragma once

#include "platform/channels/method_channel.h"
#include "plugins/keyshift/input_source_platform.h"

#include <functional>
#include <memory>

namespace keyshift {

// The native half of keyboard input sources: answers the channel
// "keyshift/input_source" with "select" {lang} and "enabledLanguages".
class KeyshiftPlugin {
public:
    // Makes the system's view of its input sources afresh for each call.
    using PlatformFactory = std::function<std::unique_ptr<InputSourcePlatform>()>;

    explicit KeyshiftPlugin(PlatformFactory platform);

    static QString channelName() { return QStringLiteral("keyshift/input_source"); }
    // Creates the channel on the registrar's messenger with this system's
    // input sources (the XKB groups of an X11 display) behind it.
    static void registerWith(const platform::PluginRegistrar &registrar);
    static void registerWith(const platform::PluginRegistrar &registrar, PlatformFactory platform);

    // Answers one call: "select" (null, or the error "bad_lang"),
    // "enabledLanguages" (a list of strings), anything else not implemented.
    QVariant handle(const platform::MethodCall &call) const;

    // Selects the source whose primary language is `lang`, else the first
    // that lists it; a failure is only logged.
    void selectInputSource(const QString &lang) const;
    // The distinct primary languages of the sources, as the system names them.
    QStringList enabledLanguages() const;

private:
    PlatformFactory m_platform;
};

} // namespace keyshift
