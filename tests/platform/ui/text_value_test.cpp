/*
 * Edits text together with its selection as plain values, then applies such values to real Qt
 * fields through a controller. Each value operation returns a new value, which a test can hand to
 * setValue(). The controller must then put both text and selection into the field as a single undo
 * step and leave the earlier history in place. Selections are pairs of UTF-16 offsets whose order
 * carries the direction.
 */
#include "platform/core/errors.h"
#include "platform/ui/text_controller.h"
#include "platform/ui/text_value.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace platform::ui;

TEST(TextValueTest, ReplacingAndWrappingTheSelection)
{
    // A backward {3, 1} covers the same "bc" as {1, 3}. A range past the end is not clamped but
    // treated like no selection: {1, 9} on "ab" gives "ab!", not "a!". Wrapping moves the
    // selection by the length of the prefix, so {4, 6} with "**" becomes {6, 8} and a caret at 1
    // lands between the two marks.
    struct Case {
        const char *name;
        TextValue value;
        std::function<TextValue(const TextValue &)> edit;
        TextValue expected;
    } cases[] = {
        {"caret insert", {"abcd", TextSelection::collapsed(2)},
         [](const TextValue &v) { return v.replacingSelection("\n"); }, {"ab\ncd", TextSelection::collapsed(3)}},
        {"range replaced", {"abcd", {1, 3}},
         [](const TextValue &v) { return v.replacingSelection("\n"); }, {"a\nd", TextSelection::collapsed(2)}},
        {"backward range replaced", {"abcd", {3, 1}},
         [](const TextValue &v) { return v.replacingSelection("X"); }, {"aXd", TextSelection::collapsed(2)}},
        {"no selection appends", {"abcd", {}},
         [](const TextValue &v) { return v.replacingSelection("!"); }, {"abcd!", TextSelection::collapsed(5)}},
        {"selection past the end appends", {"ab", {1, 9}},
         [](const TextValue &v) { return v.replacingSelection("!"); }, {"ab!", TextSelection::collapsed(3)}},
        {"wrap keeps the word selected", {"say hi", {4, 6}},
         [](const TextValue &v) { return v.wrappingSelection("**", "**"); }, {"say **hi**", {6, 8}}},
        {"wrap at the caret", {"ab", TextSelection::collapsed(1)},
         [](const TextValue &v) { return v.wrappingSelection("_", "_"); }, {"a__b", TextSelection::collapsed(2)}},
        // Offsets count UTF-16 code units: the emoji is two of them.
        {"astral text", {QString::fromUtf8("a\xF0\x9F\x98\x80z"), {1, 3}},
         [](const TextValue &v) { return v.replacingSelection("b"); }, {"abz", TextSelection::collapsed(2)}},
    };
    for (const Case &c : cases) {
        const TextValue result = c.edit(c.value);
        EXPECT_EQ(result.text, c.expected.text) << c.name;
        EXPECT_EQ(result.selection, c.expected.selection) << c.name;
    }
    const TextValue emoji{QString::fromUtf8("a\xF0\x9F\x98\x80z"), {1, 3}};
    EXPECT_EQ(emoji.selectedText(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // An explicit range is strict where replacingSelection() is lenient: end 5 in a text of length
    // 2 throws instead of appending.
    EXPECT_THROW(TextValue{"ab"}.replaced(1, 5, "x"), platform::RangeError);
}

TEST(TextControllerTest, LineEditTakesAValueAsOneUndoStep)
{
    QLineEdit field;
    TextController controller(&field);
    field.insert(QStringLiteral("hello"));
    controller.setSelection({2, 4});
    EXPECT_EQ(controller.value().selection, (TextSelection{2, 4}));
    // The ends must come back as given and not sorted, or the caret would jump to the other side
    // of the selection.
    controller.setSelection({4, 2});
    EXPECT_EQ(controller.value().selection, (TextSelection{4, 2}));

    int changes = 0;
    // Connected only after the selections above, so just the signals of setValue() are counted.
    // Text and selection both change there, yet one signal is expected.
    QObject::connect(&controller, &TextController::changed, [&] { ++changes; });
    controller.setValue(controller.value().wrappingSelection("**", "**"));
    EXPECT_EQ(field.text(), QStringLiteral("he**ll**o"));
    EXPECT_EQ(controller.value().selection, (TextSelection{4, 6}));
    EXPECT_EQ(changes, 1);

    field.undo();
    EXPECT_EQ(field.text(), QStringLiteral("hello"));
    // The history before the applied value is still there.
    field.undo();
    EXPECT_EQ(field.text(), QString());
}

TEST(TextControllerTest, PlainTextEditTakesAValueAsOneUndoStep)
{
    QPlainTextEdit field;
    TextController controller(&field);
    controller.setValue({QStringLiteral("line one\nline two"), TextSelection::collapsed(4)});
    // Drops the undo steps left by the initial text, so the undo calls below meet only the two
    // edits under test.
    field.document()->clearUndoRedoStacks();

    controller.setValue(controller.value().replacingSelection(QStringLiteral("\n")));
    EXPECT_EQ(field.toPlainText(), QStringLiteral("line\n one\nline two"));
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(5));
    // A value that changes text far apart is still one step.
    controller.setValue({QStringLiteral("X\n one\nline twoY"), {0, 1}});
    EXPECT_EQ(controller.selection(), (TextSelection{0, 1}));
    field.undo();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("line\n one\nline two"));
    field.undo();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("line one\nline two"));
    // Two applied values, two undo calls: a step left over here would mean that one of the values
    // had been split.
    EXPECT_FALSE(field.document()->isUndoAvailable());
}
