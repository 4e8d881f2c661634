/*
 * Reads the chats, then the contacts, as one result for the screens that list chats, either from
 * the two stores or from a replacement loader kept in a function-local static. One entry point
 * lets failures through, the other logs them and gives none.
 */
#include "app/ui/chat/list/chat_list_source.h"

#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "platform/core/log.h"

namespace corvane {

namespace {

ChatListLoader &loaderOverride()
{
    static ChatListLoader loader;
    return loader;
}

} // namespace

QCoro::Task<ChatListData> loadChatList(QString ownAddress)
{
    // A default or reset function tests false, so the stores are read until a loader has been set.
    if (const ChatListLoader &loader = loaderOverride()) {
        auto loading = loader(ownAddress);
        co_return co_await std::move(loading);
    }
    ChatListData data;
    data.chats = co_await ChatStore::instance().chats(ownAddress);
    data.contacts = co_await SecureStore::instance().loadContacts();
    co_return data;
}

QCoro::Task<std::optional<ChatListData>> loadChatListOrLog(QString ownAddress)
{
    try {
        auto loading = loadChatList(std::move(ownAddress));
        co_return co_await std::move(loading);
    } catch (...) {
        platform::logFailure(QStringLiteral("[Chat] chats load"), std::current_exception());
    }
    co_return std::nullopt;
}

void setChatListLoaderForTests(ChatListLoader loader)
{
    loaderOverride() = std::move(loader);
}

} // namespace corvane
