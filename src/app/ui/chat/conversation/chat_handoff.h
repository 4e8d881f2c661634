#pragma once

// Handing a sealed message out by hand, from the hand-out bar or the
// message menu: copying its armor or sharing it. Either records the message
// as handed off (never as delivered) and counts a manual hand-out, which
// may unlock the companion promotion.

#include "app/models/chat_message.h"
#include "app/ui/chat/conversation/chat_screen_send.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// Recomputes the promotion flags of the screen; only called while the
// screen lives.
using PromoRefresh = std::function<QCoro::Task<void>()>;

struct HandoffContext {
    QPointer<QWidget> screen;
    QString peer;
    PromoRefresh refreshPromo;
    // The store the mark goes to; the chat store when null.
    OutgoingStore *store = nullptr;
};

// Where a toast over the chat is centred: the screen's area in its window,
// once it is laid out.
std::optional<QRect> chatToastArea(const QWidget *screen);

// Copies the armor (the clipboard scan will not offer it back), confirms
// with the toast `secretMessageCopied` over the chat, marks the message
// handed off and counts the hand-out.
QCoro::Task<void> handoffCopy(HandoffContext context, ChatMessage message);

// Offers the armor to the system share sheet. Only a completed share shows
// `handoffDone`, marks the message and counts; a dismissed one records
// nothing.
QCoro::Task<void> handoffShare(HandoffContext context, ChatMessage message);

// Adds one to the manual hand-out count, then refreshes the promotion
// while the screen lives.
QCoro::Task<void> countManualHandoff(HandoffContext context);

} // namespace corvane
