/*
 * Runs the chat list screen in a window with a navigator and checks where a chat ends up: in the
 * pane beside the list when the window is wide (1000 here), or as a page pushed on the navigator
 * when it is narrow (500). Tests seed ChatStore, call makeScreen() and then act through the probe,
 * the pending values or the selection controller, which the fixture owns and the screen reaches by
 * pointer. Much of the work is asynchronous, so results are awaited with waitUntil(); where
 * nothing should change, events are pumped for a moment before the check.
 */
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/chat_focus_node.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/chat/list/chat_list_item.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/services/vault_test_support.h"
#include "app/ui/chat/list/chat_list_test_support.h"
#include "platform/core/spawn.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>

using corvane::ChatListScreen;
using corvane::ChatScreen;
using testing_support::runSync;
using testing_support::waitUntil;

namespace corvane {

// The screen's state and private steps, for the tests.
struct ChatListScreenProbe {
    // Stays set while a narrow window hides the pane, so it tells which chat the pane holds, not
    // whether it can be seen.
    static std::optional<QString> panePeer(const ChatListScreen &s) { return s.m_panePeer; }
    // Peer of the chat opened as a page of its own; empty again once that page is closed or its
    // chat has moved to the pane.
    static std::optional<QString> pushedPeer(const ChatListScreen &s) { return s.m_pushedPeer; }
    // Goes up when a chat is opened in the pane with a text. Opening without a text, or as a page,
    // leaves it alone, which lets tests tell a refilled pane from a merely focused one.
    static int generation(const ChatListScreen &s) { return s.m_paneGeneration; }
    // Null while the pane holds no chat, so tests can poll it until one appears.
    static ChatScreen *paneChat(const ChatListScreen &s) { return qobject_cast<ChatScreen *>(s.m_paneChat); }
    static bool showsHint(const ChatListScreen &s) { return s.m_detail->currentWidget() == s.m_detailDrop; }
    // The list is an optional that stays empty until a load has succeeded, so a loaded empty list
    // still differs from one not loaded yet.
    static bool loaded(const ChatListScreen &s) { return s.m_chats.has_value(); }
    static bool selecting(const ChatListScreen &s) { return s.m_selectionState.active(); }
    static QStringList selected(const ChatListScreen &s) { return s.m_selectionState.ids(); }
    static QStringList deletable(const ChatListScreen &s) { return s.deletablePeers(); }
    static QStringList rowPeers(const ChatListScreen &s)
    {
        QStringList peers;
        for (const ChatListItem *row : s.m_rows)
            peers.append(row->options().summary.peer);
        return peers;
    }
    static void openChat(ChatListScreen &s, const QString &peer, std::optional<QString> text = std::nullopt)
    {
        // Opening is a coroutine. spawn() starts it and does not hand back its end, so a caller
        // has to wait for the effect it expects.
        platform::spawn(s.openChat(peer, std::move(text)), QStringLiteral("[Test] open"));
    }
    static void enterSelection(ChatListScreen &s, const QString &peer) { s.enterSelection(peer); }
    static void toggleSelection(ChatListScreen &s, const QString &peer) { s.toggleSelection(peer); }
    static void reload(ChatListScreen &s) { s.reload(); }
    static int unreadOf(const ChatListScreen &s, const QString &peer)
    {
        for (const ChatListItem *row : s.m_rows) {
            if (row->options().summary.peer == peer)
                return row->options().summary.unreadCount;
        }
        // No row for this peer. Being different from 0, it keeps a wait for "all read" from
        // passing just because the row is gone.
        return -1;
    }
};

} // namespace corvane

using corvane::ChatListScreenProbe;

namespace {

// The composer field of a chat opened from the list.
QPlainTextEdit *composerOf(const ChatScreen *chat)
{
    // Gives null for a chat without chrome, which lets paneComposer() serve as a condition to wait
    // on.
    corvane::ChatScreenChrome *chrome = corvane::ChatScreenChrome::of(chat);
    return chrome ? chrome->composer()->composer()->field() : nullptr;
}

const QString kAnn = QStringLiteral("cv1annaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kBob = QStringLiteral("cv1bobbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

class ChatListScreenTest : public chats_test::ScreenFixture {
protected:
    // The user's own address is also the peer of the notes chat, so tests look for it in the rows.
    QString own = chats_test::ownKeys().address();
    // The screen gets the addresses of these members through its fields. Setting a pending value
    // is how a test plays a request from outside, and the selection controller is read back to see
    // what the screen published.
    corvane::PendingText pendingOpen;
    corvane::PendingText pendingShare;
    corvane::PendingText pendingPaste;
    platform::Observable<bool> active{true};
    corvane::ListSelectionController selection;
    ChatListScreen *screen = nullptr;

    void addChat(const QString &peer, const QString &text)
    {
        // Storing is asynchronous; runSync() returns when it is done, so the order of addChat()
        // calls is also the order of the messages in time.
        runSync(corvane::ChatStore::instance().addOutgoing(QStringLiteral("armor"), peer, text));
    }

    void makeScreen(int width = 1000)
    {
        // The width is set before the screen is built, so its first layout is already the wide or
        // the narrow one.
        resizeWindow(width);
        corvane::ChatListScreenFields fields{chats_test::ownKeys()};
        fields.active = &active;
        fields.pendingOpen = &pendingOpen;
        fields.pendingShare = &pendingShare;
        fields.pendingPaste = &pendingPaste;
        fields.selection = &selection;
        screen = new ChatListScreen(fields);
        showPage(screen);
        // A widget has the keyboard focus only in an active window; without this the hasFocus()
        // checks could not pass.
        window->activateWindow();
        // Until the first load ends there are no rows to compare. ASSERT_TRUE leaves only this
        // helper on failure, and it needs the void return type.
        ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::loaded(*screen); }));
    }

    QPlainTextEdit *paneComposer() const
    {
        ChatScreen *chat = ChatListScreenProbe::paneChat(*screen);
        return chat ? composerOf(chat) : nullptr;
    }
    ChatScreen *pushedChat() const
    {
        // The list is the first route, so a chat page can exist only from the second on. If the
        // top page is something else, such as the recipient picker, findChild() gives null.
        if (navigator->routes().size() < 2)
            return nullptr;
        return navigator->routes().last()->findChild<ChatScreen *>();
    }
    corvane::ChatSearchScreen *openPicker() const
    {
        corvane::ChatSearchScreen *found = nullptr;
        waitUntil([&] {
            for (corvane::ChatSearchScreen *s : window->findChildren<corvane::ChatSearchScreen *>()) {
                // A picker closed earlier may still be a child of the window, so only one on the
                // active route counts. It must also be loaded, since the callers send it keys at
                // once and those need rows to act on.
                if (platform::ui::Route::of(s) && platform::ui::Route::of(s)->isActive() && s->isLoaded())
                    found = s;
            }
            return found != nullptr;
        });
        // Null when the wait ran out; callers assert on it, so the result of waitUntil() itself is
        // not needed.
        return found;
    }
};

TEST_F(ChatListScreenTest, ListsNotesFirstThenNewestAndOpensInThePane)
{
    addChat(kAnn, QStringLiteral("older"));
    addChat(kBob, QStringLiteral("newer"));
    makeScreen(1000);
    // No message was added for the notes chat, yet its row exists and comes first. Bob was written
    // to after Ann, so he stands above her.
    EXPECT_EQ(ChatListScreenProbe::rowPeers(*screen), (QStringList{own, kBob, kAnn}));
    EXPECT_TRUE(ChatListScreenProbe::showsHint(*screen));
    // The empty pane's hint is the neutral pill every other hint uses.
    auto *hint = screen->findChild<corvane::ChatEmptyHint *>(QStringLiteral("selectChatHint"));
    ASSERT_TRUE(hint);
    auto *pill = qobject_cast<corvane::ChatPill *>(hint->content());
    ASSERT_TRUE(pill);
    EXPECT_FALSE(pill->accent());
    EXPECT_EQ(pill->fillColor(), corvane::chatPillBackground(platform::ui::Theme::instance().brightness()));
    EXPECT_TRUE(pill->isVisible());
    // With CORVANE_SHOTS set, the empty pane in both brightnesses for a look.
    if (const QString shots = qEnvironmentVariable("CORVANE_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        for (const auto brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
            platform::ui::Theme::instance().setBrightness(brightness);
            testing_support::pumpEvents(20);
            window->grab().save(QDir(shots).filePath(
                brightness == platform::ui::Brightness::light ? QStringLiteral("pane_hint_light.png")
                                                              : QStringLiteral("pane_hint_dark.png")));
        }
        platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
    }

    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return paneComposer() != nullptr; }));
    ChatScreen *first = ChatListScreenProbe::paneChat(*screen);
    EXPECT_EQ(first->objectName(), QStringLiteral("chat-") + kAnn + QStringLiteral("-0"));
    // The list is still the only route: a chat in the pane pushes no page.
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_TRUE(first->fields().embedded);

    // The same chat again: the same conversation, only the focus moves.
    composerOf(first)->clearFocus();
    ChatListScreenProbe::openChat(*screen, kAnn);
    // The focus was taken away just before, so this passes only if the second opening gives it
    // back.
    ASSERT_TRUE(waitUntil([&] { return composerOf(first)->hasFocus(); }));
    EXPECT_EQ(ChatListScreenProbe::paneChat(*screen), first);

    // A text makes a fresh conversation holding it.
    ChatListScreenProbe::openChat(*screen, kAnn, QStringLiteral("hello"));
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::paneChat(*screen) != first; }));
    // The two openings without a text left the count at 0; the one with "hello" is the first to
    // raise it.
    EXPECT_EQ(ChatListScreenProbe::generation(*screen), 1);
    EXPECT_EQ(paneComposer()->toPlainText(), QStringLiteral("hello"));
}

TEST_F(ChatListScreenTest, OpeningDecidesByLayoutPeerAndText)
{
    addChat(kAnn, QStringLiteral("a"));
    addChat(kBob, QStringLiteral("b"));
    // All eight combinations of layout, peer and text. The chat is kept in just two of them, same
    // peer without a text, once wide and once narrow; another peer or a text always brings a new
    // one.
    const struct {
        bool wide;
        bool samePeer;
        bool text;
        bool keepsChat; // the chat already shown stays, only the focus moves
    } cases[] = {
        {true, true, false, true},    {true, true, true, false},   {true, false, false, false},
        {true, false, true, false},   {false, true, false, true},  {false, true, true, false},
        {false, false, false, false}, {false, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << ", same peer " << c.samePeer << ", text " << c.text);
        makeScreen(c.wide ? 1000 : 500);
        // Looks in the place the layout uses, so the checks below can be the same for the pane and
        // for pages.
        const auto shown = [&]() -> ChatScreen * { return c.wide ? ChatListScreenProbe::paneChat(*screen) : pushedChat(); };
        ChatListScreenProbe::openChat(*screen, kAnn);
        ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }));
        // Replacing the chat may delete it. The QPointer then turns null instead of dangling, and
        // the comparisons with it below still hold.
        QPointer<ChatScreen> before = shown();

        const QString peer = c.samePeer ? kAnn : kBob;
        ChatListScreenProbe::openChat(*screen, peer, c.text ? std::optional<QString>(QStringLiteral("t")) : std::nullopt);
        // When the chat is to be kept, this is true at once, because Ann is already shown. The
        // events pumped next give a wrong replacement the time to happen before the check.
        ASSERT_TRUE(waitUntil([&] { return shown() && shown()->fields().peer == peer && (c.keepsChat || shown() != before); }));
        testing_support::pumpEvents(20);
        EXPECT_EQ(shown() == before.data(), c.keepsChat);
        EXPECT_EQ(composerOf(shown())->toPlainText(), c.text ? QStringLiteral("t") : QString());
        // Narrow, the new page takes the place of the old one: the list and one chat, never three
        // routes.
        EXPECT_EQ(navigator->routes().size(), c.wide ? 1 : 2);
        // Both conditions are needed: a text opened in a narrow window makes a new page but does
        // not touch the pane's count.
        EXPECT_EQ(ChatListScreenProbe::generation(*screen), c.wide && c.text ? 1 : 0);
        if (c.wide) {
            EXPECT_TRUE(waitUntil([&] { return composerOf(shown())->hasFocus(); }));
        } else {
            EXPECT_EQ(ChatListScreenProbe::pushedPeer(*screen), peer);
        }

        // A fresh window for the next case.
        window = std::make_unique<QWidget>();
        // The old navigator belonged to the window just replaced, so the pointer has to be renewed
        // before makeScreen() shows the next screen in it.
        navigator = new platform::ui::Navigator(window.get());
        // Clears deletions still queued by the finished case, so that its widgets do not live on
        // into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ChatListScreenTest, SinglePaneOpensPagesReplacesThemAndForgetsTheClosedOne)
{
    addChat(kAnn, QStringLiteral("a"));
    addChat(kBob, QStringLiteral("b"));
    makeScreen(500);

    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return pushedChat() != nullptr; }));
    platform::ui::Route *annPage = navigator->routes().last();
    EXPECT_EQ(ChatListScreenProbe::pushedPeer(*screen), kAnn);
    // A page is not embedded, while the same chat in the pane is; the flag is how the chat learns
    // where it stands.
    EXPECT_FALSE(pushedChat()->fields().embedded);

    ChatListScreenProbe::openChat(*screen, kAnn); // already on top: nothing
    // Nothing is expected to happen, so there is no condition to wait for; a short run of events
    // would let a wrongly pushed page appear.
    testing_support::pumpEvents(20);
    EXPECT_EQ(navigator->routes().last(), annPage);

    ChatListScreenProbe::openChat(*screen, kAnn, QStringLiteral("text"));
    // Both halves matter: a new route on top shows that the text made a fresh page, and the count
    // of 2 that Ann's first page was replaced, not covered.
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2 && navigator->routes().last() != annPage; }));
    EXPECT_EQ(composerOf(pushedChat())->toPlainText(), QStringLiteral("text"));

    ChatListScreenProbe::openChat(*screen, kBob);
    ASSERT_TRUE(waitUntil([&] { return pushedChat() && pushedChat()->fields().peer == kBob; }));
    EXPECT_EQ(navigator->routes().size(), 2);
    // The replaced pages' endings leave the newer page's peer alone.
    testing_support::pumpEvents(20);
    EXPECT_EQ(ChatListScreenProbe::pushedPeer(*screen), kBob);

    navigator->pop();
    // Closing the page must clear its peer, or a later opening of the same chat would be taken for
    // one already on top.
    ASSERT_TRUE(waitUntil([&] { return !ChatListScreenProbe::pushedPeer(*screen); }));
}

TEST_F(ChatListScreenTest, WideningHandsThePushedChatToThePane)
{
    addChat(kAnn, QStringLiteral("a"));
    makeScreen(500);
    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return pushedChat() != nullptr; }));

    resizeWindow(1000);
    // The chat changes owner in steps: the pane takes the peer, and the page goes, leaving the
    // list as the only route. Each is awaited by itself, since the page may still be there when
    // the pane is already filled.
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::panePeer(*screen) == kAnn; }));
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    EXPECT_FALSE(ChatListScreenProbe::pushedPeer(*screen));
    EXPECT_NE(paneComposer(), nullptr);
}

TEST_F(ChatListScreenTest, ThePaneChatHiddenByANarrowWindowNeitherReadsNorTakesRequests)
{
    addChat(kAnn, QStringLiteral("a"));
    makeScreen(1000);
    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return paneComposer() != nullptr; }));
    ChatScreen *pane = ChatListScreenProbe::paneChat(*screen);

    resizeWindow(500);
    // Narrowing keeps the chat in the pane and only hides it, so the object in "pane" stays valid
    // for the whole test.
    ASSERT_EQ(ChatListScreenProbe::panePeer(*screen), kAnn);
    EXPECT_FALSE(pane->isActive());
    // The message comes from Ann to the own address while her chat is hidden, so it has to count
    // as unread. The id it is stored under is needed for the highlight request below.
    const corvane::ChatIntakeResult arrived = runSync(corvane::ChatStore::instance().addIncoming(
        QStringLiteral("armor-in"), std::nullopt, own, kAnn, kAnn, QDateTime::currentDateTime(), QStringLiteral("hi")));
    const corvane::HighlightRequest request{arrived.messageId, kAnn};
    corvane::ChatHighlight::pending().set(request);
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::unreadOf(*screen, kAnn) == 1; }));
    // The count of 1 may be seen before a wrong reader gets to act. After some more events it must
    // still be 1 and the request still pending.
    testing_support::pumpEvents(50);
    EXPECT_EQ(ChatListScreenProbe::unreadOf(*screen, kAnn), 1);
    EXPECT_EQ(corvane::ChatHighlight::pending().value(), request);

    // Shown again, the pane chat reads and takes the request.
    resizeWindow(1000);
    EXPECT_TRUE(pane->isActive());
    EXPECT_TRUE(waitUntil([&] { return ChatListScreenProbe::unreadOf(*screen, kAnn) == 0; }));
    // An empty value means that the request was taken. It is checked once the unread count has
    // reached 0, when the pane chat is known to be at work again.
    EXPECT_EQ(corvane::ChatHighlight::pending().value(), std::nullopt);

    // A request made while narrow waits for the page opened for the peer.
    resizeWindow(500);
    corvane::ChatHighlight::pending().set(request);
    testing_support::pumpEvents(20);
    EXPECT_EQ(corvane::ChatHighlight::pending().value(), request);
    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return pushedChat() != nullptr; }));
    EXPECT_EQ(corvane::ChatHighlight::pending().value(), std::nullopt);
    // The page for Ann took the request, but the hidden pane still holds its own chat for the same
    // peer, untouched.
    EXPECT_EQ(ChatListScreenProbe::paneChat(*screen), pane);
}

TEST_F(ChatListScreenTest, PasteGoesToThePaneChatShareAndNarrowWindowsAskForARecipient)
{
    addChat(kAnn, QStringLiteral("a"));
    makeScreen(1000);
    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return paneComposer() != nullptr; }));

    pendingPaste.set(QStringLiteral("pasted"));
    // The paste goes to Ann, whose chat is in the pane, as an opening with a text; that is why the
    // count rises to 1.
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::generation(*screen) == 1; }));
    EXPECT_EQ(paneComposer()->toPlainText(), QStringLiteral("pasted"));
    EXPECT_EQ(pendingPaste.value(), std::nullopt);

    // Unlike a paste, a shared text asks for a recipient even though a chat is open in the pane.
    pendingShare.set(QStringLiteral("shared"));
    corvane::ChatSearchScreen *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->searchEdit(), Qt::Key_Down);
    QTest::keyClick(picker->searchEdit(), Qt::Key_Return); // the second row: Ann
    // Ann is chosen again, so the peer alone would not show that anything happened; the count
    // going from 1 to 2 does.
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::generation(*screen) == 2; }));
    EXPECT_EQ(paneComposer()->toPlainText(), QStringLiteral("shared"));

    // Narrowed with a chat in the pane: no page is open, so a paste asks.
    resizeWindow(500);
    pendingPaste.set(QStringLiteral("again"));
    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker->searchEdit(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    // Escape drops the text: the count stays at 2 and no page is opened, though the pane still
    // holds Ann's chat.
    EXPECT_EQ(ChatListScreenProbe::generation(*screen), 2);
    EXPECT_FALSE(ChatListScreenProbe::pushedPeer(*screen));
}

TEST_F(ChatListScreenTest, SelectionPublishesItsStateAndSelectAllKeepsTheMode)
{
    makeScreen(1000);
    // Only the notes chat: nothing to select.
    EXPECT_FALSE(selection.hasItems());
    // onToggleAll() returns the action that the screen put into the controller, and the second
    // pair of parentheses runs it. With nothing to select it must not start the selection mode.
    selection.onToggleAll()();
    EXPECT_FALSE(selection.active());

    addChat(kAnn, QStringLiteral("a"));
    addChat(kBob, QStringLiteral("b"));
    // Nothing asks for a reload here: the screen follows changes in the store by itself. The three
    // rows are the notes, Ann and Bob.
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::rowPeers(*screen).size() == 3; }));
    EXPECT_TRUE(selection.hasItems());

    ChatListScreenProbe::enterSelection(*screen, kAnn);
    EXPECT_TRUE(selection.active());
    EXPECT_EQ(selection.count(), 1);
    EXPECT_FALSE(selection.allSelected());
    EXPECT_EQ(ChatListScreenProbe::rowPeers(*screen), (QStringList{kBob, kAnn})); // notes hidden

    selection.onToggleAll()();
    EXPECT_TRUE(selection.allSelected());
    EXPECT_EQ(selection.count(), 2);
    // With 2 of 2 selected, the same action clears them all but keeps the mode on, so the count is
    // 0 and selection is still active.
    selection.onToggleAll()();
    EXPECT_TRUE(selection.active());
    EXPECT_EQ(selection.count(), 0);

    ChatListScreenProbe::toggleSelection(*screen, kBob);
    ChatListScreenProbe::toggleSelection(*screen, kAnn);
    EXPECT_EQ(selection.count(), 2);
    // Bob's chat goes elsewhere: the reload drops it from the selection.
    runSync(corvane::ChatStore::instance().deleteChat(kBob));
    ASSERT_TRUE(waitUntil([&] { return selection.count() == 1; }));
    EXPECT_EQ(ChatListScreenProbe::selected(*screen), QStringList{kAnn});

    ChatListScreenProbe::toggleSelection(*screen, kAnn); // the last one: selection ends
    // Taking off the last single chat ends the mode, unlike clearing all at once above, and the
    // notes row comes back to the top.
    EXPECT_FALSE(selection.active());
    EXPECT_EQ(ChatListScreenProbe::rowPeers(*screen).first(), own);
}

TEST_F(ChatListScreenTest, DeletingTheChatInThePaneBringsBackTheHint)
{
    addChat(kAnn, QStringLiteral("a"));
    addChat(kBob, QStringLiteral("b"));
    // Ann is also saved as a contact, so that the last check can show that deleting her chat
    // removes the contact too.
    runSync(corvane::SecureStore::instance().saveContacts({{QStringLiteral("Ann"), kAnn, false}}));
    makeScreen(1000);
    ChatListScreenProbe::openChat(*screen, kAnn);
    ASSERT_TRUE(waitUntil([&] { return paneComposer() != nullptr; }));

    ChatListScreenProbe::enterSelection(*screen, kAnn);
    selection.onDelete()();
    // Deleting first opens a second route to confirm; nothing is deleted until it is accepted.
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    // Return accepts the question. It goes to the widget with the focus, or to the top route when
    // nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : navigator->routes().last(),
                    Qt::Key_Return);
    // The end of the selection marks the end of the deletion, so the hint and the empty pane peer
    // are checked right after it, without a wait. The rows come from a reload and need their own.
    ASSERT_TRUE(waitUntil([&] { return !selection.active(); }));
    EXPECT_TRUE(ChatListScreenProbe::showsHint(*screen));
    EXPECT_FALSE(ChatListScreenProbe::panePeer(*screen));
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::rowPeers(*screen) == QStringList({own, kBob}); }));
    EXPECT_TRUE(runSync(corvane::SecureStore::instance().loadContacts()).isEmpty());
}

TEST_F(ChatListScreenTest, APendingPeerSetTwiceIsOpenedTwice)
{
    addChat(kAnn, QStringLiteral("a"));
    makeScreen(1000);
    pendingOpen.set(kAnn);
    ASSERT_TRUE(waitUntil([&] { return paneComposer() != nullptr; }));
    // The screen empties the value once it has taken the peer, so the same peer can be set again
    // as a new request.
    EXPECT_EQ(pendingOpen.value(), std::nullopt);
    ChatScreen *chat = ChatListScreenProbe::paneChat(*screen);

    paneComposer()->clearFocus();
    pendingOpen.set(kAnn);
    // The chat is the same object as before, so the regained focus is the only sign that the
    // second request was acted on.
    ASSERT_TRUE(waitUntil([&] { return composerOf(chat)->hasFocus(); }));
    EXPECT_EQ(ChatListScreenProbe::paneChat(*screen), chat);
    EXPECT_EQ(ChatListScreenProbe::generation(*screen), 0);
    EXPECT_EQ(pendingOpen.value(), std::nullopt);
}

TEST_F(ChatListScreenTest, OnlyTheNewestLoadIsShownAndAFailedLoadKeepsTheList)
{
    addChat(kAnn, QStringLiteral("a"));
    makeScreen(1000);
    chats_test::FakeChatSource source;
    // While held, loads wait in the source until the test answers them by index, which lets it
    // choose the order in which they end.
    source.held = true;
    ChatListScreenProbe::reload(*screen);
    ChatListScreenProbe::reload(*screen);
    ASSERT_TRUE(waitUntil([&] { return source.waiting.size() == 2; }));
    corvane::ChatListData older;
    older.chats = {chats_test::summary(own), chats_test::summary(kAnn), chats_test::summary(kBob)};
    corvane::ChatListData newer;
    newer.chats = {chats_test::summary(own), chats_test::summary(kBob)};
    // The second load is answered first, with two rows; the first then arrives late with three. If
    // the late one were shown, Ann would be back in the list. Bob was never added to the store, so
    // his row can only come from these answers.
    source.answerLoad(1, newer);
    ASSERT_TRUE(waitUntil([&] { return ChatListScreenProbe::rowPeers(*screen).size() == 2; }));
    source.answerLoad(0, older);
    testing_support::pumpEvents(50);
    EXPECT_EQ(ChatListScreenProbe::rowPeers(*screen), (QStringList{own, kBob}));

    source.held = false;
    corvane::setChatListLoaderForTests([](QString) -> QCoro::Task<corvane::ChatListData> {
        throw platform::StateError(QStringLiteral("keychain locked"));
        // Never reached, but it makes the lambda a coroutine, so the error travels inside the
        // returned task, as that of a real load would, and is not thrown at the call.
        co_return {};
    });
    // The capture starts before the reload, so the line about the failure cannot be missed.
    vault_test::LogCapture log;
    ChatListScreenProbe::reload(*screen);
    // A failed load changes nothing on the screen, so its log line is the only thing to wait for.
    // Once it is there, the rows must be those of the last good load.
    ASSERT_TRUE(waitUntil([&] { return vault_test::LogCapture::text().contains("[Chat] chats load failed: keychain locked"); }));
    EXPECT_EQ(ChatListScreenProbe::rowPeers(*screen), (QStringList{own, kBob}));
}

} // namespace
