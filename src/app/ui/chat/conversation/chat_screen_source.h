#pragma once

#include "app/models/chat_message.h"
#include "app/models/contact.h"
#include "platform/core/observable.h"

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// What a chat screen reads and watches: the chat store, the contacts and
// paired applications of the keychain store, and the local API's live
// companion. Tests put in one they answer step by step.
class ChatScreenSource {
public:
    virtual ~ChatScreenSource() = default;

    virtual QCoro::Task<QList<ChatMessage>> messages(QString peer) = 0;
    // The unread count the chat had; 0 when nothing changed.
    virtual QCoro::Task<int> markRead(QString peer) = 0;
    virtual QCoro::Task<QList<Contact>> contacts() = 0;
    // At least one companion application is paired.
    virtual QCoro::Task<bool> hasLinkedApps() = 0;

    virtual platform::Revision &chatsRevision() = 0;
    virtual platform::Revision &contactsRevision() = 0;
    virtual platform::Revision &linkedAppsRevision() = 0;
    // A paired companion connection is live.
    virtual platform::Observable<bool> &liveCompanion() = 0;
    // Deletes messages of the chat (the chat store's by default).
    virtual QCoro::Task<void> deleteMessages(QString peer, QSet<QString> ids);

    // The stores, or the one a test set.
    static ChatScreenSource &current();
    // nullptr restores the stores. The caller keeps ownership.
    static void setForTests(ChatScreenSource *source);
};

} // namespace corvane
