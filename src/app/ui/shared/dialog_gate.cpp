/*
 * Counts the dialogs running inside the gate and calls one installed callback when the last of
 * them ends.
 */
#include "app/ui/shared/dialog_gate.h"

namespace corvane {

namespace {

int gateDepth = 0;

std::function<void()> &releaseCallback()
{
    static std::function<void()> callback;
    return callback;
}

} // namespace

int BiometricPromptGate::depth()
{
    return gateDepth;
}

void BiometricPromptGate::setReleaseCallback(std::function<void()> callback)
{
    releaseCallback() = std::move(callback);
}

void BiometricPromptGate::enter()
{
    ++gateDepth;
}

void BiometricPromptGate::leave()
{
    --gateDepth;
    // Nested runs take the depth through 1, 2, 1, 0, and only the 0 gets here.
    if (gateDepth == 0) {
        // A copy: the callback may replace itself.
        if (const std::function<void()> callback = releaseCallback())
            callback();
    }
}

} // namespace corvane
