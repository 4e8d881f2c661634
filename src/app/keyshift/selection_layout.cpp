/*
 * Converts a field's selected or whole text and remembers the result, so that the next call on
 * that result restores the input instead of detecting layouts again. A call picks the part, takes
 * its conversion from the shared memory or the converter, records it, writes the field and last
 * starts the input source switch. The early returns come before these writes, so a call with no
 * conversion leaves memory, field and input source alone.
 */
#include "app/keyshift/selection_layout.h"

#include "app/keyshift/keyboard_input_source.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_controller.h"

namespace keyshift {

namespace {

// The last conversion, shared by every field: a text equal to its output is
// converted back to its input, whatever field it is selected in.
struct ToggleMemory {
    std::optional<QString> lastInput;
    std::optional<QString> lastOutput;
    const KeyboardLayout *lastFrom = nullptr;
    const KeyboardLayout *lastTo = nullptr;
};

ToggleMemory &toggleMemory()
{
    static ToggleMemory memory;
    return memory;
}

} // namespace

void resetSelectionLayoutMemory()
{
    toggleMemory() = ToggleMemory{};
}

std::optional<KeyboardLayoutConversion> convertSelectionLayout(platform::ui::TextController &controller)
{
    const platform::ui::TextValue value = controller.value();
    const QString &text = value.text;
    if (text.isEmpty())
        return std::nullopt;

    const platform::ui::TextSelection selection = value.selection;
    const bool hasRange = selection.base >= 0 && selection.extent >= 0 && selection.base != selection.extent;
    const int length = int(text.size());
    // Clamping keeps a selection that runs past the text usable: 2 to 50 in a text of 10 becomes 2
    // to 10.
    const int start = hasRange ? qBound(0, selection.start(), length) : 0;
    const int end = hasRange ? qBound(0, selection.end(), length) : length;
    const QString part = text.mid(start, end - start);
    if (part.isEmpty())
        return std::nullopt;

    ToggleMemory &memory = toggleMemory();
    std::optional<KeyboardLayoutConversion> conversion;
    if (memory.lastInput && part == memory.lastOutput)
        conversion = KeyboardLayoutConversion{*memory.lastInput, memory.lastTo, memory.lastFrom};
    else
        conversion = KeyboardLayoutConverter(kitLayouts()).autoConvert(part);
    if (!conversion)
        return std::nullopt;

    // A restore is recorded too, with input and output swapped, so repeated calls alternate:
    // "ghbdtn", "привет", "ghbdtn".
    memory = ToggleMemory{part, conversion->text, conversion->from, conversion->to};

    const QString converted = text.left(start) + conversion->text + text.mid(end);
    const int convertedEnd = start + int(conversion->text.size());
    // With no range the cursor lands at the end, so the next call again takes the whole text.
    controller.setValue({converted, hasRange ? platform::ui::TextSelection::range(start, convertedEnd)
                                             : platform::ui::TextSelection::collapsed(int(converted.size()))});

    if (conversion->to)
        platform::spawn(KeyboardInputSource::select(*conversion->to), QStringLiteral("[KeyboardInputSource] select"));
    return conversion;
}

} // namespace keyshift
