/*
 * Checks that DocumentText keeps a copy of a QTextDocument's text in step with toPlainText(),
 * counting real text changes in revision() and describing the latest one in lastEdit(). The tests
 * edit through the widget or a cursor, then compare the kept text with the field: first a scripted
 * run, then an edit nested in another's report, then a seeded random run. The last test expects
 * the same counting from TextController over a QLineEdit.
 */
#include "platform/ui/document_text.h"
#include "platform/ui/text_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using platform::ui::DocumentText;
using platform::ui::TextController;
using platform::ui::TextEdit;

namespace {

// The anchor stays at from and the cursor ends at to, so equal values select nothing and a later
// insert removes nothing. A line break counts as one position.
QTextCursor selecting(QPlainTextEdit &field, int from, int to)
{
    QTextCursor cursor(field.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor;
}

} // namespace

// Every way a field's text changes leaves the kept text equal to
// toPlainText(), and each text change is counted once with its own range.
TEST(DocumentText, FollowsEveryEditOfTheField)
{
    QPlainTextEdit field;
    field.show();
    DocumentText *text = DocumentText::of(field.document());
    // Asking twice for the same document must give the same object, otherwise revisions would be
    // counted separately.
    EXPECT_EQ(DocumentText::of(field.document()), text);

    struct Step {
        const char *name;
        std::function<void()> act;
        int edits; // text changes it makes; -1: some (Qt's own count)
        // Position, characters removed, characters added; left empty where the range is not
        // checked.
        std::optional<TextEdit> last;
    };
    const QString nbsp(QChar::Nbsp);
    const QString lineSeparator(QChar::LineSeparator);
    // Each step starts from the text the last one left. Typing "hello" ends with one letter at 4,
    // giving {4, 0, 1}, and the paste adds 8 characters at 5. With "A" in front the text is
    // "Ahello\none\ntwo"; removing 3 to 9 takes the 6 characters "llo\non" and leaves "Ahee\ntwo".
    const Step steps[] = {
        {"typed", [&] { QTest::keyClicks(&field, "hello"); }, 5, TextEdit{4, 0, 1}},
        {"pasted lines", [&] { field.insertPlainText("\none\ntwo"); }, 1, TextEdit{5, 0, 8}},
        {"typed at the start", [&] {
             field.moveCursor(QTextCursor::Start);
             QTest::keyClicks(&field, "A");
         }, 1, TextEdit{0, 0, 1}},
        {"deleted across lines", [&] { selecting(field, 3, 9).removeSelectedText(); }, 1, TextEdit{3, 6, 0}},
        {"backspace at the end", [&] {
             field.moveCursor(QTextCursor::End);
             QTest::keyClick(&field, Qt::Key_Backspace);
         }, 1, std::nullopt},
        {"undo", [&] { field.undo(); }, 1, std::nullopt},
        {"redo", [&] { field.redo(); }, 1, std::nullopt},
        // The field's own text turns these into a space and a line break.
        {"no-break space and line separator", [&] {
             selecting(field, 1, 1).insertText(nbsp + "x" + lineSeparator);
         }, 1, TextEdit{1, 0, 3}},
        {"a format alone", [&] {
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             // characterCount() includes the document's closing paragraph mark, so one is taken
             // off to stay within the text. Qt reports a format change through contentsChange too,
             // yet it must not count as an edit.
             selecting(field, 0, field.document()->characterCount() - 1).mergeCharFormat(bold);
         }, 0, std::nullopt},
        {"the same letter over itself", [&] {
             QTextCursor cursor = selecting(field, 0, 1);
             // One character is removed and an equal one added, so the document reports a change
             // although its text is the same; the revision must stay put.
             cursor.insertText(cursor.selectedText());
         }, 0, std::nullopt},
        {"new text", [&] { field.setPlainText("fresh\ntext"); }, -1, std::nullopt},
        {"cleared", [&] { field.clear(); }, 1, std::nullopt},
        {"typed into empty", [&] { QTest::keyClicks(&field, "z"); }, 1, TextEdit{0, 0, 1}},
    };
    for (const Step &step : steps) {
        // Read anew for each step, so the expected number is that step's edits and not a total.
        const quint64 before = text->revision();
        step.act();
        EXPECT_EQ(text->text(), field.toPlainText()) << step.name;
        if (step.edits >= 0)
            EXPECT_EQ(text->revision() - before, quint64(step.edits)) << step.name;
        else
            EXPECT_GT(text->revision(), before) << step.name;
        if (step.last)
            EXPECT_EQ(text->lastEdit(), *step.last) << step.name;
    }
}

// The document reports no edit made while it reports another; the kept
// text reads the whole text again when it sees the length is off.
TEST(DocumentText, CatchesAnEditMadeWhileAnotherIsReported)
{
    QPlainTextEdit field;
    DocumentText *text = DocumentText::of(field.document());
    bool once = true;
    QObject::connect(field.document(), &QTextDocument::contentsChange, [&] {
        // The flag is cleared before the nested insert, so the handler inserts once. A new cursor
        // stands at position 0, which puts "nested " in front of "outer".
        if (std::exchange(once, false))
            QTextCursor(field.document()).insertText("nested ");
    });
    field.insertPlainText("outer");
    EXPECT_EQ(field.toPlainText(), QStringLiteral("nested outer"));
    EXPECT_EQ(text->text(), field.toPlainText());
}

// A seeded run of edits of every size and place, on several lines.
TEST(DocumentText, RandomEditsMatchThePlainText)
{
    QPlainTextEdit field;
    field.setPlainText("The meeting moves to Thursday,\nthe room stays the same.\n");
    DocumentText *text = DocumentText::of(field.document());
    // A fixed seed repeats the same edits on each run, so a failing edit number can be reproduced.
    QRandomGenerator random(61);
    // The empty piece turns a selection into a plain deletion. The last piece takes two QChars, so
    // a random position can fall between its halves.
    const QString pieces[] = {"a", " ", "\n", "word", "two\nlines", "", QString(QChar::Nbsp), "\xF0\x9F\x98\x80"};
    for (int i = 0; i < 400; ++i) {
        const int length = field.document()->characterCount() - 1;
        // bounded() excludes its limit, so the + 1 lets an edit start at the very end. The range
        // spans at most 5 characters and is cut at the end: with length 10, from 8 and a draw of
        // 5, to is 10.
        const int from = int(random.bounded(length + 1));
        const int to = qMin(length, from + int(random.bounded(6)));
        if (random.bounded(8) == 0) {
            field.undo();
        } else {
            selecting(field, from, to).insertText(pieces[random.bounded(int(std::size(pieces)))]);
        }
        // ASSERT stops at the first mismatch, since later edits would only repeat the difference.
        ASSERT_EQ(text->text(), field.toPlainText()) << "edit " << i;
    }
}

TEST(TextControllerTest, CountsLineEditEditsWithTheirRange)
{
    QLineEdit field;
    TextController controller(&field);
    const quint64 start = controller.revision();
    QTest::keyClicks(&field, "abc");
    EXPECT_EQ(controller.revision(), start + 3);
    EXPECT_EQ(controller.lastEdit(), (TextEdit{2, 0, 1}));
    controller.setValue({"aXc", platform::ui::TextSelection::collapsed(2)});
    EXPECT_EQ(controller.revision(), start + 4);
    // The whole value is replaced, yet one edit is counted and its range is trimmed to what
    // differs: "abc" to "aXc" keeps the "a" and the "c", leaving one character removed and one
    // added at 1.
    EXPECT_EQ(controller.lastEdit(), (TextEdit{1, 1, 1}));
    controller.setSelection(platform::ui::TextSelection::collapsed(0));
    // Moving the selection changes no text, so the revision stays.
    EXPECT_EQ(controller.revision(), start + 4);
}
