#include "app/keyshift/keyboard_input_source.h"

#include "platform/channels/method_channel.h"
#include "platform/core/log.h"

namespace keyshift {

namespace {

// Plain functions, so that no string literal sits in the coroutine's frame
// (g++ 12 cannot compile a QStringLiteral there).
QCoro::Task<QVariant> invokeSelect(const QString &lang)
{
    const platform::MethodChannel channel(QStringLiteral("keyshift/input_source"));
    return channel.invokeMethod(QStringLiteral("select"), QVariantMap{{QStringLiteral("lang"), lang}});
}

void logFailure(const QString &lang, const std::exception_ptr &failure)
{
    // The converted text stays either way; a switch that did not happen only
    // means the user changes the layout by hand.
    QString error = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
    }
    platform::log(QStringLiteral("KeyboardInputSource"), QStringLiteral("select(%1) failed: %2").arg(lang, error));
}

} // namespace

QCoro::Task<void> KeyboardInputSource::select(const KeyboardLayout &layout)
{
    const QString lang = layout.lang;
    std::exception_ptr failure;
    try {
        auto answer = invokeSelect(lang);
        co_await std::move(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(lang, failure);
}

} // namespace keyshift
