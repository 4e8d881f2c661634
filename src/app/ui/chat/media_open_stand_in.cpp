#include "app/ui/chat/media_open_stand_in.h"

#include "app/ui/chat/chat_files.h"

namespace corvane {

// stand-in until the real one lands: only tells a missing file.
QCoro::Task<void> openMediaMessage(QWidget *context, IdentityKeys, ChatMessage message, QString peer)
{
    auto finding = storedCvfFile(context, peer, message);
    co_await std::move(finding);
}

} // namespace corvane
