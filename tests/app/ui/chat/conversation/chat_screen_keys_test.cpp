#include "app/ui/chat/conversation/chat_screen_keys.h"

#include "app/ui/chat/escape_root_window.h"
#include "app/ui/shared/root_pages.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "test_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using corvane::ChatBackAction;
using corvane::ChatKeyAction;
using corvane::ChatKeyState;
using platform::ui::KeyEvent;
using platform::ui::KeyPhase;
using testing_support::waitUntil;

namespace {

KeyEvent key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, KeyPhase phase = KeyPhase::down)
{
    return KeyEvent{phase, k, mods, QString(), nullptr};
}

TEST(ChatKeys, Table)
{
    const ChatKeyState idle;
    ChatKeyState searching;
    searching.searching = true;
    ChatKeyState selecting;
    selecting.selecting = true;
    ChatKeyState editing;
    editing.editing = true;
    ChatKeyState editingWithToolbar = editing;
    editingWithToolbar.spellToolbarAtCaret = true;
    ChatKeyState searchingWhileEditing = editing;
    searchingWhileEditing.searching = true;
    // The caret of the hidden composer still sits in a misspelled word.
    ChatKeyState searchingOverMisspelling = searchingWhileEditing;
    searchingOverMisspelling.spellToolbarAtCaret = true;
    ChatKeyState selectingOverMisspelling = selecting;
    selectingOverMisspelling.spellToolbarAtCaret = true;
    ChatKeyState covered = searching;
    covered.onTop = false;
    ChatKeyState inactive = editing;
    inactive.active = false;
    ChatKeyState unmounted = editing;
    unmounted.mounted = false;

    struct Case {
        const char *name;
        KeyEvent event;
        ChatKeyState state;
        ChatKeyAction expected;
    };
    const Case cases[] = {
        {"Ctrl+F opens the search", key(Qt::Key_F, Qt::ControlModifier), idle, ChatKeyAction::openSearch},
        {"Ctrl+F on the keypad flag still counts", key(Qt::Key_F, Qt::ControlModifier | Qt::KeypadModifier), idle,
         ChatKeyAction::openSearch},
        {"Ctrl+F while searching selects the query", key(Qt::Key_F, Qt::ControlModifier), searching,
         ChatKeyAction::selectSearchText},
        {"Ctrl+Shift+F does nothing", key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier), idle,
         ChatKeyAction::none},
        {"Ctrl+Alt+F does nothing", key(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier), idle,
         ChatKeyAction::none},
        {"Ctrl+Meta+F does nothing", key(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier), idle,
         ChatKeyAction::none},
        {"F alone does nothing", key(Qt::Key_F), idle, ChatKeyAction::none},
        {"a repeat does nothing", key(Qt::Key_F, Qt::ControlModifier, KeyPhase::repeat), idle, ChatKeyAction::none},
        {"a release does nothing", key(Qt::Key_F, Qt::ControlModifier, KeyPhase::up), idle, ChatKeyAction::none},
        {"nothing while a sheet covers the chat", key(Qt::Key_F, Qt::ControlModifier), covered,
         ChatKeyAction::none},
        {"Escape under a sheet is the sheet's", key(Qt::Key_Escape), covered, ChatKeyAction::none},
        {"nothing while inactive", key(Qt::Key_Escape), inactive, ChatKeyAction::none},
        {"nothing once unmounted", key(Qt::Key_Escape), unmounted, ChatKeyAction::none},
        {"Escape with nothing of the chat's own is the root's", key(Qt::Key_Escape), idle, ChatKeyAction::none},
        {"Escape ends a selection", key(Qt::Key_Escape), selecting, ChatKeyAction::exitSelection},
        {"Escape closes the search", key(Qt::Key_Escape), searching, ChatKeyAction::closeSearch},
        {"Escape closes the search before cancelling an edit", key(Qt::Key_Escape), searchingWhileEditing,
         ChatKeyAction::closeSearch},
        {"Escape closes the search over a hidden misspelling", key(Qt::Key_Escape), searchingOverMisspelling,
         ChatKeyAction::closeSearch},
        {"Escape ends a selection over a hidden misspelling", key(Qt::Key_Escape), selectingOverMisspelling,
         ChatKeyAction::exitSelection},
        {"Escape cancels an edit", key(Qt::Key_Escape), editing, ChatKeyAction::cancelEdit},
        {"Escape dismisses the spelling toolbar before the edit", key(Qt::Key_Escape), editingWithToolbar,
         ChatKeyAction::dismissSpellToolbar},
        {"any other key is not the chat's", key(Qt::Key_A, Qt::ControlModifier), editing, ChatKeyAction::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(corvane::chatKeyAction(c.event, c.state), c.expected);
    }

    EXPECT_EQ(corvane::chatBackAction(true, true), ChatBackAction::exitSelection);
    EXPECT_EQ(corvane::chatBackAction(false, true), ChatBackAction::closeSearch);
    EXPECT_EQ(corvane::chatBackAction(false, false), ChatBackAction::pop);
}

using RootLike = chats_test::EscapeRootWindow;

// A page on a root navigator holding a field, as a pushed chat is, and a
// chat-like key handler over its modes.
class ChatEscapeOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::Navigator::setAnimationsEnabled(false);
        window = std::make_unique<RootLike>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new platform::ui::Navigator;
        window->navigator = navigator;
        layout->addWidget(navigator);
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, new QWidget));
        auto *content = new QWidget;
        auto *contentLayout = new QVBoxLayout(content);
        field = new QLineEdit;
        contentLayout->addWidget(field);
        page = new platform::ui::Route(platform::ui::RouteKind::page, content);
        navigator->pushRoute(page);
        corvane::installChatBackGuard(page, {[this] { return selecting; }, [this] { return searching; },
                                             [this] { selecting = false; }, [this] { searching = false; }});
        handler = platform::ui::KeyHandlerRegistration([this](const KeyEvent &event) {
            ChatKeyState state;
            state.onTop = corvane::chatIsOnTop(field);
            state.editing = editing;
            state.selecting = selecting;
            state.searching = searching;
            switch (corvane::chatKeyAction(event, state)) {
            case ChatKeyAction::cancelEdit:
                editing = false;
                return true;
            case ChatKeyAction::exitSelection:
                selecting = false;
                return true;
            case ChatKeyAction::closeSearch:
                searching = false;
                return true;
            default:
                return false;
            }
        });
        window->resize(500, 400);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    }
    void TearDown() override
    {
        handler.reset();
        window.reset();
        platform::ui::Navigator::setAnimationsEnabled(true);
    }
    void escape() { QTest::keyClick(field, Qt::Key_Escape); }

    std::unique_ptr<RootLike> window;
    platform::ui::Navigator *navigator = nullptr;
    platform::ui::Route *page = nullptr;
    QLineEdit *field = nullptr;
    platform::ui::KeyHandlerRegistration handler;
    bool editing = false;
    bool selecting = false;
    bool searching = false;
};

TEST_F(ChatEscapeOrder, EachEscapeEndsOneModeAndOnlyTheLastPopsThePage)
{
    editing = true;
    searching = true;
    escape();
    EXPECT_FALSE(searching);
    EXPECT_TRUE(editing);
    EXPECT_EQ(navigator->currentRoute(), page);

    escape();
    EXPECT_FALSE(editing);
    EXPECT_EQ(navigator->currentRoute(), page);

    // Nothing of the chat's own is left: the root's chain pops the page.
    escape();
    EXPECT_TRUE(waitUntil([&] { return navigator->currentRoute() != page; }));
}

TEST_F(ChatEscapeOrder, TheBackGuardRefusesWhileSelectingOrSearching)
{
    selecting = true;
    EXPECT_FALSE(navigator->maybePop() && navigator->currentRoute() != page);
    EXPECT_FALSE(selecting);
    EXPECT_EQ(navigator->currentRoute(), page);
    searching = true;
    navigator->maybePop();
    EXPECT_FALSE(searching);
    EXPECT_EQ(navigator->currentRoute(), page);
    navigator->maybePop();
    EXPECT_TRUE(waitUntil([&] { return navigator->currentRoute() != page; }));
}

TEST_F(ChatEscapeOrder, ACoveringRouteTakesEscapeFirst)
{
    editing = true;
    auto *sheet = new platform::ui::Route(platform::ui::RouteKind::translucent, new QLineEdit);
    navigator->pushRoute(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->isCurrent(); }));
    EXPECT_FALSE(corvane::chatIsOnTop(field));
    corvane::runEscapeChain(navigator);
    EXPECT_TRUE(waitUntil([&] { return navigator->currentRoute() == page; }));
    EXPECT_TRUE(editing);
    EXPECT_TRUE(corvane::chatIsOnTop(field));
}

} // namespace
