/*
 * Follows the spelling underlines of a plain text field through typing, undo and results pushed
 * from outside. The highlighter gets its answers from a coroutine whose hold flag keeps a check
 * pending, so a test can edit the field or push results meanwhile. What is shown is read back from
 * the layouts of the text blocks, as document offsets. The coroutine works on the test's local
 * Checker, so a test that holds a check has to release it and wait for the highlighter before it
 * returns.
 */
#include "platform/ui/spell_check_highlighter.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

using platform::ui::SpellCheckHighlighter;
using platform::ui::SuggestionSpan;
using platform::ui::SuggestionSpans;
using testing_support::waitUntil;

namespace {

// The underlined ranges of the field, in document offsets.
QList<std::pair<int, int>> underlines(const QPlainTextEdit &field)
{
    QList<std::pair<int, int>> ranges;
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
        // Formats kept in the layout are for display only and leave the document's text and undo
        // history alone. Their starts count from the block, hence the added position: in "teh
        // cat\nand teh dog" the second block starts at 8, so its range 4 to 7 is reported as 12 to
        // 15.
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                ranges.append({block.position() + range.start, block.position() + range.start + range.length});
        }
    }
    return ranges;
}

// A checker that flags every "teh" and answers when the test releases it.
struct Checker {
    QStringList asked;
    bool hold = false;
    int running = 0;
    int maxRunning = 0;

    platform::ui::SpellCheckFunction function()
    {
        // The text is taken by value because the coroutine outlives the call, and a reference
        // could dangle after the first co_await. The captured pointer is reached through the
        // closure, so both the closure and the Checker must live until the task ends.
        return [this](QString text) -> QCoro::Task<std::optional<SuggestionSpans>> {
            asked.append(text);
            // Counted before the first suspension, so a second check started while one is held
            // would raise maxRunning to 2.
            maxRunning = qMax(maxRunning, ++running);
            // Waiting on a 1 ms timer hands control back to the event loop, so the test goes on
            // while the check is pending. With hold off, the task runs through without suspending.
            while (hold) {
                QTimer tick;
                tick.setSingleShot(true);
                tick.start(1);
                co_await tick;
            }
            --running;
            SuggestionSpans spans;
            for (qsizetype at = text.indexOf("teh"); at >= 0; at = text.indexOf("teh", at + 1))
                spans.append(SuggestionSpan{int(at), int(at) + 3, {"the"}});
            co_return spans;
        };
    }
};

} // namespace

TEST(SpellCheckHighlighter, UnderlinesOnlyWhileTheTextIsTheCheckedText)
{
    QPlainTextEdit field;
    Checker checker;
    auto *highlighter = new SpellCheckHighlighter(&field, checker.function());
    EXPECT_EQ(SpellCheckHighlighter::of(&field), highlighter);

    field.setPlainText("teh cat\nand teh dog");
    ASSERT_TRUE(waitUntil([&] { return highlighter->resultsAreCurrent(); }));
    EXPECT_EQ(underlines(field), (QList<std::pair<int, int>>{{0, 3}, {12, 15}}));

    // An edit takes every underline away at once, until its own check lands.
    checker.hold = true;
    // The added "s" only turns "dog" into "dogs" and touches neither "teh", yet both underlines
    // must go. They are read without processing events, so the edit itself has to clear them.
    field.moveCursor(QTextCursor::End);
    field.insertPlainText("s");
    EXPECT_TRUE(underlines(field).isEmpty());
    checker.hold = false;
    ASSERT_TRUE(waitUntil([&] { return highlighter->resultsAreCurrent(); }));
    EXPECT_EQ(underlines(field).size(), 2);
}

TEST(SpellCheckHighlighter, OneCheckAtATimeAndTheNewestTextWins)
{
    QPlainTextEdit field;
    Checker checker;
    // Set before there is any text, so that the check of "a" stays pending through all the edits
    // that follow.
    checker.hold = true;
    auto *highlighter = new SpellCheckHighlighter(&field, checker.function());
    field.setPlainText("a");
    field.moveCursor(QTextCursor::End);
    field.insertPlainText("b");
    field.insertPlainText("c");
    field.insertPlainText(" teh");
    // Gives a wrongly started second check time to show up in the list. "ab" and "abc" are never
    // asked about: once "a" is answered, only the text as it then stands is checked.
    QTest::qWait(20);
    EXPECT_EQ(checker.asked, QStringList{"a"});
    checker.hold = false;
    ASSERT_TRUE(waitUntil([&] { return highlighter->resultsAreCurrent(); }));
    EXPECT_EQ(checker.asked, (QStringList{"a", "abc teh"}));
    EXPECT_EQ(checker.maxRunning, 1);
    EXPECT_EQ(underlines(field), (QList<std::pair<int, int>>{{4, 7}}));
}

TEST(SpellCheckHighlighter, TakesPushedResultsForTheCurrentTextOnly)
{
    QPlainTextEdit field;
    Checker checker;
    checker.hold = true;
    auto *highlighter = new SpellCheckHighlighter(&field, checker.function());
    field.setPlainText("hello wrld");
    // The field's own check is still held, so this underline can only come from the pushed
    // results.
    highlighter->setResults("hello wrld", SuggestionSpans{{6, 10, {"world"}}});
    EXPECT_EQ(underlines(field), (QList<std::pair<int, int>>{{6, 10}}));
    // This text lacks the "d" of the field's text. Such results are not shown, and the underline
    // from the earlier push goes as well.
    highlighter->setResults("hello wrl", SuggestionSpans{{6, 9, {"world"}}});
    EXPECT_TRUE(underlines(field).isEmpty());
    checker.hold = false;
    EXPECT_TRUE(waitUntil([&] { return !highlighter->isChecking(); }));
}

// Only the lines of the underlines are formatted again: every one of them
// still goes with an edit anywhere, and comes back where it was with the
// undo, however the edit moved the lines.
TEST(SpellCheckHighlighter, AnEditAnywhereTakesEveryUnderlineAwayAndItsUndoBringsThemBack)
{
    QPlainTextEdit field;
    Checker checker;
    // Held for the whole table, so an underline that returns after an undo comes from the pushed
    // results and not from a new check.
    checker.hold = true;
    auto *highlighter = new SpellCheckHighlighter(&field, checker.function());
    const QString text = "teh one\nmiddle line\nlast teh\nend";
    field.setPlainText(text);
    // The first line takes offsets 0 to 7 and the second 8 to 19, so "last teh" starts at 20 and
    // its "teh" covers 25 to 28.
    const SuggestionSpans spans{{0, 3, {"the"}}, {25, 28, {"the"}}};
    const QList<std::pair<int, int>> shown{{0, 3}, {25, 28}};
    // Equal offsets insert, and an empty string deletes. Replacing a selection through the cursor
    // is one undo step, so the single undo() below restores the text.
    const auto edit = [&](int from, int to, const QString &with) {
        QTextCursor cursor(field.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(with);
    };
    // The replaced letter keeps the length of the text, so a changed length alone would not reveal
    // the edit. Deleting 8 to 20 takes the middle line with its line break and moves the last
    // "teh" up a line; the pasted line moves both words down.
    const struct {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"typed on a line between", [&] { edit(10, 10, "x"); }},
        {"typed inside a misspelt word", [&] { edit(1, 1, "e"); }},
        {"a letter replaced by another", [&] { edit(26, 27, "Z"); }},
        {"the line between deleted", [&] { edit(8, 20, ""); }},
        {"a line pasted before them", [&] { edit(0, 0, "pasted line\n"); }},
    };
    for (const auto &c : cases) {
        highlighter->setResults(text, spans);
        ASSERT_EQ(underlines(field), shown) << c.name;
        c.act();
        EXPECT_TRUE(underlines(field).isEmpty()) << c.name;
        field.undo();
        ASSERT_EQ(field.toPlainText(), text) << c.name;
        EXPECT_EQ(underlines(field), shown) << c.name;
    }
    // New results for the same text: the old underlines go, the new come.
    highlighter->setResults(text, SuggestionSpans{{8, 14, {"muddle"}}});
    EXPECT_EQ(underlines(field), (QList<std::pair<int, int>>{{8, 14}}));
    checker.hold = false;
    EXPECT_TRUE(waitUntil([&] { return !highlighter->isChecking(); }));
}
