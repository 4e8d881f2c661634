#pragma once

// The chat index, private to the chat store; open to the store's tests so
// the memo's rules are checked directly.

#include "app/models/chat_message.h"
#include "platform/core/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvane::chat_store_internal {

struct Index {
    // At most one summary per peer. Not the display order: a rewritten
    // summary moves to the end.
    QList<ChatSummary> chats;
    // The armor memo: [digest, peer], oldest first, one pair per digest.
    // The only road by which a repeated intake is recognised.
    QList<std::pair<QString, QString>> armors;

    static constexpr qsizetype kMaxArmors = 500;

    // Moves the digest to the newest place with the given peer; drops the
    // oldest pairs beyond kMaxArmors.
    void rememberArmor(const QString &digest, const QString &peer);
    void forgetArmor(const QString &digest);
    void forgetArmorsOf(const QString &peer);
    std::optional<QString> armorPeer(const QString &digest) const;

    // Removes the peer's summaries and answers the unread count of the last
    // one removed (0 when there was none).
    int takeSummariesOf(const QString &peer);

    // {"chats": [...], "armors": [[digest, peer], ...]}.
    platform::Json toJson() const;
    // Missing or null lists read as empty; every chat must be an object and
    // every memo entry an array starting with two strings (more ignored).
    static Index fromJson(const platform::Json &json);

    friend bool operator==(const Index &, const Index &) = default;
};

} // namespace corvane::chat_store_internal
