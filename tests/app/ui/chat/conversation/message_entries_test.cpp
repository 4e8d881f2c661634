/*
 * Checks buildEntries, which turns a chat's messages and a MessageEntryInputs into the rows of the
 * conversation: day chips, the unread divider and one entry per message, plus the handoff target
 * and the reason for an empty list. The current time is passed in as milliseconds, so the cases
 * move it by plain arithmetic and wait for nothing. Helpers build messages around one fixed
 * instant, and the checks read entry keys ("day-…", "unread", "m-" plus the id) or entry flags by
 * position. State between builds travels only in the returned memory, which a rebuild must be
 * given to know what was already shown.
 */
#include "app/ui/chat/conversation/message_entries.h"

#include <gtest/gtest.h>

#include "app/ui/chat/time_zone_scope.h"

#include <QTimeZone>

using namespace corvane;

namespace {

using testing_support::TimeZoneScope;

// Noon UTC is fixed, so the day keys don't depend on the run date. Messages up to nine minutes
// later still share a local day in zones offset by whole, half or quarter hours.
const QDateTime kBase = QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// The id goes into the text, so the query "text" finds every such message and "text b" just one.
// Minutes may be negative: -10 gives 11:50 UTC.
ChatMessage text(const QString &id, bool outgoing = false, qint64 minutes = 0)
{
    ChatMessage m;
    m.id = id;
    m.text = QStringLiteral("text ") + id;
    m.outgoing = outgoing;
    m.at = kBase.addSecs(minutes * 60);
    return m;
}

// An outgoing text with its armored form filled in; handedOff decides whether it still competes
// for the handoff bar.
ChatMessage pendingOut(const QString &id, bool handedOff = false)
{
    ChatMessage m = text(id, true);
    m.armored = QStringLiteral("ARMOR ") + id;
    m.handedOff = handedOff;
    return m;
}

// Built on pendingOut, so it is outgoing and not handed off, yet it must not become the handoff
// target. Clearing the text leaves a query only the two file names to match.
ChatMessage file(const QString &id, const QString &name)
{
    ChatMessage m = pendingOut(id);
    m.armored.clear();
    m.text.clear();
    m.fileName = name;
    m.cvfName = id + QStringLiteral(".cvf");
    return m;
}

// Default inputs count as not loaded and give an empty list, so each case that expects rows starts
// here.
MessageEntryInputs loaded()
{
    MessageEntryInputs inputs;
    inputs.loaded = true;
    return inputs;
}

QStringList keys(const MessageEntries &built)
{
    QStringList out;
    for (const MessageEntry &entry : built.entries)
        out << entry.key;
    return out;
}

} // namespace

// The target is the newest outgoing text not yet handed off. With a pending and b and c handed off
// it is a; with a and b both pending it is b.
TEST(MessageEntries, HandoffTargetFollowsTheRules)
{
    const QList<ChatMessage> threeOut{pendingOut("a"), pendingOut("b", true), pendingOut("c", true)};
    struct Case {
        const char *name;
        QList<ChatMessage> messages;
        std::function<void(MessageEntryInputs &)> tweak;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"newest two handed off: the oldest", threeOut, {}, QStringLiteral("a")},
        {"the newest of two pending", {pendingOut("a"), pendingOut("b")}, {}, QStringLiteral("b")},
        {"notes chat", threeOut, [](MessageEntryInputs &i) { i.notes = true; }, std::nullopt},
        {"with a query", threeOut, [](MessageEntryInputs &i) { i.searchText = QStringLiteral("text"); }, std::nullopt},
        {"a blank query filters nothing", threeOut, [](MessageEntryInputs &i) { i.searchText = QStringLiteral("  "); },
         QStringLiteral("a")},
        {"selecting", threeOut, [](MessageEntryInputs &i) { i.selecting = true; }, std::nullopt},
        {"live companion", threeOut, [](MessageEntryInputs &i) { i.liveCompanion = true; }, std::nullopt},
        {"never a file", {pendingOut("a", true), file("f", "x.pdf")}, {}, std::nullopt},
        {"never incoming", {text("in")}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        MessageEntryInputs inputs = loaded();
        // Cases without a tweak hold an empty std::function, and calling one throws.
        if (c.tweak)
            c.tweak(inputs);
        const MessageEntries built = buildEntries(c.messages, inputs, kBase.toMSecsSinceEpoch() + 3600000);
        EXPECT_EQ(built.handoffId, c.expected) << c.name;
        int bars = 0;
        // Counting the flagged entries ties handoffId to the rows: exactly one bar when there is a
        // target, none otherwise.
        for (const MessageEntry &entry : built.entries)
            bars += entry.handoff;
        EXPECT_EQ(bars, c.expected ? 1 : 0) << c.name;
    }
}

TEST(MessageEntries, OneChipPerLocalDay)
{
    // 22:30 and 23:30 UTC on the 10th are the 11th in Tokyo; 14:00 UTC on
    // the 11th too; 16:00 UTC on the 11th is the 12th there.
    const TimeZoneScope tokyo("Asia/Tokyo");
    // toLocalTime reads the zone in force when it runs, so the Tokyo scope must already stand. For
    // example, b at 22:30 UTC becomes 07:30 on the 11th.
    auto at = [](const QString &id, int day, int hour, int minute) {
        ChatMessage m = text(id);
        m.at = QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc()).toLocalTime();
        return m;
    };
    const QList<ChatMessage> messages{at("a", 10, 10, 0), at("b", 10, 22, 30), at("c", 10, 23, 30),
                                      at("d", 11, 14, 0), at("e", 11, 16, 0)};
    const MessageEntries built = buildEntries(messages, loaded(), kBase.toMSecsSinceEpoch() + 86400000LL * 5);
    EXPECT_EQ(keys(built), (QStringList{"day-2026-03-10", "m-a", "day-2026-03-11", "m-b", "m-c", "m-d",
                                        "day-2026-03-12", "m-e"}));
    EXPECT_EQ(built.entries[2].message, 1); // the chip names its first message
}

TEST(MessageEntries, UnreadDividerStandsBeforeTheAnchorUnlessAQueryFilters)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < 10; ++i)
        messages << text(QString::number(i), false, i);
    MessageEntryInputs inputs = loaded();
    // 3 unread of 10: the anchor is the message at index 10 - 3.
    inputs.unreadAnchorId = messages[7].id;
    MessageEntries built = buildEntries(messages, inputs, kBase.toMSecsSinceEpoch() + 3600000);
    const QStringList k = keys(built);
    const qsizetype divider = k.indexOf(QStringLiteral("unread"));
    // A missing divider gives -1, and the next check would then read k[0], the day chip, so the
    // test stops here.
    ASSERT_GE(divider, 0);
    EXPECT_EQ(k[divider + 1], QStringLiteral("m-7"));
    EXPECT_EQ(k.count(QStringLiteral("unread")), 1);

    // The anchor stays set, so the query alone removes the divider. Upper case still matches all
    // ten texts.
    inputs.searchText = QStringLiteral("TEXT");
    built = buildEntries(messages, inputs, kBase.toMSecsSinceEpoch() + 3600000);
    EXPECT_FALSE(keys(built).contains(QStringLiteral("unread")));
    EXPECT_EQ(built.entries.size(), 11); // one chip, ten hits
    EXPECT_TRUE(built.entries.last().searchHit);
}

TEST(MessageEntries, QueryMatchesTextAndFileNamesInAnyCase)
{
    const QList<ChatMessage> messages{text("a"), file("f", "Report-ABC.pdf"), text("b")};
    struct Case {
        const char *query;
        QStringList messageKeys;
        MessageEntries::Empty empty;
    };
    const std::vector<Case> cases{
        {"abc", {"m-f"}, MessageEntries::Empty::none},
        {"  F.CVF ", {"m-f"}, MessageEntries::Empty::none}, // the stored file name
        {"text b", {"m-b"}, MessageEntries::Empty::none},
        {"zzz", {}, MessageEntries::Empty::nothingFound},
        {"", {"m-a", "m-f", "m-b"}, MessageEntries::Empty::none},
    };
    for (const Case &c : cases) {
        MessageEntryInputs inputs = loaded();
        inputs.searchText = QString::fromUtf8(c.query);
        const MessageEntries built = buildEntries(messages, inputs, kBase.toMSecsSinceEpoch());
        // Keeps the keys containing "m-", which drops the day chips.
        QStringList got = keys(built).filter(QStringLiteral("m-"));
        EXPECT_EQ(got, c.messageKeys) << c.query;
        EXPECT_EQ(built.empty, c.empty) << c.query;
    }
}

TEST(MessageEntries, EmptyUntilLoadedAndForAnEmptyChat)
{
    // Not loaded yet: even with a message at hand the result is noMessages.
    MessageEntryInputs inputs;
    EXPECT_EQ(buildEntries({text("a")}, inputs, 0).empty, MessageEntries::Empty::noMessages);
    inputs.loaded = true;
    inputs.searchText = QStringLiteral("x"); // an empty chat stays the empty hint while searching
    EXPECT_EQ(buildEntries({}, inputs, 0).empty, MessageEntries::Empty::noMessages);
}

TEST(MessageEntries, AppearWindowSurvivesRebuildsOnAFakeClock)
{
    const qint64 now = kBase.toMSecsSinceEpoch();
    QList<ChatMessage> messages{text("old", false, -10), text("new", true, 0)};
    // Half a second old at the first build, against ten minutes for the other message.
    messages[1].at = QDateTime::fromMSecsSinceEpoch(now - 500);
    auto appearing = [](const MessageEntries &built) {
        QStringList out;
        for (const MessageEntry &entry : built.entries)
            if (entry.appear)
                out << entry.key;
        return out;
    };
    MessageEntries first = buildEntries(messages, loaded(), now);
    EXPECT_EQ(appearing(first), QStringList{"m-new"});
    // A reload 1.5 s later keeps it, measured from when it was first shown.
    MessageEntries reload = buildEntries(messages, loaded(), now + 1500, first.memory);
    EXPECT_EQ(appearing(reload), QStringList{"m-new"});
    // Takes the memory of the reload, not of the first build, so the start time has to be carried
    // along. Since the first showing 2100 ms have passed, but only 600 ms since the reload; had
    // the reload restarted the window, the message would still appear.
    MessageEntries later = buildEntries(messages, loaded(), now + 2100, reload.memory);
    EXPECT_TRUE(appearing(later).isEmpty());
    // A message that arrives with a clock set a little ahead appears too.
    messages << text("ahead");
    messages.last().at = QDateTime::fromMSecsSinceEpoch(now + 2100 + 1500);
    EXPECT_EQ(appearing(buildEntries(messages, loaded(), now + 2100, later.memory)), QStringList{"m-ahead"});
}

TEST(MessageEntries, SelectionFlashAndPromoReachTheirEntries)
{
    const QList<ChatMessage> messages{text("a"), pendingOut("b")};
    MessageEntryInputs inputs = loaded();
    inputs.flashId = QStringLiteral("a");
    inputs.flashToken = 4;
    inputs.promoVisible = true;
    // Both messages share one day, so entry 0 is the chip, 1 is a and 2 is b. The promo goes with
    // b, the handoff target.
    MessageEntries built = buildEntries(messages, inputs, 0);
    EXPECT_EQ(built.entries[1].flashToken, 4);
    EXPECT_FALSE(built.entries[2].flashToken.has_value());
    EXPECT_TRUE(built.entries[2].promo);

    inputs.selecting = true;
    inputs.selectedIds = {QStringLiteral("a")};
    built = buildEntries(messages, inputs, 0);
    EXPECT_TRUE(built.entries[1].selected);
    EXPECT_FALSE(built.entries[2].selected);
    EXPECT_FALSE(built.entries[2].promo); // no bar while selecting, so no pill under it
}

TEST(MessageEntries, AppearWindowReachesAcrossLocalMidnight)
{
    TimeZoneScope zone("UTC-3");
    // Qt::LocalTime resolves against the current zone, so the scope above has to come first.
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime);
    const qint64 now = midnight.toMSecsSinceEpoch() + 500;
    QList<ChatMessage> messages{text("lastWeek"), text("justBefore")};
    // Exactly seven days earlier is the same time of day, so a window that compared clock times
    // without the date would wrongly include it.
    messages[0].at = QDateTime::fromMSecsSinceEpoch(now - 7 * 86'400'000LL);
    messages[1].at = QDateTime::fromMSecsSinceEpoch(now - 1000); // 23:59:59.5 the day before
    const MessageEntries built = buildEntries(messages, loaded(), now);
    QStringList appearing;
    for (const MessageEntry &entry : built.entries)
        if (entry.appear)
            appearing << entry.key;
    EXPECT_EQ(appearing, QStringList{"m-justBefore"});
}
