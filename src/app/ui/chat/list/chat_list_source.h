#pragma once

#include "app/models/chat_message.h"
#include "app/models/contact.h"

#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// What the chats list and the chat search show: the chats of the own
// address in the chat store's order and the contacts that name them.
struct ChatListData {
    QList<ChatSummary> chats;
    QList<Contact> contacts;
};

// Reads the chats (ChatStore::chats), then the contacts
// (SecureStore::loadContacts). Failures reach the caller.
QCoro::Task<ChatListData> loadChatList(QString ownAddress);

// loadChatList for a screen that keeps what it shows when the stores fail:
// a failure is logged ("[Chat] chats load failed: …") and gives none.
QCoro::Task<std::optional<ChatListData>> loadChatListOrLog(QString ownAddress);

// Where loadChatList reads from; an empty function restores the stores
// (tests answer overlapping loads in an order of their choosing).
using ChatListLoader = std::function<QCoro::Task<ChatListData>(QString ownAddress)>;
void setChatListLoaderForTests(ChatListLoader loader);

} // namespace corvane
