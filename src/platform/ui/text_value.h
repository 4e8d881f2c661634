#pragma once

#include <QString>

namespace platform::ui {

// A selection in UTF-16 code units. base is where it was started, extent
// where it ends (the caret); base > extent is a backward selection. -1 marks
// no selection at all (a field that never had the caret).
struct TextSelection {
    int base = -1;
    int extent = -1;

    static TextSelection collapsed(int offset) { return {offset, offset}; }
    static TextSelection range(int start, int end) { return {start, end}; }

    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return qMin(base, extent); }
    int end() const { return qMax(base, extent); }

    friend bool operator==(const TextSelection &, const TextSelection &) = default;
};

// The text of a field and its selection: every editing algorithm works on
// these values, so it can be tested without widgets.
struct TextValue {
    QString text;
    TextSelection selection;

    // Whether the selection lies inside the text.
    bool hasValidSelection() const
    {
        return selection.isValid() && selection.end() <= text.size();
    }
    QString selectedText() const;

    // The selection clamped into the text (an invalid one becomes the caret
    // at the end).
    TextValue clamped() const;
    // Replaces [start, end) by `replacement`; the caret lands after it.
    TextValue replaced(int start, int end, const QString &replacement) const;
    // Replaces the selection by `replacement` (appends at the end when there
    // is no valid selection); the caret lands after it.
    TextValue replacingSelection(const QString &replacement) const;
    // Surrounds the selection with `before` and `after`; the same text stays
    // selected. Without a range, the caret ends up between the two.
    TextValue wrappingSelection(const QString &before, const QString &after) const;
    TextValue withSelection(TextSelection selection) const { return {text, selection}; }

    friend bool operator==(const TextValue &, const TextValue &) = default;
};

} // namespace platform::ui
