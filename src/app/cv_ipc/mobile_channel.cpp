/*
 * Turns calls from the native side into Qt signals. The single instance registers a handler that
 * reads the arguments leniently and picks serverEvent or clientEvent by the method name. Other
 * method names emit nothing, yet are still answered with a null value.
 */
#include "app/cv_ipc/mobile_channel.h"

#include "platform/channels/method_channel.h"

#include <QVariantMap>

namespace cv_ipc {

CvIpcMobileChannel &CvIpcMobileChannel::instance()
{
    // Never deleted, so the `this` captured by the handler stays valid until the program ends.
    static CvIpcMobileChannel *channel = new CvIpcMobileChannel();
    return *channel;
}

CvIpcMobileChannel::CvIpcMobileChannel()
{
    platform::MethodChannel(channelName()).setMethodCallHandler([this](platform::MethodCall call) -> QCoro::Task<QVariant> {
        const QVariantMap arguments = call.arguments.toMap();
        CvIpcMobileEvent event;
        event.method = call.method;
        const QVariant connId = arguments.value(QStringLiteral("connId"));
        bool isNumber = false;
        const double number = connId.toDouble(&isNumber);
        // A missing, null or non-numeric id becomes -1; 7.9 becomes 7.
        event.connId = connId.isValid() && !connId.isNull() && isNumber ? qint64(number) : -1;
        const QVariant line = arguments.value(QStringLiteral("line"));
        // Leaving the line unset keeps "no line" distinct from an empty line.
        if (line.typeId() == QMetaType::QString)
            event.line = line.toString();
        if (call.method == QLatin1String("serverConnected") || call.method == QLatin1String("serverLine")
            || call.method == QLatin1String("serverDisconnected"))
            Q_EMIT serverEvent(event);
        else if (call.method == QLatin1String("clientLine") || call.method == QLatin1String("clientDisconnected"))
            Q_EMIT clientEvent(event);
        co_return QVariant();
    });
}

} // namespace cv_ipc
