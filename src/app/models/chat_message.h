#pragma once

#include "platform/core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvane {

// One stored message of a chat. A message is a file message exactly when
// cvfName is present; every other message is a text message.
struct ChatMessage {
    QString id;
    // The plain text; for a file message the note that came with the file.
    QString text;
    // Sealed by the user's own key (typed here, or taken back in).
    bool outgoing = false;
    // When the message entered this history (local time, milliseconds).
    QDateTime at;
    // The sent time carried by the envelope or container header (UTC).
    std::optional<QDateTime> sentAt;
    std::optional<QDateTime> editedAt;
    // The envelope's opaque meta text, kept so an edit can seal it again.
    std::optional<QString> meta;
    // "" for a file message.
    QString armored;
    // 64 lower-case hex digits: ChatStore::armorSha of the armor, or the
    // SHA-256 of the whole .cvf file.
    QString armorSha;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    // The container's file name in the chat's archive folder.
    std::optional<QString> cvfName;
    // The armored text has left the program. Incoming and file messages
    // always have.
    bool handedOff = true;
    // A paired companion application took it.
    bool delivered = false;

    bool isFile() const { return cvfName.has_value(); }

    ChatMessage withHandedOff(bool delivered) const;

    // Keys in a fixed order; optional keys only when present, "handedOff"
    // only when false and "delivered" only when true. Times outside the
    // range peers represent are a RangeError.
    platform::Json toJson() const;
    // Wrong types throw FormatException naming the field; a time the program
    // cannot represent throws RangeError. Unknown keys are ignored.
    static ChatMessage fromJson(const platform::Json &json);

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};

// One row of the chats list.
struct ChatSummary {
    QString peer;
    // The start of the chat's last message (at most kPreviewLength code
    // units), its preview in the list; "" for an empty chat.
    QString lastText;
    // The `at` of that message (local time); absent for an empty chat.
    std::optional<QDateTime> lastAt;
    bool lastOutgoing = false;
    // Incoming messages not yet read.
    int unreadCount = 0;

    // The list shows one line of the last message, and the index holding
    // every summary is read and written on each intake: a message of any
    // size keeps only this much of its start here.
    static constexpr qsizetype kPreviewLength = 256;
    static QString previewOf(const QString &text);

    // An empty chat of `peer`.
    static ChatSummary emptyOf(const QString &peer) { return ChatSummary{peer, {}, std::nullopt, false, 0}; }

    platform::Json toJson() const;
    static ChatSummary fromJson(const platform::Json &json);

    friend bool operator==(const ChatSummary &, const ChatSummary &) = default;
};

} // namespace corvane
