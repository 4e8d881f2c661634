#pragma once

// The editing operations of the format toolbar: markers of the message
// dialect put around or in front of the selection, blocks and links put in
// its place. Each works on a TextValue (text and selection) and answers the
// new value; the TextController forms apply that in one undo step. Markers
// already in the text are never looked for, so a second press adds more.

#include "platform/ui/text_value.h"

#include <QString>

#include <optional>

namespace platform::ui {
class TextController;
}

namespace facetkit {

// What the link sheet answers: the label as typed and the trimmed address.
struct LinkInput {
    QString label;
    QString url;
};

class MessageFormatActions {
public:
    MessageFormatActions() = delete;

    using TextValue = platform::ui::TextValue;
    using TextController = platform::ui::TextController;

    // A range becomes open + range + close with the caret after the closing
    // marker; a caret gets both markers with the caret between them; without
    // a selection both are appended, the caret between them.
    static TextValue wrapSelection(const TextValue &value, const QString &open, const QString &close);
    // "## " in front of each line of the selection (an empty line becomes
    // "##"), or of the caret's line; the heading only has to stand on lines
    // of its own.
    static TextValue prependHeading(const TextValue &value);
    // "> " in front of each line (an empty line becomes ">"), with a blank
    // line before and after the quote except at the ends of the text.
    static TextValue prependQuote(const TextValue &value);
    // `block` in place of the selection (at the end without one) on lines of
    // its own, between blank lines except at the ends of the text; the caret
    // right after the block. An empty block changes nothing.
    static TextValue insertBlock(const TextValue &value, const QString &block);

    // "[label](url)", the address standing in for an empty label. Neither
    // part is escaped.
    static QString linkText(const QString &label, const QString &url);
    // The link for what the sheet answered, put in place of the selection of
    // `taken` (the value when the sheet opened; appended without a
    // selection), the caret after it. None when the trimmed address is empty.
    static std::optional<TextValue> insertLink(const TextValue &taken, const LinkInput &input);

    // The line breaks that put an insertion on lines of its own with one
    // blank line around it: "\n\n", "\n" or "" by how many "\n" the text
    // before already ends with (after: starts with); "" at the text's ends.
    static QString separatorForBefore(const QString &before);
    static QString separatorForAfter(const QString &after);

    static void wrapSelection(TextController &controller, const QString &open, const QString &close);
    static void prependHeading(TextController &controller);
    static void prependQuote(TextController &controller);
    static void insertBlock(TextController &controller, const QString &block);
};

} // namespace facetkit
