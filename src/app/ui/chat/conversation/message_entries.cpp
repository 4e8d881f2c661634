/*
 * Turns a chat's messages and the state of its screen into the flat list of rows to show.
 * buildEntries drives the rest: it normalises the query once, picks the message to hand out, then
 * makes a single pass over the messages. Nothing is kept between calls, so the memory it returns
 * has to be passed into the next build; without it the days are worked out again and running
 * entrances lose their start time.
 */
#include "app/ui/chat/conversation/message_entries.h"

#include <QDateTime>

#include <cstdlib>

namespace corvane {

QString searchQuery(const QString &searchText)
{
    return searchText.trimmed().toLower();
}

bool matchesSearch(const ChatMessage &message, const QString &query)
{
    // The blanks keep the three parts apart for a one-word query: text "ab" and file name "cd"
    // give "ab cd", which "bc" does not match.
    const QString haystack = message.text + QLatin1Char(' ') + message.fileName.value_or(QString()) +
                             QLatin1Char(' ') + message.cvfName.value_or(QString());
    return haystack.toLower().contains(query);
}

std::optional<QString> handoffTarget(const QList<ChatMessage> &messages, const MessageEntryInputs &inputs)
{
    if (inputs.notes || !searchQuery(inputs.searchText).isEmpty() || inputs.selecting || inputs.liveCompanion)
        return std::nullopt;
    // Messages come oldest first, so the walk starts at the end. An unsuitable newer message is
    // passed over and does not end the search.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const ChatMessage &message = messages[i];
        if (message.outgoing && !message.isFile() && !message.handedOff && !message.armored.isEmpty())
            return message.id;
    }
    return std::nullopt;
}

QString messageEntryKey(const QString &messageId)
{
    return QStringLiteral("m-") + messageId;
}

QString dayEntryKey(const QDate &day)
{
    return QStringLiteral("day-") + day.toString(Qt::ISODate);
}

QList<QDate> messageDays(const QList<ChatMessage> &messages)
{
    QList<QDate> days;
    days.reserve(messages.size());
    for (const ChatMessage &message : messages)
        days.append(message.at.toLocalTime().date());
    return days;
}

MessageEntries buildEntries(const QList<ChatMessage> &messages, const MessageEntryInputs &inputs, qint64 nowMs,
                            const MessageEntryMemory &memory)
{
    MessageEntries result;
    result.memory = memory;
    // Remembered days are matched to the messages by count alone: a caller whose messages change
    // without changing in number has to pass in an empty list of days.
    if (result.memory.days.size() != messages.size())
        result.memory.days = messageDays(messages);
    if (!inputs.loaded || messages.isEmpty()) {
        result.empty = MessageEntries::Empty::noMessages;
        return result;
    }
    const QString query = searchQuery(inputs.searchText);
    result.handoffId = handoffTarget(messages, inputs);
    QHash<QString, qint64> &seen = result.memory.appearSeen;
    const QList<QDate> &days = result.memory.days;

    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    // Only a guess at the size, with room for one extra row per eight messages: 80 messages
    // reserve 92.
    result.entries.reserve(messages.size() + messages.size() / 8 + 2);
    std::optional<QDate> previousDay;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages[i];
        if (!query.isEmpty() && !matchesSearch(message, query))
            continue;
        const QDate day = days[i];
        // An unset previousDay differs from every day, so the first row shown gets a chip. The
        // test comes after the search filter, so a day without hits gets none.
        if (day != previousDay) {
            MessageEntry chip;
            chip.kind = MessageEntry::Kind::dayChip;
            chip.key = dayEntryKey(day);
            chip.message = int(i);
            chip.day = day;
            result.entries.append(chip);
            previousDay = day;
        }
        if (query.isEmpty() && inputs.unreadAnchorId == message.id) {
            MessageEntry divider;
            divider.kind = MessageEntry::Kind::unreadDivider;
            divider.key = QStringLiteral("unread");
            divider.message = int(i);
            result.entries.append(divider);
        }
        MessageEntry entry;
        entry.key = messageEntryKey(message.id);
        entry.message = int(i);
        // An unset optional equals no id, so without a target no entry is marked.
        entry.handoff = result.handoffId == message.id;
        entry.promo = entry.handoff && inputs.promoVisible;
        entry.selected = inputs.selectedIds.contains(message.id);
        if (inputs.flashId == message.id)
            entry.flashToken = inputs.flashToken;
        if (!query.isEmpty()) {
            // Hits neither read nor write appearSeen, so searching starts no entrance.
            entry.searchHit = true;
        } else if (const auto first = seen.constFind(message.id); first == seen.constEnd()) {
            // A local time's instant costs a time zone lookup: only the
            // messages of the days around now can be that close to it.
            if (std::abs(day.daysTo(today)) <= 1 &&
                std::llabs(nowMs - message.at.toMSecsSinceEpoch()) < kAppearWindowMs) {
                // The window now counts from this build, not from the message's time. First built
                // at 10500, a message still appears in a rebuild at 12400 (1900 ms) but not at
                // 12500 (2000 ms).
                seen.insert(message.id, nowMs);
                entry.appear = true;
            }
        } else {
            entry.appear = nowMs - first.value() < kAppearWindowMs;
        }
        result.entries.append(entry);
    }
    // Only a query can lead here, since an empty chat has returned above.
    if (result.entries.isEmpty())
        result.empty = MessageEntries::Empty::nothingFound;
    return result;
}

} // namespace corvane
