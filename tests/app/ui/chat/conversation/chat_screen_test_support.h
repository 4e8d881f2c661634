#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/ui/chat/conversation/chat_screen_source.h"

#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorosignal.h>

#include <deque>
#include <functional>
#include <memory>

namespace chat_screen_test {

using namespace corvane;

// A store answered step by step: a held call waits until the test releases
// it. A list is read when it is asked for (as the store reads it) and an
// unread count when the mark is made.
class FakeSource final : public ChatScreenSource {
public:
    QList<ChatMessage> stored;
    int unread = 0;
    bool holdMessages = false;
    bool holdMarkRead = false;
    int messageCalls = 0;
    int markCalls = 0;
    bool linkedApps = false;
    platform::Revision chats, contactsRev, linked;
    platform::Observable<bool> live{false};

    QCoro::Task<QList<ChatMessage>> messages(QString) override
    {
        ++messageCalls;
        const QList<ChatMessage> snapshot = stored;
        if (holdMessages) {
            auto gate = waitFor(messageGates);
            co_await std::move(gate);
        }
        co_return snapshot;
    }
    QCoro::Task<int> markRead(QString) override
    {
        ++markCalls;
        if (holdMarkRead) {
            auto gate = waitFor(markGates);
            co_await std::move(gate);
        }
        co_return std::exchange(unread, 0);
    }
    QCoro::Task<QList<Contact>> contacts() override { co_return QList<Contact>{}; }
    QCoro::Task<bool> hasLinkedApps() override { co_return linkedApps; }
    platform::Revision &chatsRevision() override { return chats; }
    platform::Revision &contactsRevision() override { return contactsRev; }
    platform::Revision &linkedAppsRevision() override { return linked; }
    platform::Observable<bool> &liveCompanion() override { return live; }
    // Deletions go here instead of a store.
    std::function<void(const QString &peer, const QSet<QString> &ids)> deleteHook;
    QCoro::Task<void> deleteMessages(QString peer, QSet<QString> ids) override
    {
        if (deleteHook)
            deleteHook(peer, ids);
        co_return;
    }

    // Lets the oldest held call of that kind go on.
    static void release(std::deque<std::unique_ptr<platform::Observable<int>>> &gates, size_t index = 0)
    {
        ASSERT_LT(index, gates.size());
        gates[index]->set(1);
    }

    std::deque<std::unique_ptr<platform::Observable<int>>> messageGates, markGates;

    // An incoming message arrives: stored and counted unread.
    void arrive(const ChatMessage &message)
    {
        stored.append(message);
        if (!message.outgoing)
            ++unread;
    }

private:
    static QCoro::Task<void> waitFor(std::deque<std::unique_ptr<platform::Observable<int>>> &gates)
    {
        gates.push_back(std::make_unique<platform::Observable<int>>(0));
        platform::Observable<int> *gate = gates.back().get();
        co_await qCoro(gate, &platform::ObservableBase::changed);
    }
};

inline IdentityKeys testKeys()
{
    return IdentityKeys(QByteArray(32, '\1'), QByteArray(32, '\2'), QByteArray(64, '\3'), QByteArray(32, '\4'));
}

inline ChatMessage message(int n, bool outgoing = false, qint64 atMs = 1'764'000'000'000)
{
    ChatMessage m;
    m.id = QStringLiteral("id%1").arg(n);
    m.text = QStringLiteral("message %1").arg(n);
    m.outgoing = outgoing;
    m.at = QDateTime::fromMSecsSinceEpoch(atMs + n * 60'000);
    if (outgoing) {
        m.armored = QStringLiteral("ARMOR %1").arg(n);
        m.handedOff = false;
    }
    return m;
}

} // namespace chat_screen_test
