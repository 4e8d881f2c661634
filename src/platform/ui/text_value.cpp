/*
 * Works on a text and its selection as plain values: an operation returns a new result and leaves
 * the original untouched. Operations that need the selection test it first and choose a fallback
 * when it does not fit the text.
 */
#include "platform/ui/text_value.h"

#include "platform/core/errors.h"

namespace platform::ui {

QString TextValue::selectedText() const
{
    if (!hasValidSelection())
        return {};
    return text.mid(selection.start(), selection.end() - selection.start());
}

TextValue TextValue::clamped() const
{
    // Handled apart because bounding -1 would give 0 and put the caret at the start.
    if (!selection.isValid())
        return {text, TextSelection::collapsed(int(text.size()))};
    const int size = int(text.size());
    return {text, {qBound(0, selection.base, size), qBound(0, selection.extent, size)}};
}

TextValue TextValue::replaced(int start, int end, const QString &replacement) const
{
    if (start < 0 || end < start || end > text.size())
        throw RangeError(QStringLiteral("Range %1..%2 outside the text").arg(start).arg(end));
    QString result = text;
    result.replace(start, end - start, replacement);
    return {result, TextSelection::collapsed(start + int(replacement.size()))};
}

TextValue TextValue::replacingSelection(const QString &replacement) const
{
    if (!hasValidSelection())
        return replaced(int(text.size()), int(text.size()), replacement);
    return replaced(selection.start(), selection.end(), replacement);
}

TextValue TextValue::wrappingSelection(const QString &before, const QString &after) const
{
    const TextValue value = hasValidSelection() ? *this : clamped();
    const int start = value.selection.start();
    const int end = value.selection.end();
    QString result = value.text;
    // The later position goes first, so start stays correct. Wrapping 1..2 of "abc" in "*" gives
    // "ab*c", then "a*b*c", with 2..3 selected. A backward selection comes back forward.
    result.insert(end, after);
    result.insert(start, before);
    const int shift = int(before.size());
    return {result, TextSelection::range(start + shift, end + shift)};
}

} // namespace platform::ui
