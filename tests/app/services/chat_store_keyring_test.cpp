// The chat store against the desktop's real Secret Service, with a chat of
// 1,000 messages.
#include "app/services/chat_store.h"

#include "vault_test_support.h"

using corvane::ChatMessage;
using corvane::ChatStore;
using vault_test::run;

namespace {

using ChatStoreKeyringTest = vault_test::KeyringTest;

TEST_F(ChatStoreKeyringTest, AThousandMessagesGoInComeBackAndGoAway)
{
    const QString peer = QStringLiteral("cv1peer");
    // The first 990 arrive as one restored chat (one write); the last ten are
    // sent one by one, each appended to the stored list.
    QList<ChatMessage> sent;
    for (int i = 0; i < 990; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("1718000000000-%1").arg(i);
        m.text = QStringLiteral("message %1").arg(i);
        m.outgoing = i % 2 == 0;
        m.at = QDateTime::fromMSecsSinceEpoch(1718000000000 + i);
        m.armored = QStringLiteral("-----ARMOR %1-----").arg(i);
        m.armorSha = ChatStore::armorSha(m.armored);
        sent.append(m);
    }
    EXPECT_EQ(run(ChatStore::instance().importMerge({{peer, sent}})), 990);
    for (int i = 990; i < 1000; ++i) {
        clock.advance(std::chrono::milliseconds(1));
        sent.append(run(ChatStore::instance().addOutgoing(QStringLiteral("-----ARMOR %1-----").arg(i), peer,
                                                          QStringLiteral("message %1").arg(i))));
    }
    // A fresh store remembers nothing: the list comes from the keyring.
    ChatStore::resetInstance();
    EXPECT_EQ(run(ChatStore::instance().messages(peer)), sent);
    EXPECT_EQ(run(ChatStore::instance().chats(peer)).constFirst().lastText, QStringLiteral("message 999"));

    QSet<QString> odd;
    for (int i = 1; i < 1000; i += 2)
        odd.insert(sent[i].id);
    run(ChatStore::instance().deleteMessages(peer, odd));
    const QList<ChatMessage> left = run(ChatStore::instance().messages(peer));
    ASSERT_EQ(left.size(), 500);
    EXPECT_EQ(left.constLast(), sent[998]);

    run(ChatStore::instance().deleteChat(peer));
    EXPECT_TRUE(run(ChatStore::instance().messages(peer)).isEmpty());
    EXPECT_FALSE(run(ChatStore::instance().hasAnyMessages()));
}

} // namespace
