/*
 * Drives a whole chat screen through its chrome with real key presses, clicks and window widths.
 * The fixture puts a chats list under a root window that runs the Escape chain, stores one sent
 * message, and openPeerChat() opens that chat from its row and waits until it has loaded. The
 * tests then follow which layer takes a key, how a pushed chat becomes the embedded pane, what the
 * bubble's copy button records, and what remains after a failed send. Widths matter: at 500 the
 * chat is pushed as its own page, at 1000 it opens embedded beside the list.
 */
#include "app/ui/chat/conversation/chat_screen_chrome.h"

#include "app/facetkit/chat_composer.h"
#include "app/facetkit/message_list_view.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/services/app_flags.h"
#include "app/services/clipboard_scan.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/list/chat_list_test_support.h"
#include "app/ui/chat/escape_root_window.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/list_selection_controller.h"
#include "platform/core/spawn.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

using chats_test::peerAddress;
using corvane::ChatMessage;
using corvane::ChatScreen;
using corvane::ChatScreenChrome;
using corvane::ChatStore;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// A sealer whose every call fails, used to reach the error path of a send.
class FailingSealer final : public corvane::MessageSealer {
public:
    QCoro::Task<QString> seal(QString, QString, corvane::IdentityKeys, std::optional<QString>) override
    {
        throw std::runtime_error("sealing broke");
        // Never reached, but it makes this function a coroutine. The exception is then held in the
        // task and rethrown where the task is awaited; without this line it would escape from the
        // call itself.
        co_return QString();
    }
};

// The chats list under a root that runs the Escape chain, with one sent
// message in a chat with a peer who is not a contact.
class ChatChrome : public chats_test::ScreenFixture {
protected:
    void SetUp() override
    {
        chats_test::ScreenFixture::SetUp();
        // The window made by the base fixture is destroyed before its replacement is built, and
        // navigator is pointed at the new root below.
        window.reset();
        auto root = std::make_unique<chats_test::EscapeRootWindow>();
        navigator = new platform::ui::Navigator(root.get());
        // This has to come before the move, which leaves root empty.
        root->navigator = navigator;
        window = std::move(root);
        corvane::setEscapeStep(corvane::EscapeStep::ListSelection,
                               [] { return corvane::ListSelectionController::dismissActive(); });
        corvane::ClipboardScan::resetState();
        sent = runSync(ChatStore::instance().addOutgoing(QStringLiteral("-----SEALED ARMOR-----"), peerAddress(),
                                                         QStringLiteral("hello there")));
    }
    void TearDown() override
    {
        // The step was registered outside the fixture, so it is cleared here to keep it from
        // carrying over into the next test.
        corvane::setEscapeStep(corvane::EscapeStep::ListSelection, {});
        chats_test::ScreenFixture::TearDown();
    }

    // Shows the chats list at `width` and opens the peer's chat from its row.
    ChatScreen *openPeerChat(int width)
    {
        // The width is set before the list is shown, because it decides whether the row's click
        // pushes a page or fills the pane.
        resizeWindow(width);
        chats = new corvane::ChatListScreen(corvane::ChatListScreenFields{chats_test::ownKeys()});
        showPage(chats);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        // Taken before the click, while the list is still the current page, so tests can later
        // check that navigation came back to it.
        chatsRoute = navigator->currentRoute();
        QWidget *row = chats_test::shownChatRow(chats, peerAddress());
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ChatScreen *chat = nullptr;
        // The bubble and the contacts load after the screen appears. Waiting for both lets a test
        // use bubbleFor() and the add-contact strip straight away.
        waitUntil([&] {
            chat = liveChat();
            return chat && chat->isVisible() && chat->messages() && chat->bubbleFor(sent.id)
                   && chat->contactsLoaded();
        });
        return chat;
    }
    static ChatScreen *liveChat()
    {
        // Returns null while no chat is open, so polling code has to test the pointer before using
        // it.
        const QList<ChatScreen *> live = ChatScreen::liveScreens();
        return live.isEmpty() ? nullptr : live.last();
    }
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the focused widget as they would from a keyboard, and to the active window
        // when nothing has the focus. The unfocused Escape cases below depend on that second
        // route.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    ChatMessage stored() const { return runSync(ChatStore::instance().messages(peerAddress())).value(0); }

    ChatMessage sent;
    corvane::ChatListScreen *chats = nullptr;
    platform::ui::Route *chatsRoute = nullptr;
};

TEST_F(ChatChrome, CtrlFOpensTheSearchThenSelectsItsTextOnlyOnAnUncoveredChat)
{
    ChatScreen *chat = openPeerChat(500);
    ASSERT_TRUE(chat);
    ChatScreenChrome *chrome = ChatScreenChrome::of(chat);
    QLineEdit *search = chrome->frame()->appBar()->searchEdit();
    // A chat with someone who is not a contact offers to add them.
    EXPECT_TRUE(chrome->frame()->appBar()->addContactButton());

    // Ctrl+Shift+F must not count as Ctrl+F.
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(chat->searching());
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(chat->searching());
    EXPECT_FALSE(chrome->composer()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    QTest::keyClicks(search, QStringLiteral("there"));
    EXPECT_EQ(chat->searchText(), QStringLiteral("there"));
    // Moving the cursor into the word leaves nothing selected, so the full selection checked next
    // can only come from the second Ctrl+F.
    search->setCursorPosition(1);
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(search->selectedText(), QStringLiteral("there"));
    EXPECT_TRUE(search->hasFocus());
    press(Qt::Key_Escape);
    ASSERT_FALSE(chat->searching());
    // The Escape was spent on the search; the chat is still the current page.
    EXPECT_EQ(navigator->currentRoute(), platform::ui::Route::of(chat));

    // A sheet over the chat takes the keys: Ctrl+F is not the chat's, and
    // Escape closes the sheet alone.
    chrome->startEditMessage(sent);
    // Started without waiting for its end, as the test itself has to press the Escape that closes
    // the sheet.
    platform::spawn(facetkit::showInfoBottomSheet(chat, QStringLiteral("Close"), QStringLiteral("Over the chat")),
                    QStringLiteral("test sheet"));
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute() != platform::ui::Route::of(chat); }));
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(chat->searching());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute() == platform::ui::Route::of(chat); }));
    // The edit was begun before the sheet opened. Had the same Escape also reached the chat, it
    // would have been cancelled.
    EXPECT_TRUE(chat->editing());
}

// Each case enters one mode, sends one Escape or one back, and expects the mode to be gone with
// the page still open. All cases share one chat screen, so each must leave it with no mode active
// and an empty composer for the next.
TEST_F(ChatChrome, EscapeAndBackEndOneChatModeAtATimeAndOnlyThenLeaveThePage)
{
    enum class Mode { selecting, searching, editing };
    struct Case {
        const char *name;
        Mode mode;
        bool back;    // the page's back rather than Escape
        bool unfocus; // nothing holds the focus (a press on the background)
    };
    const Case cases[] = {
        {"Escape ends a selection", Mode::selecting, false, false},
        {"Escape in the search field closes the search", Mode::searching, false, false},
        {"Escape closes the search with the focus elsewhere", Mode::searching, false, true},
        {"Escape cancels an edit", Mode::editing, false, false},
        {"Escape cancels an edit with the focus elsewhere", Mode::editing, false, true},
        {"back ends a selection", Mode::selecting, true, false},
        {"back closes the search", Mode::searching, true, false},
    };
    ChatScreen *chat = openPeerChat(500);
    ASSERT_TRUE(chat);
    ChatScreenChrome *chrome = ChatScreenChrome::of(chat);
    platform::ui::Route *page = platform::ui::Route::of(chat);

    // A selection elsewhere that the root's chain would end should it also
    // see an Escape the chat took.
    QObject owner;
    corvane::ListSelectionController elsewhere;
    int elsewhereEnded = 0;
    // The callback only counts. A count above 0 means that a key press ended the chat's mode and
    // this selection as well.
    elsewhere.bind(&owner, {}, {}, [&] { ++elsewhereEnded; }, {});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        elsewhereEnded = 0;
        // Made active again for every case, so there is always a second selection that a leaked
        // Escape could end.
        elsewhere.publish(true, false, 1, true);
        switch (c.mode) {
        case Mode::selecting:
            chat->enterSelection(sent.id);
            break;
        case Mode::searching:
            chrome->openSearch();
            break;
        case Mode::editing:
            chrome->startEditMessage(sent);
            // Starting an edit loads the message text into the composer, which gives the later
            // check for an empty composer something to prove.
            ASSERT_EQ(chrome->composer()->text(), sent.text);
            break;
        }
        // With the focus cleared, press() sends the key to the window, so the chat has to receive
        // Escape without help from a focused child.
        if (c.unfocus && QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        if (c.back)
            navigator->maybePop();
        else
            press(Qt::Key_Escape);
        EXPECT_FALSE(chat->selecting());
        EXPECT_FALSE(chat->searching());
        EXPECT_FALSE(chat->editing());
        EXPECT_TRUE(chrome->composer()->text().isEmpty());
        // A press that ended the mode and also popped the page would show the chats route here.
        EXPECT_EQ(navigator->currentRoute(), page);
        EXPECT_EQ(elsewhereEnded, 0);
        // Withdrawn so that the last Escape, after the loop, finds no selection to end and can
        // leave the page.
        elsewhere.publish(false, false, 0, true);
    }

    // With no mode of the chat's own, Escape leaves the page.
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return navigator->currentRoute() == chatsRoute; }));
}

TEST_F(ChatChrome, APressOnTheBackgroundTakesTheFocusFromTheComposer)
{
    ChatScreen *chat = openPeerChat(500);
    ASSERT_TRUE(chat);
    QPlainTextEdit *field = ChatScreenChrome::of(chat)->composer()->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QWidget *viewport = chat->listView()->viewport();
    // Four pixels below the top edge, in the middle: with a single message at the bottom of the
    // list, this point is plain background.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() / 2, 4));
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(ChatChrome, APushedChatMovesIntoThePaneOnceTheWindowWidens)
{
    ChatScreen *pushed = openPeerChat(500);
    ASSERT_TRUE(pushed);
    ASSERT_FALSE(pushed->fields().embedded);
    // Turns null when the pushed screen is deleted, which shows that the page was really destroyed
    // and not merely hidden.
    const QPointer<ChatScreen> gone(pushed);

    resizeWindow(800);
    // Both halves are needed: the old screen must be deleted and the navigator must be back on the
    // chats list before the pane is looked up.
    ASSERT_TRUE(waitUntil([&] { return !gone && navigator->currentRoute() == chatsRoute; }));
    ChatScreen *pane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pane = liveChat();
        return pane && pane->fields().embedded && pane->isVisible();
    }));
    EXPECT_EQ(pane->peer(), peerAddress());
    // One live screen means that the move left no second copy of the same chat.
    EXPECT_EQ(ChatScreen::liveScreens().size(), 1);

    // Later layouts leave the pane and the chats page alone.
    const QPointer<ChatScreen> kept(pane);
    // Both widths are above the 800 that caused the move, so the pane must stay as it is.
    resizeWindow(900);
    resizeWindow(1000);
    // Gives work queued by the two resizes time to run; without it, a late second move could go
    // unseen.
    testing_support::pumpEvents(50);
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_EQ(navigator->currentRoute(), chatsRoute);
    // Still the same object, so the pane was not rebuilt for the new widths.
    EXPECT_TRUE(kept);
    EXPECT_EQ(ChatScreen::liveScreens().size(), 1);
}

TEST_F(ChatChrome, CopyOnTheBubbleHandsTheArmorOutOnceAndToastsOverTheChat)
{
    ChatScreen *chat = openPeerChat(1000);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(chat->fields().embedded);
    corvane::MessageBubble *bubble = chat->bubbleFor(sent.id);
    ASSERT_TRUE(bubble && bubble->handoffBar());
    const QList<QAbstractButton *> buttons = bubble->handoffBar()->findChildren<QAbstractButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    // The first button found in the bar is the one that copies, as the clipboard check shows. A
    // button placed ahead of it would change what this click does.
    buttons.first()->click();

    EXPECT_EQ(QGuiApplication::clipboard()->text(), sent.armored);
    EXPECT_FALSE(corvane::ClipboardScan::shouldProcess(sent.armored));
    // The clipboard is checked right after the click, but the store and the count are polled,
    // since they may be updated later.
    ASSERT_TRUE(waitUntil([&] { return stored().handedOff; }));
    EXPECT_FALSE(stored().delivered);
    ASSERT_TRUE(waitUntil([] { return corvane::AppFlags::handoffManualCount() == 1; }));

    facetkit::AppToast *toast = nullptr;
    // The lookup is repeated on each poll because the toast may not exist yet; the inner
    // assignment keeps the pointer for the geometry checks.
    ASSERT_TRUE(waitUntil([&] { return (toast = window->findChild<facetkit::AppToast *>()) && toast->isVisible(); }));
    const QPoint toastCentre = toast->mapToGlobal(toast->rect().center());
    const QPoint chatCentre = chat->mapToGlobal(chat->rect().center());
    // Only the horizontal centre is compared, with two pixels allowed for rounding. The chat fills
    // just part of the window here, so a toast centred on the window would miss it.
    EXPECT_LE(std::abs(toastCentre.x() - chatCentre.x()), 2);
    // The bar leaves the message once the list reloads.
    EXPECT_TRUE(waitUntil([&] { return chat->bubbleFor(sent.id) && !chat->bubbleFor(sent.id)->handoffBar(); }));
}

TEST_F(ChatChrome, ASealingFailureShowsTheErrorSheetAndKeepsTheText)
{
    ChatScreen *chat = openPeerChat(500);
    ASSERT_TRUE(chat);
    ChatScreenChrome *chrome = ChatScreenChrome::of(chat);
    // The services hold only this object's address, so it must outlive the send. Waiting for the
    // error message below makes sure the send has failed first.
    FailingSealer sealer;
    // Starts from the app's own services and swaps only the sealer, so the rest of the send path
    // is the usual one.
    corvane::SendServices services = corvane::appSendServices();
    services.sealer = &sealer;
    chrome->setSendServices(services);

    QPlainTextEdit *field = chrome->composer()->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("try me"));
    QTest::keyClick(field, Qt::Key_Return);

    QLabel *message = nullptr;
    // The expected text is a fixed prefix followed by the exception's own message, "sealing
    // broke".
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel *label : window->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text() == QStringLiteral("Encryption error: sealing broke"))
                message = label;
        }
        return message != nullptr;
    }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("try me"));
    EXPECT_FALSE(chat->sending());
    // The one message is the one stored in SetUp; the failed send added nothing.
    EXPECT_EQ(runSync(ChatStore::instance().messages(peerAddress())).size(), 1);
}

} // namespace
