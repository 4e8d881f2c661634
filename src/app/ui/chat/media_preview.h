#pragma once

#include <QString>

#include <optional>

namespace corvane {

enum class MediaKind { image, audio, video, other };

// By the extension after the last "." of the name, in any case; no name,
// no "." or an unknown extension is `other`.
MediaKind mediaKindOfName(const std::optional<QString> &name);

} // namespace corvane
