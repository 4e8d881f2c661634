#pragma once

#include "platform/core/json.h"

namespace platform {

// Whether arrays and objects nest deeper than `limit` levels (the outermost
// array or object is level 1). Looks without recursion, so any depth is safe
// to ask about; writing out or comparing such a value recurses per level.
bool nestsDeeperThan(const Json &root, int limit);

} // namespace platform
