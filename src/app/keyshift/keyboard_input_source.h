#pragma once

#include "app/keyshift/keyboard_layout.h"

#include <qcoro6/qcoro/qcorotask.h>

namespace keyshift {

// Switches the system's keyboard input source to one that types a layout's
// language, over the channel "keyshift/input_source".
class KeyboardInputSource {
public:
    KeyboardInputSource() = delete;

    // Completes when the platform has answered. Never fails towards its
    // caller: an error answer or a missing plug-in is only logged.
    static QCoro::Task<void> select(const KeyboardLayout &layout);
};

} // namespace keyshift
