#pragma once

#include "platform/core/observable.h"

#include <QString>

#include <optional>

namespace corvane {

// A request to show one message of one chat.
struct HighlightRequest {
    QString messageId;
    QString peer;

    friend bool operator==(const HighlightRequest &, const HighlightRequest &) = default;
};

// The go-to-message request left for the chat screen of a peer: whoever
// finds a message elsewhere (the intake sheet) leaves it here; the screen of
// that peer takes it, now or when it opens, and clears it. Lives for the
// process and is never stored.
class ChatHighlight {
public:
    ChatHighlight() = delete;

    using Pending = platform::Observable<std::optional<HighlightRequest>>;

    static Pending &pending();
    // Clears the value first, so a request equal to the one still pending
    // notifies the screens again.
    static void request(const QString &messageId, const QString &peer);
};

} // namespace corvane
