#pragma once

#include <QString>

namespace platform {

// One debug line that begins with the component in brackets:
// "[LocalApi] bind failed: …". Never pass a secret, a plaintext or a token.
void log(const QString &component, const QString &message);

} // namespace platform
