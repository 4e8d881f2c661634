#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace cv_ipc {

// One call of the native side of a mobile platform's socket relay.
struct CvIpcMobileEvent {
    QString method;
    qint64 connId = -1;
    std::optional<QString> line;
};

// The relay through which a mobile platform's native server hands its
// connections over the "cv_ipc" channel. This platform's native side never
// makes these calls; the instance exists so the kit is whole, and is created
// the first time activation or the file import uses the channel.
class CvIpcMobileChannel : public QObject {
    Q_OBJECT
public:
    static QString channelName() { return QStringLiteral("cv_ipc"); }
    static CvIpcMobileChannel &instance();

Q_SIGNALS:
    // "serverConnected", "serverLine" and "serverDisconnected".
    void serverEvent(const cv_ipc::CvIpcMobileEvent &event);
    // "clientLine" and "clientDisconnected".
    void clientEvent(const cv_ipc::CvIpcMobileEvent &event);

private:
    CvIpcMobileChannel();
};

} // namespace cv_ipc
