/*
 * Compares the uid the kernel holds for a socket's peer with this process's real uid; a failed
 * lookup counts as a mismatch.
 */
#include "platform/core/peer_credentials.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool peerIsOwnUser(int fd, QString *why)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        if (why)
            *why = QStringLiteral("cannot read its peer: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The kernel recorded these credentials when the connection was set up.
    if (peer.uid != ::getuid()) {
        if (why)
            *why = QStringLiteral("from uid %1").arg(peer.uid);
        return false;
    }
    return true;
}

} // namespace platform
