/*
 * Holds two process-wide callbacks as function-local statics, empty until assigned, handed out by
 * reference.
 */
#include "app/ui/data/data_screen_hooks.h"

namespace corvane {

std::function<void()> &DataScreenHooks::saveHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &DataScreenHooks::importHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace corvane
