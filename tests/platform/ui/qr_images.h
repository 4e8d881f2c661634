#pragma once

// QR codes drawn with libqrencode for the scanner's tests.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <qrencode.h>

namespace testing_support {

// One code of `text` (UTF-8, byte mode), `scale` pixels per module, with the
// standard quiet zone of four modules, black on white.
inline QImage qrImage(const QByteArray &bytes, int scale = 6, bool binary = false)
{
    QRcode *code = binary ? QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                              0, QR_ECLEVEL_M)
                          : QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    const int quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    QRcode_free(code);
    return image;
}

inline QImage qrImage(const QString &text, int scale = 6)
{
    return qrImage(text.toUtf8(), scale);
}

// Images side by side on white, `gap` apart.
inline QImage sideBySide(const QImage &left, const QImage &right, int gap = 40)
{
    QImage image(left.width() + gap + right.width(), qMax(left.height(), right.height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + gap, 0, right);
    return image;
}

} // namespace testing_support
