#pragma once

#include "platform/core/json.h"

namespace platform {

// How many arrays and objects any text parseJson takes may open inside one
// another. Copying, comparing and writing out a value recurse once per level,
// so a deeper text is refused before it is parsed.
inline constexpr int kMaxJsonDepth = 128;

// Whether arrays and objects nest deeper than `limit` levels (the outermost
// array or object is level 1). Looks without recursion, so any depth is safe
// to ask about; writing out or comparing such a value recurses per level.
bool nestsDeeperThan(const Json &root, int limit);

// The same question about a JSON text, answered in one flat pass without
// parsing it. Brackets inside strings do not count; stray closers are the
// parser's to refuse.
bool nestsDeeperThan(QByteArrayView text, int limit);

} // namespace platform
