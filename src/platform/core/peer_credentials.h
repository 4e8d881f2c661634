#pragma once

#include <QString>

namespace platform {

// Whether the process at the other end of the connected Unix-domain socket
// `fd` runs as this process's user. False, with the reason in `why`, when it
// runs as another user or its credentials cannot be read; a connection that
// answers false is to be closed before a byte of it is read.
bool peerIsOwnUser(int fd, QString *why = nullptr);

} // namespace platform
