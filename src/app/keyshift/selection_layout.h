#pragma once

#include "app/keyshift/keyboard_layout_converter.h"

#include <optional>

namespace platform::ui {
class TextController;
}

namespace keyshift {

// Converts the selected text of a field (the whole text when nothing is
// selected) to the layout that was meant, puts it in place as one undo step,
// selects it, and switches the system's input source to the layout converted
// to. The same press on the converted text takes the conversion back.
// Nothing when there is nothing to convert; then nothing changes.
std::optional<KeyboardLayoutConversion> convertSelectionLayout(platform::ui::TextController &controller);

// Forgets the last conversion, which every field shares for the life of the
// process (tests).
void resetSelectionLayoutMemory();

} // namespace keyshift
