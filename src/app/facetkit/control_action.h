#pragma once

#include "platform/core/log.h"

#include <QString>

#include <exception>
#include <functional>

namespace facetkit {

// Runs the action of a kit control. An action reports its own failures; one
// it lets escape is logged here, never passed on into the event loop, where
// it would end the program.
inline void runControlAction(const std::function<void()> &action, const QString &component)
{
    if (!action)
        return;
    try {
        action();
    } catch (...) {
        platform::logFailure(QStringLiteral("[%1] action").arg(component), std::current_exception());
    }
}

} // namespace facetkit
