/*
 * Tests which row, if any, shows above a chat's composer, and what using that row does to the
 * composer's text. The first tests call the deciding and editing functions directly on literal
 * text and selections, with no window. The rest share the ChatAccessory fixture, which opens a
 * chat beside its list, sets the composer's value through its controller, and then reads back the
 * row, the text and the focus. The row follows from text, selection and focus, so those tests give
 * the field the focus first, set a value next, and wait wherever the answer arrives through the
 * event loop.
 */
#include "app/ui/chat/composer/chat_accessory.h"

#include "app/facetkit/emoji/emoji_picker_screen.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/action_chip.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/facetkit/markdown/composer_format_toolbar.h"
#include "app/facetkit/markdown/table_editor_screen.h"
#include "app/facetkit/text_scale.h"
#include "app/keyshift/selection_layout.h"
#include "app/lexcheck/spell_composer_engine.h"
#include "app/lexcheck/spell_suggestion_toolbar.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/conversation/chat_screen_frame.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "platform/channels/method_channel.h"
#include "platform/core/spawn.h"
#include "plugins/lexcheck/lexcheck_plugin.h"
#include "platform/ui/text_controller.h"
#include "app/ui/contacts/contacts_test_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>

using namespace corvane;
using platform::ui::TextSelection;
using platform::ui::TextValue;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// The smallest full table: a header, a delimiter line and one body row, of 9, 13 and 9 characters.
// With the two line breaks that makes 33, the length behind the offsets used in the tests below.
const QString kTable = QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |");

// The inputs of a composer holding `text` with `selection`, as the row reads them.
AccessoryInputs composerInputs(const QString &text, TextSelection selection, AccessoryInputs inputs = {})
{
    // The table range is worked out here from the same text and selection, so a case cannot pair a
    // caret with a table it does not stand in. Whatever the passed inputs held in these two fields
    // is overwritten; the other flags pass through.
    inputs.selection = selection;
    inputs.tableAtCaret = tableRangeAtCaret(TextValue{text, selection});
    return inputs;
}

// Several cases satisfy more than one rule at once, and these pin the precedence. Searching hides
// even a pending revert chip, the revert chip shows without the focus, and a selection wins over a
// suggestion on the same word. Adding or reordering a rule in accessoryFor should come with a case
// here in which the new rule competes with an old one.
TEST(AccessoryFor, FirstMatchWins)
{
    const QString prose = QStringLiteral("Meet helo");
    const QString withTable = QStringLiteral("Look:\n\n") + kTable + QStringLiteral("\n\nbye");
    // Offsets count from the start of the text with the end exclusive: in "Meet helo" the word
    // takes 5 to 9. A caret at 7 therefore stands between "he" and "lo", and range(5, 9) selects
    // exactly the misspelt word.
    const platform::ui::SuggestionSpan helo{5, 9, {QStringLiteral("hello")}};
    // Adds the focus to inputs that name just the flags a case is about. Cases that skip this
    // helper and do not set hasFocus run unfocused, which is the point of "no focus, no row": its
    // selection and suggestion would each earn a row otherwise.
    const auto focused = [](AccessoryInputs in = {}) {
        in.hasFocus = true;
        return in;
    };
    const struct {
        const char *what;
        AccessoryInputs in;
        AccessoryKind kind;
    } cases[] = {
        {"the revert chip with the focus", {.autocorrectOriginal = QStringLiteral("teh"), .hasFocus = true},
         AccessoryKind::revertChip},
        {"the revert chip without it", {.autocorrectOriginal = QStringLiteral("teh")}, AccessoryKind::revertChip},
        {"no focus, no row", composerInputs(prose, TextSelection::range(0, 4), {.suggestion = helo}),
         AccessoryKind::none},
        {"a selection: the toolbar, even over a misspelt word",
         composerInputs(prose, TextSelection::range(5, 9), focused({.suggestion = helo})),
         AccessoryKind::formatToolbar},
        {"a backward selection too", composerInputs(prose, TextSelection::range(4, 0), focused()),
         AccessoryKind::formatToolbar},
        {"a caret in a pipe table", composerInputs(withTable, TextSelection::collapsed(10), focused()),
         AccessoryKind::editTableChip},
        {"a caret outside it", composerInputs(withTable, TextSelection::collapsed(2), focused()), AccessoryKind::none},
        {"a suggestion at the caret", composerInputs(prose, TextSelection::collapsed(7), focused({.suggestion = helo})),
         AccessoryKind::spellingToolbar},
        {"an invalid selection", composerInputs(prose, TextSelection{}, focused()), AccessoryKind::none},
        {"searching", {.searching = true, .autocorrectOriginal = QStringLiteral("teh"), .hasFocus = true},
         AccessoryKind::none},
        {"selecting messages", composerInputs(prose, TextSelection::range(0, 4), focused({.selecting = true})),
         AccessoryKind::none},
    };
    // The label is streamed into the failure message because the loop reports the same source line
    // for each case.
    for (const auto &c : cases)
        EXPECT_EQ(accessoryFor(c.in).kind, c.kind) << c.what;

    // The accessory also carries the range of the table that its chip will edit. "Look:" and two
    // line breaks take 7 characters, so the table runs from 7 to 40, and cutting those 33
    // characters out must give the table back with no line break at either end.
    const Accessory table = accessoryFor(composerInputs(withTable, TextSelection::collapsed(10), focused()));
    ASSERT_TRUE(table.table);
    EXPECT_EQ(withTable.mid(table.table->start, table.table->end - table.table->start), kTable);
}

// The document's reading of the table at the caret is the codec's reading
// of the whole text, wherever the caret stands.
TEST(AccessoryFor, TheDocumentFindsTheTablesTheCodecFinds)
{
    // Mixes two full tables with lines that hold pipes but have no delimiter line under them, one
    // of them directly below the first table. The test does not say which lines count as a table;
    // it demands that both overloads give the same answer.
    const QString text = QStringLiteral("a | b\n\n") + kTable + QStringLiteral("\nafter | x\n\n| only | one |\n\n")
                         + kTable;
    QTextDocument document(text);
    // The bound is inclusive because a caret may stand after the last character, so a text of n
    // characters has n + 1 caret positions.
    for (int caret = 0; caret <= text.size(); ++caret) {
        const TextSelection at = TextSelection::collapsed(caret);
        EXPECT_EQ(tableRangeAtCaret(document, at), tableRangeAtCaret(TextValue{text, at})) << caret;
    }
    // Offsets 10 and 12 both lie inside the first table, yet a selection that is not collapsed
    // finds none: the range is looked up for a caret alone.
    EXPECT_FALSE(tableRangeAtCaret(document, TextSelection::range(10, 12)));
}

// Both functions are given a whole value and return a new one, so text and caret are checked
// together. The emoji is two UTF-16 units long, which is why the caret moves by 2: replacing 1 to
// 4 of "ab cd" leaves it at 1 + 2 = 3. A backward selection gives the same result. When either end
// of the selection is negative there is no place to insert, so the emoji goes to the end, as in
// "ab", where the caret lands at 2 + 2 = 4.
TEST(AccessoryEdits, EmojiAndTableWriteBack)
{
    const struct {
        TextValue before;
        TextValue after;
    } emoji[] = {
        {{QStringLiteral("ab cd"), TextSelection::range(1, 4)}, {QStringLiteral("a😀d"), TextSelection::collapsed(3)}},
        {{QStringLiteral("ab cd"), TextSelection::range(4, 1)}, {QStringLiteral("a😀d"), TextSelection::collapsed(3)}},
        {{QStringLiteral("ab"), TextSelection::collapsed(1)}, {QStringLiteral("a😀b"), TextSelection::collapsed(3)}},
        {{QStringLiteral("ab"), TextSelection{}}, {QStringLiteral("ab😀"), TextSelection::collapsed(4)}},
        {{QStringLiteral("ab"), TextSelection{-1, 1}}, {QStringLiteral("ab😀"), TextSelection::collapsed(4)}},
    };
    for (const auto &c : emoji) {
        const TextValue got = insertEmoji(c.before, QStringLiteral("😀"));
        EXPECT_EQ(got.text, c.after.text) << c.before.text.toStdString();
        EXPECT_EQ(got.selection, c.after.selection) << c.before.text.toStdString();
    }

    const QString text = QStringLiteral("x\n\n") + kTable + QStringLiteral("\n\ny");
    // Three characters come before the table, so the range is 3 to 36. The range and the table
    // text as it was when editing began travel together, which lets the write-back notice that the
    // text has moved on.
    const facetkit::TextRange range{3, 3 + kTable.size()};
    const QString edited = QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |");
    const std::optional<TextValue> written = writeBackTable({text, TextSelection::collapsed(5)}, range, kTable, edited);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->text, QStringLiteral("x\n\n") + edited + QStringLiteral("\n\ny"));
    // The edited table is one line break and a 9-character row longer, 43 in all, so the caret
    // lands right behind it at 3 + 43 = 46, wherever it stood before.
    EXPECT_EQ(written->selection, TextSelection::collapsed(int(3 + edited.size())));
    // Changed under the table (a paste), or shorter than it: dropped.
    EXPECT_FALSE(writeBackTable({QStringLiteral("pasted ") + text, {}}, range, kTable, edited));
    // Here the range reaches past the end of a one-character text, so the check has to cope with
    // an offset outside the text as well as with different content.
    EXPECT_FALSE(writeBackTable({QStringLiteral("x"), {}}, range, kTable, edited));
}

// A chat in the pane whose composer is driven as a person would.
class ChatAccessory : public contacts_test::Fixture {
protected:
    // The order matters: the base fixture provides the keys and the window, the spelling plug-in
    // has to answer its channel before a composer exists to ask it, and the stored message gives
    // the chat list a row to click. The pointers to the chat, its chrome and its field are filled
    // in last, once the screen is visible and has its message list.
    void SetUp() override
    {
        Fixture::SetUp();
        // The real spelling plug-in on the installed dictionaries.
        lexcheck::LexcheckPlugin::registerWith(registry.registrarFor(QStringLiteral("LexcheckPlugin")));
        runSync(ChatStore::instance().addOutgoing(QStringLiteral("-----ARMOR-----"), keys.address(),
                                                  QStringLiteral("hi")));
        auto *chats = new ChatListScreen(ChatListScreenFields{keys});
        showPage(chats);
        // Kept so that tests can tell when a picker, sheet or editor that opened on top has gone
        // again: top() equals this page once more.
        page = top();
        QWidget *row = chats_test::shownChatRow(chats, keys.address());
        ASSERT_TRUE(row);
        click(row);
        ASSERT_TRUE(waitUntil([&] {
            const QList<ChatScreen *> live = ChatScreen::liveScreens();
            chat = live.isEmpty() ? nullptr : live.last();
            return chat && chat->isVisible() && chat->messages();
        }));
        chrome = ChatScreenChrome::of(chat);
        field = chrome->composer()->composer()->field();
        // Qt gives a widget the keyboard focus only in an active window, and without the focus
        // most rows would not show. Hence the explicit activation and the wait for the field.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    }

    // Events are processed before returning so that work queued by the change has a chance to run.
    // Results that take longer, such as a spelling answer, still need waitUntil in the test.
    void setValue(const QString &text, TextSelection selection)
    {
        chrome->composer()->composer()->controller()->setValue({text, selection});
        QCoreApplication::processEvents();
    }
    TextValue value() const { return chrome->composer()->composer()->controller()->value(); }
    ComposerAccessory *accessory() const { return chrome->accessory(); }
    AccessoryKind kind() const { return accessory()->current().kind; }
    // The widget now shown above the composer, which may be null or replaced after the next
    // change. A test that holds on to it across events uses a QPointer.
    QWidget *row() const { return chrome->frame()->messageArea()->accessory(); }

    // The messenger is one instance for the whole process, so a handler left in place would go on
    // answering in later tests.
    void TearDown() override
    {
        Fixture::TearDown();
        platform::Messenger::instance().setHandler(platform::Side::host, lexcheck::LexcheckPlugin::channelName(), {});
    }

    platform::PluginRegistry registry;
    platform::ui::Route *page = nullptr;
    ChatScreen *chat = nullptr;
    // Owned by the window's widget tree, not by the fixture. A test that makes another chat screen
    // appear must point chrome and field at the new one, because the helpers above read through
    // them.
    ChatScreenChrome *chrome = nullptr;
    QPlainTextEdit *field = nullptr;
};

TEST_F(ChatAccessory, RealSpellingKeepsItsToolbarWhileTypingInTheWord)
{
    setValue(QStringLiteral("Meet helo"), TextSelection::collapsed(7));
    // The suggestion comes from a real spelling check that answers later, hence a longer wait than
    // elsewhere. The format toolbar further down depends on the selection alone and is asserted
    // without waiting.
    ASSERT_TRUE(waitUntil([&] { return kind() == AccessoryKind::spellingToolbar; }, 8000));
    auto *toolbar = qobject_cast<lexcheck::SpellSuggestionToolbar *>(row());
    ASSERT_TRUE(toolbar);
    QStringList labels;
    for (QAbstractButton *chip : toolbar->chips())
        labels << chip->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("hello"))) << labels.join(u',').toStdString();

    // Moving within the same misspelt word keeps the same widget and the focus.
    const QPointer<QWidget> kept(row());
    const int builds = accessory()->builds();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(8);
    field->setTextCursor(cursor);
    QCoreApplication::processEvents();
    EXPECT_EQ(row(), kept.data());
    EXPECT_EQ(accessory()->builds(), builds);
    EXPECT_TRUE(field->hasFocus());

    // Selecting "Meet" shows the toolbar instead; Bold wraps it and keeps
    // the composer focused.
    setValue(QStringLiteral("Meet helo"), TextSelection::range(0, 4));
    ASSERT_EQ(kind(), AccessoryKind::formatToolbar);
    auto *format = qobject_cast<facetkit::ComposerFormatToolbar *>(row());
    ASSERT_TRUE(format);
    click(format->chip(facetkit::ComposerFormatToolbar::Chip::bold));
    EXPECT_EQ(value().text.toStdString(), QString(QStringLiteral("**Meet** helo")).toStdString());
    EXPECT_TRUE(field->hasFocus());
}

// The toolbar wraps its three rows as the pane narrows and the row above the
// composer grows with them; where even one row is wider than the pane it
// scrolls sideways (a plain wheel too). Every chip can be brought into view
// whole at every width, at both text scales.
TEST_F(ChatAccessory, EveryFormatChipIsWithinReachAtEveryWidth)
{
    using Chip = facetkit::ComposerFormatToolbar::Chip;
    // Chips, message area and navigator have different parents, so their rectangles can be
    // compared only after mapping them into the window's coordinates.
    const auto inWindow = [&](const QWidget *widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    // The chat that shows: beside the list, or a page of its own in a
    // narrow window.
    const auto shownChrome = [&]() -> ChatScreenChrome * {
        for (ChatScreen *screen : ChatScreen::liveScreens()) {
            if (screen->isVisible())
                return ChatScreenChrome::of(screen);
        }
        QWidget *chatRow = nullptr;
        for (QWidget *candidate : window->findChildren<QWidget *>(QStringLiteral("chatRow:") + keys.address())) {
            if (candidate->isVisible())
                chatRow = candidate;
        }
        // No visible screen and no visible row means there is nothing to open, and the caller's
        // assertion reports it. The wait below has its result ignored for the same reason: on a
        // timeout the pointer stays null.
        if (!chatRow)
            return nullptr;
        click(chatRow);
        ChatScreenChrome *opened = nullptr;
        waitUntil([&] {
            for (ChatScreen *screen : ChatScreen::liveScreens()) {
                if (screen->isVisible() && screen->messages())
                    opened = ChatScreenChrome::of(screen);
            }
            return opened != nullptr;
        });
        return opened;
    };
    for (const double scale : {1.0, 1.4}) {
        for (const int width : {1280, 1000, 700, 420, 360}) {
            SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(width));
            facetkit::applyInterfaceTextScale(window.get(), scale);
            resizeWindow(width, 760);
            // Resizing can swap the visible chat screen for another one, so chrome and field are
            // looked up again for each width before anything reads through them.
            chrome = shownChrome();
            ASSERT_TRUE(chrome);
            field = chrome->composer()->composer()->field();
            ChatMessageArea *area = chrome->frame()->messageArea();
            // The focus has to come first, since a selection without it shows no toolbar.
            field->setFocus();
            setValue(QStringLiteral("Meet at nine"), TextSelection::range(0, 4));
            ASSERT_TRUE(waitUntil([&] { return kind() == AccessoryKind::formatToolbar; }));
            auto *format = qobject_cast<facetkit::ComposerFormatToolbar *>(row());
            ASSERT_TRUE(format);
            // Wrapping settles over several layout passes. The toolbar must have the height its
            // current width calls for and the message area must have reserved just that much;
            // measuring chips earlier could test the layout of the previous width.
            ASSERT_TRUE(waitUntil([&] {
                return format->height() > 0 && area->accessoryHeight() == format->height()
                       && format->height() == format->heightForWidth(format->width());
            })) << area->accessoryHeight() << " " << format->height() << " "
                << format->heightForWidth(format->width());
            // Casting the loop counter works because the chips are numbered from 0 without gaps
            // and convertLayout is the last one. A chip added after it would not be covered here.
            for (int which = 0; which <= int(Chip::convertLayout); ++which) {
                format->ensureChipVisible(Chip(which));
                QCoreApplication::processEvents();
                // The part of the message area that the navigator really shows. A chip has to pass
                // both checks: none of it is clipped by its own ancestors, and its whole rectangle
                // lies within this part.
                const QRect shown = inWindow(area) & inWindow(navigator);
                const facetkit::AppActionChip *chip = format->chip(Chip(which));
                ASSERT_TRUE(chip);
                EXPECT_EQ(chip->visibleRegion().boundingRect(), chip->rect()) << "chip " << which;
                EXPECT_TRUE(shown.contains(inWindow(chip))) << "chip " << which;
            }
            if (width == 360) {
                auto *scroll = format->findChild<QScrollArea *>(QStringLiteral("formatToolbarScroll"));
                ASSERT_TRUE(scroll);
                QScrollBar *bar = scroll->horizontalScrollBar();
                ASSERT_GT(bar->maximum(), 0);
                EXPECT_TRUE(bar->isVisible());
                // The loop above left the bar scrolled to the last chip, so it goes back to the
                // start; otherwise the check after the wheel event would pass without any
                // movement.
                bar->setValue(0);
                const QPoint at = scroll->viewport()->rect().center();
                // One notch of an ordinary vertical wheel: the angle delta is 0 across and -120
                // down. The horizontal bar has to move all the same, since many mice have no
                // sideways wheel.
                QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(scroll->viewport(), &wheel);
                EXPECT_GT(bar->value(), 0);
            }
        }
    }
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ChatAccessory, TablesAreEditedInPlaceAndInsertedAsBlocks)
{
    const QString text = QStringLiteral("x\n\n") + kTable + QStringLiteral("\n\ny");
    // Puts the same text and caret back on each call, so a second editor starts from a known
    // state. The table begins at 3, so the caret at 6 is inside it. Returns null if the chip or
    // its label is not as expected.
    const auto openEditor = [&]() -> facetkit::TableEditorScreen * {
        setValue(text, TextSelection::collapsed(6));
        field->setFocus();
        if (!waitUntil([&] { return kind() == AccessoryKind::editTableChip && row(); }))
            return nullptr;
        auto *chip = row()->findChild<QAbstractButton *>(QStringLiteral("editTableChip"));
        if (!chip || chip->text() != QStringLiteral("Edit table"))
            return nullptr;
        click(chip);
        return inTop<facetkit::TableEditorScreen>(QString());
    };
    const auto textBecomes = [&](const QString &expected) {
        return waitUntil([&] { return value().text == expected; });
    };

    facetkit::TableEditorScreen *editor = openEditor();
    ASSERT_TRUE(editor);
    // Rows count from the header, and the delimiter line is not one of them: row 1, column 0 is
    // the cell holding "1".
    editor->cellField(1, 0)->setText(QStringLiteral("9"));
    editor->submit();
    const QString edited = QStringLiteral("| a | b |\n| --- | --- |\n| 9 | 2 |");
    EXPECT_TRUE(textBecomes(QStringLiteral("x\n\n") + edited + QStringLiteral("\n\ny"))) << value().text.toStdString();
    EXPECT_EQ(value().selection.extent, int(3 + edited.size()));
    EXPECT_TRUE(value().selection.isCollapsed());
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    // Text changed under the table while the editor is open: the result goes.
    editor = openEditor();
    ASSERT_TRUE(editor);
    // Goes straight to the controller while the editor covers the chat. The prefix is 7 characters
    // long, so the range the editor was opened with no longer covers the table.
    chrome->composer()->composer()->controller()->setValue({QStringLiteral("pasted ") + text, TextSelection::collapsed(0)});
    editor->submit();
    ASSERT_TRUE(waitUntil([&] { return top() == page; }));
    // Proving that nothing is written needs time to pass: a late write-back would arrive after the
    // editor has closed, so events run for a while before the text is compared.
    testing_support::pumpEvents(100);
    EXPECT_EQ(value().text.toStdString(), QString(QStringLiteral("pasted ") + text).toStdString());

    // A new table from the wizard goes in as a block; a cancel inserts nothing.
    setValue(QStringLiteral("before"), TextSelection::collapsed(6));
    // The call finishes only when the editor closes, so it is spawned to run alongside the test,
    // which has to fill in or dismiss that same editor.
    platform::spawn(accessory()->insertTableViaWizard(), QStringLiteral("test"));
    editor = inTop<facetkit::TableEditorScreen>(QString());
    ASSERT_TRUE(editor);
    top()->pop();
    ASSERT_TRUE(waitUntil([&] { return top() == page; }));
    testing_support::pumpEvents(100);
    EXPECT_EQ(value().text.toStdString(), QString(QStringLiteral("before")).toStdString());
    platform::spawn(accessory()->insertTableViaWizard(), QStringLiteral("test"));
    editor = inTop<facetkit::TableEditorScreen>(QString());
    ASSERT_TRUE(editor);
    editor->cellField(0, 0)->setText(QStringLiteral("h"));
    editor->submit();
    // The caret stood at the end of "before", and a blank line is put in between so that the table
    // starts a block of its own instead of continuing the paragraph.
    EXPECT_TRUE(waitUntil([&] { return value().text.startsWith(QStringLiteral("before\n\n| h |")); }))
        << value().text.toStdString();
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));
}

// Whatever closes the emoji picker (Escape, its close button, a pick that
// first lets its search field go) or the attach menu, typing goes on in the
// composer.
TEST_F(ChatAccessory, TheComposerHasTheFocusAgainWhenAPickerOrMenuCloses)
{
    auto *composer = chrome->composer()->composer();
    // Waits until the picker has loaded and its search field holds the focus, so that closing it
    // really has a focus to hand back. Closing earlier could pass simply because the composer had
    // not lost it yet.
    const auto openPicker = [&]() -> facetkit::EmojiPickerScreen * {
        field->setFocus();
        if (!waitUntil([&] { return field->hasFocus(); }))
            return nullptr;
        click(composer->emojiButton());
        auto *picker = inTop<facetkit::EmojiPickerScreen>(QString());
        if (picker)
            waitUntil([&] { return picker->searchEdit()->hasFocus() && picker->isLoaded(); });
        return picker;
    };
    const auto backInTheComposer = [&] {
        return waitUntil([&] { return top() == page && field->hasFocus(); });
    };

    facetkit::EmojiPickerScreen *picker = openPicker();
    ASSERT_TRUE(picker);
    QTest::keyClick(picker->searchEdit(), Qt::Key_Escape);
    EXPECT_TRUE(backInTheComposer()) << "after Escape";

    picker = openPicker();
    ASSERT_TRUE(picker);
    click(picker->closeButton());
    EXPECT_TRUE(backInTheComposer()) << "after the close button";

    picker = openPicker();
    ASSERT_TRUE(picker);
    // With the search field cleared first, no widget in the picker has the focus when it closes,
    // so the return to the composer cannot depend on the picker still holding it.
    picker->searchEdit()->clearFocus();
    picker->closeWith(QStringLiteral("x"));
    EXPECT_TRUE(backInTheComposer()) << "after a pick";

    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    click(composer->attachButton());
    ASSERT_TRUE(waitUntil([&] { return top() != page; }));
    // The menu need not have a focused widget, and then the key goes to the window.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    EXPECT_TRUE(backInTheComposer()) << "after the attach menu";
}

TEST_F(ChatAccessory, APickedEmojiIsOneUndoStep)
{
    // The backward selection covers "b c", so text is removed and inserted in a single setValue.
    // One undo must bring back both; stopping halfway, at "ad", would mean two steps.
    setValue(QStringLiteral("ab cd"), TextSelection::range(4, 1));
    chrome->composer()->composer()->controller()->setValue(insertEmoji(value(), QStringLiteral("😀")));
    EXPECT_EQ(value().text.toStdString(), QString(QStringLiteral("a😀d")).toStdString());
    field->undo();
    EXPECT_EQ(value().text.toStdString(), QString(QStringLiteral("ab cd")).toStdString());
}

TEST_F(ChatAccessory, TheLinkSheetOutlivesTheToolbarItDropped)
{
    setValue(QStringLiteral("see docs"), TextSelection::range(4, 8));
    auto *format = qobject_cast<facetkit::ComposerFormatToolbar *>(row());
    ASSERT_TRUE(format);
    // A guarded pointer turns null when the toolbar is destroyed, which is what the test waits for
    // further down.
    const QPointer<QWidget> toolbar(format);
    click(format->chip(facetkit::ComposerFormatToolbar::Chip::link));
    QLineEdit *url = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<QLineEdit *> fields = top()->findChildren<QLineEdit *>();
        // Looked up again on each poll because the sheet's fields may not exist yet; the last line
        // edit is taken as the one for the address.
        url = fields.isEmpty() ? nullptr : fields.last();
        return top() != page && url && url->isVisible();
    }));
    // The sheet took the focus: the row, toolbar and all, is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return !toolbar; }));
    url->setText(QStringLiteral("https://example.org"));
    url->setFocus();
    QTest::keyClick(url, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return value().text == QStringLiteral("see [docs](https://example.org)"); }))
        << value().text.toStdString();
}

TEST_F(ChatAccessory, OnlyAConversionAsksForTheKeyboardOffer)
{
    // The layout memory is shared by the whole process, so it is cleared before the test and again
    // at the end, keeping results independent of the order in which tests run.
    keyshift::resetSelectionLayoutMemory();
    int offers = 0;
    // A second accessory on the same composer, with a host that counts offers. The counter is
    // declared first and so outlives the accessory whose callback refers to it.
    ComposerAccessoryHost host;
    host.context = chat;
    host.composer = chrome->composer();
    host.offerAfterConversion = [&] { ++offers; };
    ComposerAccessory own(host);
    // Digits have nothing to convert, so the call must not lead to an offer.
    setValue(QStringLiteral("ok 12345"), TextSelection::range(3, 8));
    own.convertLayout();
    EXPECT_EQ(offers, 0);
    // "ghbdtn" is what the keys for "привет" give on a Latin layout, one letter for each key. The
    // selection from 3 to 9 converts those six letters and leaves "ok " alone, and the offer is
    // made once.
    setValue(QStringLiteral("ok ghbdtn"), TextSelection::range(3, 9));
    own.convertLayout();
    EXPECT_EQ(value().text.toStdString(), QString(QStringLiteral("ok привет")).toStdString());
    EXPECT_EQ(offers, 1);
    testing_support::pumpEvents(10);
    keyshift::resetSelectionLayoutMemory();
}

} // namespace
