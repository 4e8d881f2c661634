#pragma once

#include "app/crypto/identity_keys.h"
#include "app/ui/chat/chat_focus_node.h"

#include <QPointer>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// What the chats screen hands a conversation it opens.
struct ChatScreenFields {
    IdentityKeys keys;
    QString peer;
    std::optional<QString> initialText;
    QPointer<ChatFocusNode> focus; // the pane's composer focus; none for a page
    bool embedded = false;         // in the detail pane, not a pushed page
    bool active = true;
    std::function<void()> onClose;
    std::function<void(const QString &peer)> onMigrateToPane;
    std::function<QCoro::Task<void>(const QString &peer, std::optional<QString> initialText)> onOpenChat;
};

} // namespace corvane
