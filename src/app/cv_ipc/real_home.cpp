/*
 * Asks the password database for the user's entry, growing the buffer until the entry fits.
 */
#include "app/cv_ipc/real_home.h"

#include "platform/core/codecs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace cv_ipc {

std::optional<QString> realHomeDirectory()
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure; from 4096 the doubling ends at 1 MiB.
    std::vector<char> buffer(size_t(hint > 0 ? hint : 4096));
    passwd entry{};
    passwd *found = nullptr;
    // getpwuid_r, unlike getpwuid, is safe while other threads look users up.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A missing entry leaves found null.
    if (!found || !found->pw_dir)
        return std::nullopt;
    return platform::tryDecodeUtf8(QByteArrayView(found->pw_dir, qsizetype(std::strlen(found->pw_dir))));
}

} // namespace cv_ipc
