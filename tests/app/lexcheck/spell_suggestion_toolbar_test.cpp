/*
 * Tests the row of suggestion chips above a text field, using a real engine with a fake host and a
 * fake clock. The fixture acts as the composer around them: each change of the engine calls
 * rebuild, which compares the span at the caret with the one on show and keeps, replaces or
 * removes the toolbar. The tests then send keys to whichever widget has the focus and read back
 * labels, focus and text, so the window has to be shown and the field focused before they begin.
 * The last test needs none of this and checks the label of the revert chip.
 */
#include "app/lexcheck/spell_suggestion_toolbar.h"

#include "app/lexcheck/spell_test_support.h"
#include "platform/core/clock.h"
#include "platform/ui/plain_text.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace lexcheck;
using platform::ui::TextController;
using platform::ui::TextSelection;
using spell_testing::FakeSpellHost;
using testing_support::waitUntil;

namespace {

LexcheckL10n english()
{
    // The last value is a function because the revert text contains the word itself.
    return LexcheckL10n{"Add to dictionary", "Esc", [](const QString &word) { return QStringLiteral("Revert “%1”").arg(word); }};
}

// A field with the toolbar above it, rebuilt on every change of the engine
// as the composer host rebuilds it.
class ToolbarFlow : public ::testing::Test {
public:
    ToolbarFlow()
    {
        platform::Clock::setInstance(&clock);
        window.resize(420, 200);
        auto *layout = new QVBoxLayout(&window);
        area = new QWidget(&window);
        // Gives the area a layout of its own, to which rebuild adds each new toolbar.
        new QVBoxLayout(area);
        field = new QPlainTextEdit(&window);
        layout->addWidget(area);
        layout->addWidget(field);
        controller = new TextController(field, field);
        composerFocus.attach(field);
        engine = std::make_unique<SpellComposerEngine>(
            [] { return true; }, controller, &composerFocus, [](const QString &) { return false; },
            [] { return QLocale(QLocale::English); },
            [this](QString word) -> QCoro::Task<void> {
                added.append(word);
                co_return;
            });
        new spell_testing::ComposerKeyHook(field, engine.get());
        // Connected before the window is shown and the field focused, so no change made by those
        // steps is missed.
        QObject::connect(engine.get(), &SpellComposerEngine::changed, [this] { rebuild(); });
        window.show();
        spell_testing::focusField(field);
    }
    ~ToolbarFlow() override
    {
        // Ends the engine while the clock and the widgets are still in place; the wait at the end
        // lets calls under way reach this fixture's host.
        engine.reset();
        platform::Clock::setInstance(nullptr);
        QTest::qWait(20);
    }

    // Widgets keep their focus only while they live, so the host keeps the
    // toolbar while the span at the caret stays the same.
    void rebuild()
    {
        const auto span = engine->suggestionAtCursor();
        // The toolbar is tested as well as the span, because an equal span with no toolbar on show
        // still needs one built.
        if (toolbar && span == shownSpan)
            return;
        if (toolbar)
            toolbar->deleteLater();
        // Cleared by hand, since the QPointer would otherwise keep pointing at the old toolbar
        // until the event loop deletes it.
        toolbar = nullptr;
        shownSpan = span;
        if (span) {
            toolbar = new SpellSuggestionToolbar(engine.get(), *span, english(), QColor(0x32, 0x6A, 0xFB), area);
            area->layout()->addWidget(toolbar);
            toolbar->show();
        }
    }

    // Types `text` with the caret ending in the misspelt word "wrd".
    void showToolbarFor(const QStringList &suggestions)
    {
        // The list is captured by value because the host keeps this function after the helper has
        // returned.
        host.autoReply = [suggestions](const QString &text) { return QVariant(FakeSpellHost::spansOf(text, "wrd", suggestions)); };
        // The word takes positions 2 to 5 and no delimiter follows it, so even a single suggestion
        // is offered and not applied by autocorrect.
        QTest::keyClicks(field, "a wrd");
        clock.advance(SpellComposerEngine::kDebounce);
        ASSERT_TRUE(waitUntil([&] { return toolbar != nullptr; }));
    }

    QStringList labels() const
    {
        QStringList result;
        for (QAbstractButton *chip : toolbar->chips()) {
            // The cast fails for the close chip, which has no label to read; the chip that adds a
            // word passes it like the suggestions.
            auto *suggestion = qobject_cast<SpellSuggestionChip *>(chip);
            result.append(suggestion ? suggestion->label() : QStringLiteral("<close>"));
        }
        return result;
    }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Aimed at the focused widget and not at the field, since each key may have moved the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }
    QString focusedLabel() const
    {
        auto *chip = qobject_cast<SpellSuggestionChip *>(QApplication::focusWidget());
        if (chip)
            return chip->label();
        if (qobject_cast<SpellCloseChip *>(QApplication::focusWidget()))
            return QStringLiteral("<close>");
        return QApplication::focusWidget() == field ? QStringLiteral("<field>") : QStringLiteral("<other>");
    }

    platform::FakeClock clock;
    FakeSpellHost host;
    QWidget window;
    QWidget *area = nullptr;
    QPlainTextEdit *field = nullptr;
    TextController *controller = nullptr;
    FocusNode composerFocus{QStringLiteral("composer")};
    std::unique_ptr<SpellComposerEngine> engine;
    // Becomes null by itself when Qt deletes the widget.
    QPointer<SpellSuggestionToolbar> toolbar;
    std::optional<SuggestionSpan> shownSpan;
    QStringList added;
};

} // namespace

TEST_F(ToolbarFlow, SevenSuggestionsShowFiveChipsThenAddAndClose)
{
    showToolbarFor({"word", "ward", "wad", "weird", "wood", "wide", "wired"});
    // The first five suggestions stay in the host's order; "wide" and "wired" are left out.
    EXPECT_EQ(labels(), (QStringList{"word", "ward", "wad", "weird", "wood", "Add to dictionary", "<close>"}));
    EXPECT_EQ(toolbar->chips().last()->toolTip(), platform::ui::plainToolTip(QStringLiteral("Esc")));

    // Tab from the field to the first chip, Shift+Tab to the last
    // suggestion; the arrows wrap between the first chip and close.
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedLabel(), QStringLiteral("word"));
    key(Qt::Key_Left);
    EXPECT_EQ(focusedLabel(), QStringLiteral("<close>"));
    key(Qt::Key_Right);
    EXPECT_EQ(focusedLabel(), QStringLiteral("word"));
    key(Qt::Key_Right);
    EXPECT_EQ(focusedLabel(), QStringLiteral("ward"));
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedLabel(), QStringLiteral("wad"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    // Shift+Tab went back from "wad" to "ward", and Up then moves one chip back, as Left does.
    key(Qt::Key_Up);
    EXPECT_EQ(focusedLabel(), QStringLiteral("word"));
    // Escape on a chip acts on the text as it does in the field: the word ends the text, so a
    // space is added.
    key(Qt::Key_Escape);
    EXPECT_EQ(focusedLabel(), QStringLiteral("<field>"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("a wrd "));
    QTest::qWait(10);
    EXPECT_TRUE(toolbar.isNull());

    // Removes the space that Escape added, which puts the caret back at the end of "wrd".
    QTest::keyClick(field, Qt::Key_Backspace);
    clock.advance(SpellComposerEngine::kDebounce);
    ASSERT_TRUE(waitUntil([&] { return toolbar != nullptr; }));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedLabel(), QStringLiteral("wood"));
    // From "wood" the first Tab reaches the add chip and the second the close chip; one more wraps
    // round to the first suggestion.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedLabel(), QStringLiteral("<close>"));
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedLabel(), QStringLiteral("word"));
}

TEST_F(ToolbarFlow, AClickOnAChipKeepsTheFieldFocusedAndApplies)
{
    showToolbarFor({"word", "ward"});
    QTest::mouseClick(toolbar->chips().at(1), Qt::LeftButton);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("a ward"));
    // "a ward" has six units, so the caret stands right after the inserted word.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(6));
    EXPECT_TRUE(field->hasFocus());
    QTest::qWait(10);
    EXPECT_TRUE(toolbar.isNull());
}

TEST_F(ToolbarFlow, AddChipAddsTheWordAndHidesTheToolbar)
{
    showToolbarFor({});
    EXPECT_EQ(labels(), (QStringList{"Add to dictionary", "<close>"}));
    // With no suggestions the add chip takes Tab and Shift+Tab.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedLabel(), QStringLiteral("Add to dictionary"));
    key(Qt::Key_Space);
    // Adding runs as a coroutine, so the word may arrive after the key press has returned.
    ASSERT_TRUE(waitUntil([&] { return !added.isEmpty(); }));
    EXPECT_EQ(added, QStringList{"wrd"});
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ToolbarFlow, OneSuggestionTakesTabAndShiftTab)
{
    showToolbarFor({"word"});
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedLabel(), QStringLiteral("word"));
    // Hands the focus back so that Tab starts from the field again; the span is unchanged, so the
    // toolbar stays.
    field->setFocus();
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedLabel(), QStringLiteral("word"));
}

TEST(SpellAutocorrectRevertChip, NamesTheWordAndThePlatformsUndoKeys)
{
    // Two spaces separate the text from the keys. This line follows whatever undo keys Qt reports,
    // while the next one expects the literal Ctrl+Z.
    EXPECT_EQ(SpellAutocorrectRevertChip::labelFor(english(), "teh"),
              QStringLiteral("Revert “teh”  ") + QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));
    EXPECT_TRUE(SpellAutocorrectRevertChip::labelFor(english(), "teh").endsWith(QStringLiteral("Ctrl+Z")));
}
