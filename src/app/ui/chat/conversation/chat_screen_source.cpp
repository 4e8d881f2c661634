/*
 * Gives the chat screen one place to get its messages, contacts, paired applications and change
 * signals. The default source forwards to the process's services, and a test can put its own in
 * front of it. The choice is made at each call of current(), so a reference obtained earlier stays
 * with the source it came from.
 */
#include "app/ui/chat/conversation/chat_screen_source.h"

#include "app/services/chat_store.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"

namespace corvane {

// The one member with a body in the base class: a source that does not override it deletes from
// the real chat store.
QCoro::Task<void> ChatScreenSource::deleteMessages(QString peer, QSet<QString> ids)
{
    return ChatStore::instance().deleteMessages(std::move(peer), std::move(ids));
}

namespace {

class StoreSource final : public ChatScreenSource {
public:
    QCoro::Task<QList<ChatMessage>> messages(QString peer) override
    {
        return ChatStore::instance().messages(std::move(peer));
    }
    QCoro::Task<int> markRead(QString peer) override { return ChatStore::instance().markRead(std::move(peer)); }
    QCoro::Task<QList<Contact>> contacts() override { return SecureStore::instance().loadContacts(); }
    QCoro::Task<bool> hasLinkedApps() override
    {
        const QList<IpcClient> clients = co_await SecureStore::instance().loadIpcClients();
        co_return !clients.isEmpty();
    }
    platform::Revision &chatsRevision() override { return ChatStore::instance().revision(); }
    platform::Revision &contactsRevision() override { return SecureStore::instance().contactsRevision(); }
    platform::Revision &linkedAppsRevision() override { return SecureStore::instance().linkedAppsRevision(); }
    platform::Observable<bool> &liveCompanion() override { return LocalApiService::instance().livePairedClient(); }
};

// Not owned; a test source must outlive its use here or be reset with nullptr before it goes.
ChatScreenSource *g_testSource = nullptr;

} // namespace

ChatScreenSource &ChatScreenSource::current()
{
    if (g_testSource)
        return *g_testSource;
    static StoreSource stores;
    return stores;
}

void ChatScreenSource::setForTests(ChatScreenSource *source)
{
    g_testSource = source;
}

} // namespace corvane
