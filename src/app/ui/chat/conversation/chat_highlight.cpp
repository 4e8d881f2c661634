/*
 * Keeps the pending request in one heap-allocated observable, created on first use and not deleted
 * at exit.
 */
#include "app/ui/chat/conversation/chat_highlight.h"

namespace corvane {

ChatHighlight::Pending &ChatHighlight::pending()
{
    static Pending *value = new Pending();
    return *value;
}

void ChatHighlight::request(const QString &messageId, const QString &peer)
{
    pending().set(std::nullopt);
    pending().set(HighlightRequest{messageId, peer});
}

} // namespace corvane
