#pragma once

#include <functional>

namespace corvane {

// The two actions the backup chord runs. The data screen fills them while
// its page exists and empties them when it goes; the shell only runs them.
struct DataScreenHooks {
    static std::function<void()> &saveHook();
    static std::function<void()> &importHook();
};

} // namespace corvane
