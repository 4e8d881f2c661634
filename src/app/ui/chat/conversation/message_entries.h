#pragma once

#include "app/models/chat_message.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace corvane {

// What the message list of a chat shows besides the messages themselves.
// Two equal inputs give the same entries, so the screen rebuilds the list
// only when one of them changes (never for a keystroke in the composer).
struct MessageEntryInputs {
    bool loaded = false;     // the first load has answered
    QString searchText;      // the search field's text, only while searching
    bool notes = false;      // the chat with the own address
    bool selecting = false;
    QSet<QString> selectedIds;
    std::optional<QString> unreadAnchorId;
    std::optional<QString> flashId;
    int flashToken = 0;
    bool promoVisible = false;
    bool liveCompanion = false; // a paired companion connection is live

    friend bool operator==(const MessageEntryInputs &, const MessageEntryInputs &) = default;
};

// What the list remembers from one build to the next.
struct MessageEntryMemory {
    // Message id -> when the list first showed it as new (ms since epoch).
    QHash<QString, qint64> appearSeen;
    // The local day of each message, worked out once per load (messageDays).
    QList<QDate> days;
};

struct MessageEntry {
    enum class Kind { dayChip, unreadDivider, message };

    Kind kind = Kind::message;
    // Stable across builds: a day's chip, the one divider, a message's id.
    QString key;
    // The message it stands for (index into the messages); for a day chip,
    // the first message of that day.
    int message = -1;
    QDate day; // day chips
    bool handoff = false;   // carries the hand-out bar
    bool promo = false;     // the companion promo pill sits under it
    bool selected = false;
    bool appear = false;    // runs the entrance animation when first built
    bool searchHit = false; // inert but for a tap that opens it
    std::optional<int> flashToken;

    friend bool operator==(const MessageEntry &, const MessageEntry &) = default;
};

struct MessageEntries {
    enum class Empty { none, noMessages, nothingFound };

    Empty empty = Empty::none;
    QList<MessageEntry> entries; // oldest first
    std::optional<QString> handoffId;
    MessageEntryMemory memory;   // to hand to the next build
};

// A new message entrance runs while it is younger than this, also across
// rebuilds that happen during it.
inline constexpr qint64 kAppearWindowMs = 2000;

// The list keys of a message's entry and of a day's chip.
QString messageEntryKey(const QString &messageId);
QString dayEntryKey(const QDate &day);

// The search text as the list matches it: trimmed, in lower case.
QString searchQuery(const QString &searchText);
// Whether a message matches a (normalised, non-empty) query: its text, its
// file name or its stored file name contains it, in any case.
bool matchesSearch(const ChatMessage &message, const QString &query);
// The one outgoing text waiting to be handed out by hand: the newest one
// with an armor that is not handed off; none in the notes chat, while a
// query filters, while selecting or while a companion is connected.
std::optional<QString> handoffTarget(const QList<ChatMessage> &messages, const MessageEntryInputs &inputs);
// The local day of every message's stored time.
QList<QDate> messageDays(const QList<ChatMessage> &messages);

// The entries of the message list: a chip before the first message of each
// local day, the unread divider before the anchor (not under a query), and
// one entry per (matching) message. Pure: the clock's time comes in `nowMs`.
MessageEntries buildEntries(const QList<ChatMessage> &messages, const MessageEntryInputs &inputs, qint64 nowMs,
                            const MessageEntryMemory &memory = {});

} // namespace corvane
