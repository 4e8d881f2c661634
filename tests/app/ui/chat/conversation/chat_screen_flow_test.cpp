/*
 * Follows one message from the chats list to the screen: open Notes, type, press Enter, and find
 * the bubble at the bottom of the list. Nothing is replaced with a fake in this file, so typing,
 * sending, storing and reloading have to work together. Steps that finish later are polled with
 * waitUntil before their results are read.
 */
#include "app/ui/chat/conversation/chat_screen_chrome.h"

#include "app/facetkit/chat_composer.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/facetkit/message_list_view.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/list/chat_list_test_support.h"

#include <QPlainTextEdit>
#include <QTest>

using corvane::ChatScreen;
using corvane::ChatScreenChrome;
using testing_support::waitUntil;

namespace {

class ChatFlow : public chats_test::ScreenFixture {
protected:
    ChatScreen *openScreen() const
    {
        const QList<ChatScreen *> live = ChatScreen::liveScreens();
        return live.isEmpty() ? nullptr : live.last();
    }
};

TEST_F(ChatFlow, NotesFromTheChatsListTypeHelloEnterShowsOneOutgoingMessageAtTheBottom)
{
    resizeWindow(500);
    // Notes is the chat with one's own address, so its row is looked up by that address.
    const QString own = chats_test::ownKeys().address();
    auto *chats = new corvane::ChatListScreen(corvane::ChatListScreenFields{chats_test::ownKeys()});
    showPage(chats);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // The Notes row is the list's first; a tap pushes its chat.
    QWidget *row = chats_test::shownChatRow(chats, own);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ChatScreen *chat = nullptr;
    // messages() is null until the first load ends, so it also serves as the sign that the chat is
    // ready.
    ASSERT_TRUE(waitUntil([&] { return (chat = openScreen()) && chat->isVisible() && chat->messages(); }));
    EXPECT_TRUE(chat->isNotes());
    ChatScreenChrome *chrome = ChatScreenChrome::of(chat);
    ASSERT_TRUE(chrome);
    // Notes never offers to add its peer to the contacts.
    ASSERT_TRUE(waitUntil([&] { return chat->contactsLoaded(); }));
    EXPECT_FALSE(chrome->frame()->appBar()->addContactButton());
    QPlainTextEdit *field = chrome->composer()->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    QTest::keyClicks(field, QStringLiteral("hello"));
    QTest::keyClick(field, Qt::Key_Return);
    // The list starts empty, so a size of 1 means that exactly one message was sent and loaded.
    // This wait has its own, explicit limit.
    ASSERT_TRUE(waitUntil([&] { return chat->messages() && chat->messages()->size() == 1; }, 10000));
    const corvane::ChatMessage sent = chat->messages()->first();
    EXPECT_TRUE(sent.outgoing);
    EXPECT_EQ(sent.text, QStringLiteral("hello"));
    // A message in Notes counts as handed off without any copy or share, while delivered stays
    // false.
    EXPECT_TRUE(sent.handedOff);
    EXPECT_FALSE(sent.delivered);
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_FALSE(chat->sending());
    // The newest end is in view: the list sits at offset 0 and shows the bubble.
    facetkit::MessageListView *list = chat->listView();
    EXPECT_EQ(list->offset(), 0);
    ASSERT_TRUE(waitUntil([&] { return chat->bubbleFor(sent.id) && chat->bubbleFor(sent.id)->isVisible(); }));
    QWidget *bubble = chat->bubbleFor(sent.id);
    // The bubble's position is mapped into the list's coordinates, as the two widgets need not
    // share a parent.
    const QRect inList(bubble->mapTo(list, QPoint()), bubble->size());
    // The bubble must end within the last 80 pixels: in a list 600 high, its bottom has to be
    // below 520.
    EXPECT_GT(inList.bottom(), list->height() - 80);
}

} // namespace
