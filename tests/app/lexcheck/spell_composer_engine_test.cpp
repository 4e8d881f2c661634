/*
 * Drives the spell checking engine through a real text field, with a fake host in place of the
 * checker and a fake clock in place of time. Typed keys change the field, the engine asks the
 * host, and the answer becomes either a correction in the text or spans that the tests read back.
 * Two kinds of time are involved: advancing the fake clock fires the pause before a check, while
 * waitUntil and settle run the Qt event loop so that requests and answers can travel. A test of a
 * paused check therefore needs both, in that order.
 */
#include "app/lexcheck/spell_composer_engine.h"

#include "app/lexcheck/spell_test_support.h"
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

using namespace lexcheck;
using platform::ui::TextController;
using platform::ui::TextSelection;
using platform::ui::TextValue;
using spell_testing::FakeSpellHost;
using testing_support::waitUntil;

namespace {

// The members are public because the case table reaches them through a reference to this class,
// which protected access would not allow from the class that TEST_F derives.
class SpellComposerEngineTest : public ::testing::Test {
public:
    SpellComposerEngineTest()
    {
        // Set before the engine exists, so that its timers run on the fake clock from the start.
        platform::Clock::setInstance(&clock);
        controller = new TextController(&field, &field);
        composerFocus.attach(&field);
        // The callbacks read the fixture's members when called, so a test can switch autocorrect
        // or the custom words on a living engine.
        engine = std::make_unique<SpellComposerEngine>(
            [this] { return autocorrect; }, controller, &composerFocus, [this](const QString &w) { return custom.contains(w); },
            [] { return QLocale(QLocale::English); },
            [this](QString word) -> QCoro::Task<void> {
                added.append(word);
                co_return;
            });
        QObject::connect(engine.get(), &SpellComposerEngine::changed, [this] { ++notifications; });
        new spell_testing::ComposerKeyHook(&field, engine.get());
        spell_testing::focusField(&field);
    }
    ~SpellComposerEngineTest() override
    {
        // The engine goes first, while the field, focus node and clock it was given still exist.
        engine.reset();
        platform::Clock::setInstance(nullptr);
        // Calls already on their way reach this test's host, not the next's.
        QTest::qWait(20);
    }

    // Sends one key event per character, so each is an edit of its own. Text put in with
    // insertPlainText arrives as one edit, and the case table relies on that difference.
    void type(const QString &keys) { QTest::keyClicks(&field, keys); }
    int caret() const { return controller->selection().extent; }
    // Answers every "teh" with exactly one suggestion, "the".
    void answerTehWithThe()
    {
        // Without this the requests stay open in host.requests, and the test answers them by hand
        // in the order it wants.
        host.autoReply = [](const QString &text) { return QVariant(FakeSpellHost::spansOf(text, "teh", {"the"})); };
    }
    // Real time for the event loop; the fake clock does not move. Used to show that something did
    // not happen, which leaves no condition to wait for.
    void settle() { QTest::qWait(30); }

    // Declared ahead of the field and engine, so it is destroyed after them.
    platform::FakeClock clock;
    FakeSpellHost host;
    QPlainTextEdit field;
    TextController *controller = nullptr;
    FocusNode composerFocus{QStringLiteral("composer")};
    std::unique_ptr<SpellComposerEngine> engine;
    bool autocorrect = true;
    QStringList custom;
    QStringList added;
    int notifications = 0;
};

} // namespace

TEST_F(SpellComposerEngineTest, CorrectsTehAndKeepsTheCaretAfterTheSpace)
{
    answerTehWithThe();
    type("teh ");
    // The fake clock has not moved, so the correction comes from the typed space itself and not
    // from the check after a pause.
    ASSERT_TRUE(waitUntil([&] { return field.toPlainText() == "the "; }));
    EXPECT_EQ(caret(), 4);
    EXPECT_EQ(engine->autocorrectOriginal(), QStringLiteral("teh"));
    type("cat");
    EXPECT_EQ(field.toPlainText(), QStringLiteral("the cat"));
    // Typing on withdraws the offer to revert.
    EXPECT_EQ(engine->autocorrectOriginal(), std::nullopt);

    // The correction is one undo step of the field; what was typed before
    // stays in the history.
    field.undo();
    // This first undo took back "cat"; the next one takes back the correction alone.
    EXPECT_EQ(field.toPlainText(), QStringLiteral("the "));
    field.undo();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("teh "));
}

TEST_F(SpellComposerEngineTest, CtrlZRevertsTheCorrectionForGood)
{
    answerTehWithThe();
    type("teh ");
    ASSERT_TRUE(waitUntil([&] { return field.toPlainText() == "the "; }));
    // Nothing was typed since the correction, so the key restores the original word.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("teh "));
    EXPECT_EQ(caret(), 4);
    EXPECT_EQ(engine->autocorrectOriginal(), std::nullopt);

    // The same word with a capital must now stay as typed too.
    type("Teh ");
    settle();
    EXPECT_EQ(field.toPlainText(), QStringLiteral("teh Teh "));
}

TEST_F(SpellComposerEngineTest, AnyEditMakesCtrlZAnOrdinaryUndoAgain)
{
    answerTehWithThe();
    type("teh ");
    ASSERT_TRUE(waitUntil([&] { return field.toPlainText() == "the "; }));
    type("x");
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    // Just the "x" is undone. Had the key still reverted the correction, the text would contain
    // "teh".
    EXPECT_EQ(field.toPlainText(), QStringLiteral("the "));
}

TEST_F(SpellComposerEngineTest, CorrectsOnlyAWordJustEndedByOneTypedDelimiter)
{
    struct Case {
        const char *name;
        std::function<void(SpellComposerEngineTest &)> act;
        QString expected;
    };
    // Rows that stay "teh" differ from a plain typed "teh " in one respect each, so a failing name
    // points at the condition that was lost.
    const Case cases[] = {
        {"paste ending in a space", [](auto &t) { t.field.insertPlainText("teh "); }, "teh "},
        {"space after a space", [](auto &t) { t.field.insertPlainText("teh "); t.type(" "); }, "teh  "},
        {"delimiter after a delimiter", [](auto &t) { t.field.insertPlainText("teh."); t.type(","); }, "teh.,"},
        {"delimiter first in the text", [](auto &t) { t.type(" "); }, " "},
        {"other delimiters correct", [](auto &t) { t.type("teh,"); }, "the,"},
        {"a space typed inside the text", [](auto &t) {
             t.field.insertPlainText("tehcat");
             // Puts the caret between "teh" and "cat", so the space ends the first word although
             // text follows it.
             t.controller->setSelection(TextSelection::collapsed(3));
             t.type(" ");
         }, "the cat"},
        {"a space typed over a selection", [](auto &t) {
             t.field.insertPlainText("tehx");
             // Selects the "x". The space replaces it and the result looks like a typed "teh ",
             // but the edit replaced text instead of adding one character.
             t.controller->setSelection({3, 4});
             t.type(" ");
         }, "teh "},
        {"two suggestions", [](auto &t) {
             t.host.autoReply = [](const QString &text) { return QVariant(FakeSpellHost::spansOf(text, "teh", {"the", "ten"})); };
             t.type("teh ");
         }, "teh "},
        {"no suggestion", [](auto &t) {
             t.host.autoReply = [](const QString &text) { return QVariant(FakeSpellHost::spansOf(text, "teh", {})); };
             t.type("teh ");
         }, "teh "},
        {"autocorrect off", [](auto &t) { t.autocorrect = false; t.type("teh "); }, "teh "},
        {"a failed check", [](auto &t) {
             // A string is not a list of entries, so the check fails as a whole and the text must
             // be left alone.
             t.host.autoReply = [](const QString &) { return QVariant(QStringLiteral("not a list")); };
             t.type("teh ");
         }, "teh "},
    };
    for (const Case &c : cases) {
        // Cases share one engine and field, so whatever the last case changed is put back first,
        // and settling lets the effects of clearing pass before the next act.
        field.clear();
        autocorrect = true;
        answerTehWithThe();
        host.requests.clear();
        settle();
        c.act(*this);
        settle();
        // Where no correction is expected the text matches at once, so it is the settle above that
        // gives a wrong correction time to show. This wait helps slow corrections, and its result
        // is ignored because the next line reports.
        waitUntil([&] { return field.toPlainText() == c.expected; }, 300);
        EXPECT_EQ(field.toPlainText(), c.expected) << c.name;
    }
}

TEST_F(SpellComposerEngineTest, ChecksAfterAPauseAndDropsStaleAnswers)
{
    type("teh");
    // 349 ms must start nothing, and the one further millisecond below completes the 350 ms pause.
    clock.advance(std::chrono::milliseconds(349));
    settle();
    EXPECT_TRUE(host.requests.empty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return host.requests.size() == 1; }));
    EXPECT_EQ(host.requests[0]->text, QStringLiteral("teh"));
    EXPECT_EQ(host.requests[0]->language, QStringLiteral("en"));

    // The text changes and a newer check starts before the first answers.
    type("x");
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return host.requests.size() == 2; }));
    // The second request is answered before the first, so the late answer for "teh" arrives when a
    // newer one is already in place and must not replace it.
    host.requests[1]->reply = FakeSpellHost::spansOf("tehx", "tehx", {"text"});
    ASSERT_TRUE(waitUntil([&] { return engine->spansText() == "tehx"; }));
    host.requests[0]->reply = FakeSpellHost::spansOf("teh", "teh", {"the"});
    settle();
    EXPECT_EQ(engine->spansText(), QStringLiteral("tehx"));
    ASSERT_TRUE(engine->suggestionAtCursor());
    EXPECT_EQ(engine->suggestionAtCursor()->suggestions, QStringList{"text"});

    // An answer for a text that is no longer current is kept, but offers
    // nothing until the text is that text again. A caret move starts a
    // check too.
    controller->setSelection(TextSelection::collapsed(2));
    // Back at the end of the word: the text is unchanged, yet the pause starts again and leads to
    // a third request.
    controller->setSelection(TextSelection::collapsed(4));
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return host.requests.size() == 3; }));
    // The text is now "tehxy" while the open request is still about "tehx".
    type("y");
    host.requests[2]->reply = FakeSpellHost::spansOf("tehx", "tehx", {"texts"});
    ASSERT_TRUE(waitUntil([&] { return engine->spans().value(0).suggestions == QStringList{"texts"}; }));
    EXPECT_EQ(engine->suggestionAtCursor(), std::nullopt);
    // Restores "tehx", and the kept answer applies again without a new one from the host.
    QTest::keyClick(&field, Qt::Key_Backspace);
    ASSERT_TRUE(engine->suggestionAtCursor());
    EXPECT_EQ(engine->suggestionAtCursor()->suggestions, QStringList{"texts"});
}

TEST_F(SpellComposerEngineTest, EscapeDismissesUntilTheCaretMovesAndItsSpaceStartsNoCheck)
{
    host.autoReply = [](const QString &text) { return QVariant(FakeSpellHost::spansOf(text, "teh", {"the", "ten"})); };
    type("teh");
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return engine->suggestionAtCursor().has_value(); }));
    const size_t requestsBefore = host.requests.size();

    // The word ends the text, so Escape adds a space and moves past it.
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("teh "));
    EXPECT_EQ(caret(), 4);
    // The added space must not leave a timer behind that would start another check.
    EXPECT_EQ(clock.pendingTimers(), 0);
    settle();
    EXPECT_EQ(host.requests.size(), requestsBefore);

    // Inside a word that does not end the text: the caret goes to its end
    // and the toolbar stays away there until the caret moves.
    field.clear();
    type("teh cat");
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return engine->spansText() == "teh cat"; }));
    controller->setSelection(TextSelection::collapsed(1));
    ASSERT_TRUE(engine->suggestionAtCursor());
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.toPlainText(), QStringLiteral("teh cat"));
    EXPECT_EQ(caret(), 3);
    // A caret at the end of a word normally counts as being on it, as at the start of this test,
    // so it is the dismissal that hides the suggestion here.
    EXPECT_EQ(engine->suggestionAtCursor(), std::nullopt);
    controller->setSelection(TextSelection::collapsed(2));
    EXPECT_TRUE(engine->suggestionAtCursor());

    // Escape with no misspelled word at the caret is left to the field.
    controller->setSelection(TextSelection::collapsed(6));
    // Passed to the engine directly to see the return value: false means that the key was not
    // taken.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(engine->handleComposerKey(&escape));
}

TEST_F(SpellComposerEngineTest, AppliesSuggestionsAndAddsWords)
{
    host.autoReply = [](const QString &text) { return QVariant(FakeSpellHost::spansOf(text, "teh", {"the", "ten"})); };
    type("teh cat");
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return engine->spansText() == "teh cat"; }));
    // Moves the caret away from the word, so the caret check below shows that applying brings it
    // to the end of the replacement: "then" ends at 4.
    controller->setSelection(TextSelection::collapsed(7));

    // Copied, because applying empties the list it came from.
    const SuggestionSpan span = engine->spans().value(0);
    engine->applySuggestion(span, "then");
    EXPECT_EQ(field.toPlainText(), QStringLiteral("then cat"));
    EXPECT_EQ(caret(), 4);
    EXPECT_TRUE(engine->spans().isEmpty());
    // A span that no longer fits the text does nothing.
    engine->applySuggestion(SuggestionSpan{0, 40, {"x"}}, "x");
    EXPECT_EQ(field.toPlainText(), QStringLiteral("then cat"));

    field.clear();
    type("teh cat");
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return engine->spansText() == "teh cat"; }));
    testing_support::runSync(engine->addWordToDictionary(engine->spans().value(0)));
    EXPECT_EQ(added, QStringList{"teh"});
    // Two outcomes are accepted: the spans are gone, or they belong to the current text.
    EXPECT_TRUE(engine->spans().isEmpty() || engine->spansText() == "teh cat");
}

TEST_F(SpellComposerEngineTest, DisposedEngineDropsLateAnswersAndStopsListening)
{
    type("teh");
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return host.requests.size() == 1; }));
    const int before = notifications;
    // Disposed but not destroyed, so the engine can still be asked for its spans afterwards.
    engine->dispose();
    host.requests[0]->reply = FakeSpellHost::spansOf("teh", "teh", {"the"});
    // In a live engine this typing would start a new pause; here it must cause neither a
    // notification nor a timer.
    type(" more");
    settle();
    EXPECT_EQ(notifications, before);
    EXPECT_TRUE(engine->spans().isEmpty());
    EXPECT_EQ(clock.pendingTimers(), 0);
}
