/*
 * Pins the stored JSON form of chat messages, chat summaries and the chat index, and the index's
 * bounded memo that maps a digest to a peer. The table tests compare written text exactly, then
 * parse the same fixed text and compare the value, so a changed key name, key order or omission
 * rule fails on the side that moved. Malformed input is told apart by exception: a wrong type or
 * shape gives FormatException, a time out of range gives RangeError. Tests share the small
 * builders at the top and no state.
 */
#include "app/models/chat_message.h"

#include "app/services/chat_store_internal.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

using corvane::ChatMessage;
using corvane::ChatSummary;
using corvane::chat_store_internal::Index;
using platform::Json;
using testing_support::errorOf;

namespace {

QDateTime local(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The expected strings below are compact, with no space between tokens, so this relies on dump()
// without an indent.
QString text(const Json &json)
{
    return QString::fromStdString(json.dump());
}

// The base that the cases copy and alter. handedOff and delivered keep their defaults, and sentAt
// lies one second before at, so a mix-up of the two times would show.
ChatMessage incoming()
{
    ChatMessage m;
    m.id = QStringLiteral("1718000000000-7");
    m.text = QStringLiteral("hi");
    m.at = local(1718000000000);
    m.sentAt = QDateTime::fromMSecsSinceEpoch(1717999999000, Qt::UTC);
    m.armored = QStringLiteral("ARMOR");
    m.armorSha = QStringLiteral("ab");
    return m;
}

TEST(ChatMessageJson, WritesKeysInOrderAndOnlyWhenTheyApply)
{
    ChatMessage notHandedOff = incoming();
    notHandedOff.outgoing = true;
    // An empty sentAt leaves its key out, while handedOff is written only when it is false.
    notHandedOff.sentAt.reset();
    notHandedOff.handedOff = false;

    // Returns a changed copy, so notHandedOff can still serve as its own case below. In the JSON
    // the true appears as the delivered mark, and the handedOff key goes away.
    ChatMessage delivered = notHandedOff.withHandedOff(true);

    ChatMessage file = incoming();
    file.sentAt.reset();
    file.editedAt = local(1718000000500);
    file.meta = QStringLiteral("m");
    // A cleared armored is still written, as an empty string: it has no rule that leaves it out,
    // unlike the file fields and the times.
    file.armored.clear();
    file.fileName = QStringLiteral("a.pdf");
    file.fileSize = 12;
    file.cvfName = QStringLiteral("1-2.cvf");

    ChatMessage beforeEpoch = incoming();
    beforeEpoch.sentAt.reset();
    // One millisecond before the epoch: negative times are valid and must survive the round trip.
    beforeEpoch.at = local(-1);

    const struct {
        const char *name;
        ChatMessage message;
        const char *json;
    } cases[] = {
        {"incoming: handed off, not delivered, no marks written", incoming(),
         R"({"id":"1718000000000-7","text":"hi","outgoing":false,"at":1718000000000,"sentAt":1717999999000,)"
         R"("armored":"ARMOR","armorSha":"ab"})"},
        {"outgoing not yet handed off", notHandedOff,
         R"({"id":"1718000000000-7","text":"hi","outgoing":true,"at":1718000000000,"armored":"ARMOR",)"
         R"("armorSha":"ab","handedOff":false})"},
        {"delivered: no handedOff key", delivered,
         R"({"id":"1718000000000-7","text":"hi","outgoing":true,"at":1718000000000,"armored":"ARMOR",)"
         R"("armorSha":"ab","delivered":true})"},
        {"file with every optional field", file,
         R"({"id":"1718000000000-7","text":"hi","outgoing":false,"at":1718000000000,"editedAt":1718000000500,)"
         R"("meta":"m","armored":"","armorSha":"ab","fileName":"a.pdf","fileSize":12,"cvfName":"1-2.cvf"})"},
        {"a time before the epoch", beforeEpoch,
         R"({"id":"1718000000000-7","text":"hi","outgoing":false,"at":-1,"armored":"ARMOR","armorSha":"ab"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.message.toJson()), QString::fromUtf8(c.json));
        // Parses the literal and not the text just written, so an error made alike in writer and
        // reader cannot cancel out.
        const ChatMessage back = ChatMessage::fromJson(Json::parse(c.json));
        EXPECT_EQ(back, c.message);
        // QDateTime equality compares the instant and not the time spec, so the spec needs a check
        // of its own: at must come back local, sentAt in UTC.
        EXPECT_EQ(back.at.timeSpec(), Qt::LocalTime);
        if (back.sentAt) {
            EXPECT_EQ(back.sentAt->timeSpec(), Qt::UTC);
        }
    }
    EXPECT_TRUE(file.isFile());
    EXPECT_FALSE(incoming().isFile());
}

TEST(ChatMessageJson, ReadsDefaultsAndRefusesWrongTypes)
{
    // Null counts as missing for the optional keys, and an unknown key is ignored. A message
    // without marks reads as handed off but not delivered, which matches what the writer leaves
    // out.
    const ChatMessage lenient = ChatMessage::fromJson(Json::parse(
        R"({"id":"x","text":"","outgoing":true,"at":5,"sentAt":null,"editedAt":null,"armored":null,"armorSha":"",)"
        R"("handedOff":null,"delivered":null,"extra":[1]})"));
    EXPECT_EQ(lenient.armored, QString());
    EXPECT_TRUE(lenient.handedOff);
    EXPECT_FALSE(lenient.delivered);
    EXPECT_FALSE(lenient.sentAt);

    // Each object has one fault and is otherwise complete, so the error must name that key.
    // Nothing is converted: 1 is no boolean, and neither 5.5 nor "5" is an integer.
    const struct {
        const char *json;
        const char *error;
    } cases[] = {
        {R"({"text":"","outgoing":true,"at":5,"armorSha":""})", "Chat message id must be a string"},
        {R"({"id":"x","text":"","outgoing":true,"at":5})", "Chat message armorSha must be a string"},
        {R"({"id":"x","text":"","outgoing":1,"at":5,"armorSha":""})", "Chat message outgoing must be a boolean"},
        {R"({"id":"x","text":"","outgoing":true,"at":5.5,"armorSha":""})", "Chat message at must be an integer"},
        {R"({"id":"x","text":"","outgoing":true,"at":"5","armorSha":""})", "Chat message at must be an integer"},
        {R"({"id":"x","text":"","outgoing":true,"at":5,"armorSha":"","fileSize":"1"})",
         "Chat message fileSize must be an integer"},
        {R"({"id":"x","text":"","outgoing":true,"at":5,"armorSha":"","cvfName":3})",
         "Chat message cvfName must be a string"},
        {R"({"id":"x","text":"","outgoing":true,"at":5,"armorSha":"","handedOff":"no"})",
         "Chat message handedOff must be a boolean"},
        {R"([1])", "Chat message must be an object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(errorOf<platform::FormatException>([&] { ChatMessage::fromJson(Json::parse(c.json)); }),
                  QString::fromUtf8(c.error));
    }
    // These are integers, so the type check passes and the range check must refuse them. The
    // second is 2^64 - 1, which a plain cast to a signed 64-bit value would turn into -1, a valid
    // time. The third tests the negative side, and that sentAt is checked as well as at.
    for (const char *json : {R"({"id":"x","text":"","outgoing":true,"at":8640000000000001,"armorSha":""})",
                             R"({"id":"x","text":"","outgoing":true,"at":18446744073709551615,"armorSha":""})",
                             R"({"id":"x","text":"","outgoing":true,"at":1,"sentAt":-9000000000000000,"armorSha":""})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ChatMessage::fromJson(Json::parse(json)), platform::RangeError);
    }
}

TEST(ChatSummaryJson, WritesOnlyWhatIsSetAndReadsDefaults)
{
    // An empty summary still writes lastText and lastOutgoing; only a missing lastAt and an unread
    // count of 0 are left out.
    const struct {
        ChatSummary summary;
        const char *json;
    } cases[] = {
        {ChatSummary::emptyOf(QStringLiteral("cv1p")), R"({"peer":"cv1p","lastText":"","lastOutgoing":false})"},
        {ChatSummary{QStringLiteral("cv1p"), QStringLiteral("yo"), local(1718000000000), true, 3},
         R"({"peer":"cv1p","lastText":"yo","lastAt":1718000000000,"lastOutgoing":true,"unreadCount":3})"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(c.summary.toJson()), QString::fromUtf8(c.json));
        EXPECT_EQ(ChatSummary::fromJson(Json::parse(c.json)), c.summary);
    }
    EXPECT_EQ(ChatSummary::fromJson(Json::parse(
                  R"({"peer":"cv1p","lastText":null,"lastAt":null,"lastOutgoing":null,"unreadCount":null})")),
              ChatSummary::emptyOf(QStringLiteral("cv1p")));
    // Only the start of a long last message is kept, whole code points only,
    // also from an index written before.
    const QString pairs = QStringLiteral("\U0001F600").repeated(1000);
    // Each emoji takes two UTF-16 units, so an even limit cuts cleanly here. With "a" in front, a
    // cut at the limit would split a pair, so the preview stops one unit short: 1 +
    // (kPreviewLength - 2).
    EXPECT_EQ(ChatSummary::previewOf(pairs), pairs.left(ChatSummary::kPreviewLength));
    EXPECT_EQ(ChatSummary::previewOf(QStringLiteral("a") + pairs), QStringLiteral("a") + pairs.left(ChatSummary::kPreviewLength - 2));
    EXPECT_EQ(ChatSummary::previewOf(QStringLiteral("short")), QStringLiteral("short"));
    // Built as raw JSON to get past the shortening when a summary is made, so that fromJson itself
    // has to cut the 100,000 letters.
    const QString old = QStringLiteral(R"({"peer":"p","lastText":"%1"})").arg(QString(100'000, QLatin1Char('w')));
    EXPECT_EQ(ChatSummary::fromJson(Json::parse(old.toStdString())).lastText,
              QString(ChatSummary::kPreviewLength, QLatin1Char('w')));

    EXPECT_EQ(errorOf<platform::FormatException>([] { ChatSummary::fromJson(Json::parse(R"({"lastText":""})")); }),
              QStringLiteral("Chat summary peer must be a string"));
    EXPECT_EQ(errorOf<platform::FormatException>(
                  [] { ChatSummary::fromJson(Json::parse(R"({"peer":"p","lastAt":"yesterday"})")); }),
              QStringLiteral("Chat summary lastAt must be an integer"));
}

TEST(ChatIndexJson, ReadsListsAndRefusesMalformedEntries)
{
    Index index;
    index.chats.append(ChatSummary::emptyOf(QStringLiteral("cv1p")));
    index.armors.append({QStringLiteral("d1"), QStringLiteral("cv1p")});
    const char *json = R"({"chats":[{"peer":"cv1p","lastText":"","lastOutgoing":false}],"armors":[["d1","cv1p"]]})";
    EXPECT_EQ(text(index.toJson()), QString::fromUtf8(json));
    EXPECT_EQ(Index::fromJson(Json::parse(json)), index);
    // A null list and a missing list both read as empty.
    EXPECT_EQ(Index::fromJson(Json::parse(R"({"chats":null})")), Index{});
    // Items after the first two of a pair are ignored, but a pair with fewer than two, or with a
    // non-string, is refused below.
    EXPECT_EQ(Index::fromJson(Json::parse(R"({"armors":[["d","p","ignored"]]})")).armors.value(0),
              std::pair(QStringLiteral("d"), QStringLiteral("p")));

    for (const char *bad : {R"([])", R"({"chats":[1]})", R"({"chats":{}})", R"({"armors":[["d"]]})",
                            R"({"armors":[["d",1]]})", R"({"armors":["d"]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Index::fromJson(Json::parse(bad)), platform::FormatException);
    }
}

TEST(ChatIndexMemo, KeepsTheNewest500OnePairPerDigest)
{
    Index index;
    // Counts 0 to 500, which is 501 digests: the last one pushes out "0" and leaves "1" as the
    // oldest.
    for (int i = 0; i <= 500; ++i)
        index.rememberArmor(QString::number(i), QStringLiteral("cv1a"));
    ASSERT_EQ(index.armors.size(), 500);
    EXPECT_FALSE(index.armorPeer(QStringLiteral("0")));
    EXPECT_EQ(index.armors.first().first, QStringLiteral("1"));

    // Remembering a known digest moves it to the newest place with the new peer.
    index.rememberArmor(QStringLiteral("1"), QStringLiteral("cv1b"));
    EXPECT_EQ(index.armors.size(), 500);
    EXPECT_EQ(index.armors.last(), std::pair(QStringLiteral("1"), QStringLiteral("cv1b")));
    EXPECT_EQ(index.armorPeer(QStringLiteral("1")), QStringLiteral("cv1b"));

    index.forgetArmor(QStringLiteral("2"));
    EXPECT_FALSE(index.armorPeer(QStringLiteral("2")));
    // Digests "3" to "500" still belong to cv1a, 498 pairs in all. Only "1" stays, since it now
    // belongs to cv1b.
    index.forgetArmorsOf(QStringLiteral("cv1a"));
    EXPECT_EQ(index.armors.size(), 1);

    // A memo read from storage may hold a digest twice: the oldest pair answers.
    Index stored;
    stored.armors = {{QStringLiteral("d"), QStringLiteral("cv1old")}, {QStringLiteral("d"), QStringLiteral("cv1new")}};
    EXPECT_EQ(stored.armorPeer(QStringLiteral("d")), QStringLiteral("cv1old"));
    // Remembering must remove both old pairs before it appends the new one. If one stayed in
    // front, it would go on answering with the old peer.
    stored.rememberArmor(QStringLiteral("d"), QStringLiteral("cv1x"));
    EXPECT_EQ(stored.armors.size(), 1);
}

} // namespace
