#pragma once

#include <QString>

#include <exception>

namespace platform {

// One debug line that begins with the component in brackets:
// "[LocalApi] bind failed: …". Never pass a secret, a plaintext or a token.
void log(const QString &component, const QString &message);

// The text of any failure: the message of the program's own exceptions (a
// file error adds its path), what() of any other, "unknown error" else.
QString describe(const std::exception_ptr &error);

// The one form every caught failure is logged in: "[Component] step failed:
// message". `where` is "[Component] step".
void logFailure(const QString &where, const std::exception_ptr &error);

} // namespace platform
