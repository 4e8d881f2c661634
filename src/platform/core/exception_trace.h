#pragma once

#include <QString>

#include <exception>

namespace platform {

// What stands in for a stack trace: a C++ exception records none where it
// is thrown, so the text names the type that was thrown instead.
QString traceOf(const std::exception_ptr &error);

// The debug form of a caught failure: "[Component] step failed: message",
// a line break and the trace. `where` is "[Component] step".
void logFailureTraced(const QString &where, const std::exception_ptr &error);

} // namespace platform
