#pragma once

#include "platform/core/errors.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Throws FileSystemException "<what>: <the system's text for errno>".
[[noreturn]] inline void throwFileError(const QString &what, const QString &path)
{
    throw FileSystemException(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)), path);
}

} // namespace platform
