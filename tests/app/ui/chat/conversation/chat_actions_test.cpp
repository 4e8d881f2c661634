/*
 * Opens chats from the chats list in a window of a chosen width and works their menu, title and
 * add-contact strip by clicks. SetUp() stores a message to a peer and one to the user's own
 * address, which gives the list its two rows; openChat() then brings up the list and clicks one of
 * them. The tests find controls by object name in the top route, answer the questions that come
 * up, and check the store, the routes and the widgets. Pages and lists change asynchronously, so
 * such changes are polled with waitUntil().
 */
#include "app/ui/chat/conversation/chat_actions.h"

#include "app/facetkit/chat_composer.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "platform/core/spawn.h"
#include "app/ui/contacts/contacts_test_support.h"

#include <QPlainTextEdit>
#include <QTest>

using chats_test::peerAddress;
using corvane::ChatScreen;
using corvane::ChatScreenChrome;
using corvane::ChatStore;
using corvane::Contact;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// The chats list with one chat with a peer and one in Notes.
class ChatActions : public contacts_test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        runSync(ChatStore::instance().addOutgoing(QStringLiteral("-----ARMOR-----"), peerAddress(),
                                                  QStringLiteral("hello there")));
        // A message to one's own address is what makes the Notes chat.
        runSync(ChatStore::instance().addOutgoing(QStringLiteral("-----ARMOR 2-----"), keys.address(),
                                                  QStringLiteral("a note")));
    }

    // Gives the visible row of `peer`, or null when none shows up before waitUntil() gives up.
    QWidget *row(const QString &peer) const
    {
        // A rebuilt list leaves its old rows hidden until they are deleted.
        QWidget *found = nullptr;
        // Each poll searches again from null, because the list may be rebuilt in between and a row
        // found earlier may be gone.
        waitUntil([&] {
            found = nullptr;
            for (QWidget *candidate : chats->findChildren<QWidget *>(QStringLiteral("chatRow:") + peer)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }

    // Shows the chats list at `width` and opens `peer`'s chat from its row:
    // in the pane at 600 and more, else as a pushed page.
    ChatScreen *openChat(const QString &peer, int width)
    {
        resizeWindow(width);
        // The list is made by the first call only. Later calls reuse it, and chatsRoute keeps its
        // route so that tests can tell whether something lies on top.
        if (!chats) {
            chats = new corvane::ChatListScreen(corvane::ChatListScreenFields{keys});
            showPage(chats);
            chatsRoute = navigator->currentRoute();
        }
        QWidget *tap = row(peer);
        if (!tap)
            return nullptr;
        click(tap);
        ChatScreen *chat = nullptr;
        // A chat opened earlier may still be alive, so the last live screen is taken and its peer
        // compared. The wait also covers messages and contacts, so that tests don't click into a
        // chat that is still loading.
        waitUntil([&] {
            const QList<ChatScreen *> live = ChatScreen::liveScreens();
            chat = live.isEmpty() ? nullptr : live.last();
            return chat && chat->peer() == peer && chat->isVisible() && chat->messages() && chat->contactsLoaded();
        });
        return chat;
    }

    static corvane::ChatAppBar *bar(ChatScreen *chat) { return ChatScreenChrome::of(chat)->frame()->appBar(); }

    // The labels of the menu on top, in order.
    QStringList menuLabels()
    {
        QStringList labels;
        auto *menu = inTop<facetkit::AppBottomSheetMenu>(QStringLiteral("chatMenu"));
        // A placeholder and not an empty list, so a menu that failed to open shows up as such in
        // the failed comparison.
        if (!menu)
            return {QStringLiteral("<no menu>")};
        // The mark makes the destructive style part of the compared text, as in "Block (red)".
        for (const facetkit::AppBottomSheetMenuItem *item : menu->items())
            labels << item->label() + (item->destructive() ? QStringLiteral(" (red)") : QString());
        return labels;
    }
    void closeMenu()
    {
        // Pops only a route that holds the menu, and not the list's own, so a call without an open
        // menu cannot close a page.
        platform::ui::Route *route = top();
        if (!route || route == chatsRoute || !route->findChild<QWidget *>(QStringLiteral("chatMenu")))
            return;
        route->pop();
        // Without this wait the next lookup in the top route could still find the closing menu.
        waitUntil([&] { return top() != route; });
    }
    bool choose(const char *entry)
    {
        auto *item = inTop<QAbstractButton>(QString::fromLatin1(entry));
        if (!item)
            return false;
        click(item);
        return true;
    }
    // Reads the store and not the widgets, so it tells whether a deletion was really saved.
    QStringList listedPeers() const
    {
        QStringList peers;
        for (const corvane::ChatSummary &chat : runSync(ChatStore::instance().chats(keys.address())))
            peers << chat.peer;
        return peers;
    }

    corvane::ChatListScreen *chats = nullptr;
    platform::ui::Route *chatsRoute = nullptr;
};

TEST_F(ChatActions, TheMenuOffersWhatEachChatAllows)
{
    const QStringList notes{QStringLiteral("Text size"), QStringLiteral("Clear history")};
    const QStringList peer{QStringLiteral("Text size"), QStringLiteral("Clear history"), QStringLiteral("Block (red)"),
                           QStringLiteral("Delete (red)")};
    // At 900 the chat opens in the pane beside the list, so the second chat below can be opened
    // from its row with no page to close first.
    ChatScreen *chat = openChat(keys.address(), 900);
    ASSERT_TRUE(chat);
    click(bar(chat)->moreButton());
    EXPECT_EQ(menuLabels(), notes);
    closeMenu();

    ChatScreen *other = openChat(peerAddress(), 900);
    ASSERT_TRUE(other);
    click(bar(other)->moreButton());
    EXPECT_EQ(menuLabels(), peer);
    closeMenu();

    // The chats list's Notes row: no text size there.
    QWidget *notesRow = row(keys.address());
    ASSERT_TRUE(notesRow);
    QTest::mouseClick(notesRow, Qt::RightButton, {}, notesRow->rect().center());
    EXPECT_EQ(menuLabels(), QStringList{QStringLiteral("Clear history")});
}

TEST_F(ChatActions, DeletingAPaneChatClosesThePaneAndKeepsTheList)
{
    ChatScreen *chat = openChat(peerAddress(), 900);
    ASSERT_TRUE(chat);
    // Becomes null when the screen is deleted, which the plain pointer would not show.
    const QPointer<ChatScreen> shown(chat);
    click(bar(chat)->moreButton());
    ASSERT_TRUE(choose("chatMenuDelete"));
    ASSERT_TRUE(answer(false));
    // That nothing happens cannot be polled for, so a wrong deletion gets 50 ms to show itself.
    QTest::qWait(50);
    EXPECT_TRUE(shown) << "a cancel changes nothing";
    EXPECT_TRUE(listedPeers().contains(peerAddress()));

    click(bar(chat)->moreButton());
    ASSERT_TRUE(choose("chatMenuDelete"));
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(waitUntil([&] { return !shown; }));
    EXPECT_EQ(top(), chatsRoute);
    EXPECT_TRUE(chats->isVisible());
    EXPECT_FALSE(listedPeers().contains(peerAddress()));
    // findChild() also finds hidden rows, so this waits until the old row is really deleted and
    // not just out of sight.
    EXPECT_TRUE(waitUntil([&] { return !chats->findChild<QWidget *>(QStringLiteral("chatRow:") + peerAddress()); }));
}

TEST_F(ChatActions, DeletingAPushedChatPopsItsPage)
{
    ChatScreen *chat = openChat(peerAddress(), 500);
    ASSERT_TRUE(chat);
    // Shows that 500 gave a pushed page. In the pane the list's route would be on top, and the
    // wait for it below would prove nothing.
    ASSERT_NE(top(), chatsRoute);
    click(bar(chat)->moreButton());
    ASSERT_TRUE(choose("chatMenuDelete"));
    ASSERT_TRUE(answer(true));
    EXPECT_TRUE(waitUntil([&] { return top() == chatsRoute; }));
    EXPECT_FALSE(listedPeers().contains(peerAddress()));
}

TEST_F(ChatActions, ClearingKeepsTheChatOpenListedAndEmpty)
{
    ChatScreen *chat = openChat(peerAddress(), 500);
    ASSERT_TRUE(chat);
    // Kept to show that clearing stays on the same page, where deleting would pop it.
    platform::ui::Route *page = top();
    click(bar(chat)->moreButton());
    ASSERT_TRUE(choose("chatMenuClearHistory"));
    ASSERT_TRUE(answer(true));
    // Waits for a loaded list that is empty; messages() may also be null, which does not count.
    ASSERT_TRUE(waitUntil([&] { return chat->messages() && chat->messages()->isEmpty(); }));
    EXPECT_EQ(top(), page);
    EXPECT_TRUE(listedPeers().contains(peerAddress()));
    // The hint may appear later than the emptied list, so it is looked up anew on each poll.
    EXPECT_TRUE(waitUntil([&] {
        auto *hint = chat->findChild<corvane::ChatEmptyHint *>();
        return hint && hint->isVisible();
    }));
}

TEST_F(ChatActions, TheTitlePreviewsEachKindOfPeer)
{
    // Notes: the own card, whose send action closes it and focuses the composer.
    ChatScreen *notes = openChat(keys.address(), 900);
    ASSERT_TRUE(notes);
    click(bar(notes)->titleControl());
    auto *send = inTop<QAbstractButton>(QStringLiteral("profileSend"));
    ASSERT_TRUE(send);
    EXPECT_TRUE(top()->findChild<QWidget *>(QStringLiteral("profileScreen")));
    click(send);
    ASSERT_TRUE(waitUntil([&] { return top() == chatsRoute; }));
    // Taken from the chat that was open before the card, so the focus has to return to that chat's
    // own composer.
    QWidget *field = ChatScreenChrome::of(notes)->composer()->composer()->field();
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    // Someone who is not a contact: the preview with the address and no
    // name; adding them there retitles the chat.
    ChatScreen *chat = openChat(peerAddress(), 900);
    ASSERT_TRUE(chat);
    click(bar(chat)->titleControl());
    auto *preview = inTop<corvane::ContactSheetLayout>(QStringLiteral("contactSheetLayout"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->title(), QStringLiteral("No name"));
    EXPECT_TRUE(top()->findChild<QWidget *>(QStringLiteral("contactPreviewSheet")));
    click(inTop<QAbstractButton>(QStringLiteral("previewAdd")));
    ASSERT_TRUE(typeName(QStringLiteral("Ann")));
    // The title control is fetched and checked on each poll, as the bar may have none or a
    // different one while it changes.
    EXPECT_TRUE(waitUntil([&] { return bar(chat)->titleControl() && bar(chat)->titleControl()->title() == "Ann"; }));

    // A contact: the contact's card.
    waitUntil([&] { return top() == chatsRoute; });
    // The peer is a stored contact by now, so the same click has to open the card and not the
    // preview.
    click(bar(chat)->titleControl());
    EXPECT_TRUE(inTop(QStringLiteral("contactCardSheet")));
}

TEST_F(ChatActions, AddingThePeerFromTheStripRetitlesTheChat)
{
    ChatScreen *chat = openChat(peerAddress(), 500);
    ASSERT_TRUE(chat);
    // The button is there only while the peer is no contact; its absence below is the sign that
    // the strip has gone.
    ASSERT_TRUE(bar(chat)->addContactButton());
    click(bar(chat)->addContactButton());
    ASSERT_TRUE(typeName(QStringLiteral("Ann")));
    EXPECT_TRUE(waitUntil([&] { return bar(chat)->titleControl()->title() == QStringLiteral("Ann"); }));
    EXPECT_TRUE(waitUntil([&] { return !bar(chat)->addContactButton(); }));
    EXPECT_EQ(storedContacts(), (QList<Contact>{{QStringLiteral("Ann"), peerAddress(), false}}));
}

} // namespace
