#pragma once

#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// Whether the window may appear in screenshots and screen recordings. A host
// that cannot tell is only logged; the window keeps whatever state it had.
class ScreenCapture {
public:
    static QCoro::Task<void> apply(bool allowed);
    // Applies the stored choice (not allowed unless the user chose otherwise).
    static QCoro::Task<void> applySaved();
    // False once the host has answered that it cannot keep the window out of
    // capture (the channel's not-implemented reply, or no channel at all):
    // the window is then always visible to screenshots. True until a host
    // has said so.
    static bool isAvailable();
};

} // namespace corvane
