/*
 * Asks the host program's camera over a method channel and turns its untyped answer into a file
 * path, nothing, or an exception.
 */
#include "app/services/macos_camera_capture.h"

#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"

namespace corvane {

namespace {

// The name is taken by value, so the coroutine keeps its own copy while it waits for the host.
QCoro::Task<std::optional<QString>> invoke(QString method)
{
    const platform::MethodChannel channel(QStringLiteral("corvane/macos_camera"));
    const QVariant answer = co_await channel.invokeMethod(method);
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt; // the window closed without a capture
    if (answer.typeId() != QMetaType::QString)
        throw platform::FormatException(QStringLiteral("The camera answered no path"));
    const QString path = answer.toString();
    // An empty path counts as no capture, so a path that callers receive has text.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace

QCoro::Task<std::optional<QString>> MacosCameraCapture::capturePhoto()
{
    return invoke(QStringLiteral("capturePhoto"));
}

QCoro::Task<std::optional<QString>> MacosCameraCapture::captureVideo()
{
    return invoke(QStringLiteral("captureVideo"));
}

} // namespace corvane
