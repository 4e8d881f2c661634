#include "app/services/screen_capture.h"

#include "app/services/app_flags.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"

namespace corvane {

QCoro::Task<void> ScreenCapture::apply(bool allowed)
{
    try {
        const platform::MethodChannel channel(QStringLiteral("corvane/screen_capture"));
        co_await channel.invokeMethod(QStringLiteral("setAllowed"), allowed);
    } catch (const std::exception &e) {
        platform::log(QStringLiteral("ScreenCapture"), QStringLiteral("setAllowed failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> ScreenCapture::applySaved()
{
    const bool allowed = AppFlags::allowScreenshots();
    co_await apply(allowed);
}

} // namespace corvane
