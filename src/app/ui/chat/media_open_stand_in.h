#pragma once

// stand-in until the real one lands: the media viewers provide
// openMediaMessage; remove this pair once they are on the branch.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

class QWidget;

namespace corvane {

// Opens a file message's media in its viewer; completes when it closed.
QCoro::Task<void> openMediaMessage(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer);

} // namespace corvane
