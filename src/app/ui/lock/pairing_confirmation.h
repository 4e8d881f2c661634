#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvane {

// Asks the user whether a companion application may pair: brings the
// window to the front, asks for an unlock first while a lock screen is
// shown, then shows the application's name, its avatar and the four-digit
// code. True only when the user chose Allow. The whole flow runs inside the
// dialog gate. The root installs it as the local API's confirmation.
QCoro::Task<bool> confirmIpcPairing(QString name, QString code, std::optional<QByteArray> avatar);

// The companion's avatar as a centred circle, or null when there are no
// bytes or they are not an image.
QWidget *pairingAvatar(const std::optional<QByteArray> &avatar);

// "1 2 3 4": the code with one space between its characters.
QString spacedPairingCode(const QString &code);

} // namespace corvane
