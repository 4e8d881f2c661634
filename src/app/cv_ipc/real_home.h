#pragma once

#include <QString>

#include <optional>

namespace cv_ipc {

// The home folder of the process's real user from the password database
// (not $HOME, which a sandbox or a caller may have changed): nothing when
// the user has no entry, no home folder, or one that is not UTF-8.
std::optional<QString> realHomeDirectory();

} // namespace cv_ipc
