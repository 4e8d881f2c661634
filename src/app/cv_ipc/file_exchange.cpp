/*
 * Recognises content addresses by their prefix, matching case, and has the native side turn one
 * into a local path; importFile does not test the prefix itself, so that choice is the caller's.
 */
#include "app/cv_ipc/file_exchange.h"

#include "app/cv_ipc/mobile_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"

#include <QVariantMap>

namespace cv_ipc {

bool CvIpcFileExchange::isContentUri(const QString &text)
{
    return text.startsWith(QLatin1String("content://"));
}

QCoro::Task<QString> CvIpcFileExchange::importFile(QString uri)
{
    CvIpcMobileChannel::instance();
    const platform::MethodChannel channel(CvIpcMobileChannel::channelName());
    const QVariantMap arguments{{QStringLiteral("uri"), uri}};
    const QVariant answer = co_await channel.invokeMethod(QStringLiteral("importFile"), arguments);
    // A null answer converts to an empty text, so one test covers both.
    const QString path = answer.toString();
    if (path.isEmpty())
        throw platform::StateError(QStringLiteral("importFile returned no path"));
    co_return path;
}

} // namespace cv_ipc
