/*
 * Passes the capture setting to the host and remembers in one process-wide flag whether the host
 * supports it. applySaved() reads the stored choice and goes through apply(), which absorbs
 * standard exceptions, so callers learn about support only from isAvailable().
 */
#include "app/services/screen_capture.h"

#include "app/services/app_flags.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"

namespace corvane {

namespace {

bool &available()
{
    static bool value = true;
    return value;
}

} // namespace

QCoro::Task<void> ScreenCapture::apply(bool allowed)
{
    try {
        const platform::MethodChannel channel(QStringLiteral("corvane/screen_capture"));
        auto setting = channel.invokeMethod(QStringLiteral("setAllowed"), allowed);
        co_await std::move(setting);
        // A successful call also takes back an earlier "not available".
        available() = true;
    } catch (const platform::MissingPluginException &e) {
        // The host's way of saying the desktop has no such protection.
        available() = false;
        platform::log(QStringLiteral("ScreenCapture"), QStringLiteral("setAllowed failed: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        // Other failures say nothing about support, so the flag keeps its last value.
        platform::log(QStringLiteral("ScreenCapture"), QStringLiteral("setAllowed failed: ") + QString::fromUtf8(e.what()));
    }
}

bool ScreenCapture::isAvailable()
{
    return available();
}

QCoro::Task<void> ScreenCapture::applySaved()
{
    const bool allowed = AppFlags::allowScreenshots();
    co_await apply(allowed);
}

} // namespace corvane
