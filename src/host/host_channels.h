#pragma once

#include "platform/channels/method_channel.h"

#include <QStringList>

namespace corvane_host {

// The channels the host program answers itself, in the order it installs them.
QStringList hostChannelNames();

// Installs the host's own channels on the messenger's host side.
void installHostChannels(platform::Messenger &messenger);

// Tells the application side that files were opened with the program; it
// then asks "takePendingFiles". The host ignores the reply.
void notifyOpenFiles(platform::Messenger &messenger);

// Registers the program's own plug-ins, in the order the host loads them.
void registerGeneratedPlugins(platform::PluginRegistry &registry);

} // namespace corvane_host
