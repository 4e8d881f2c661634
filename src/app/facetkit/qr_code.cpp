/*
 * Turns a text into a grid of dark and light modules with libqrencode and draws that grid with
 * QPainter. QrCodeView encodes once, when it is made, and keeps the matrix, so a repaint only
 * places and fills rectangles. The placement is worked out in device pixels by qrPlacement() and
 * divided by the pixel ratio again in paintQrCode(). A failed encoding leaves a null matrix, which
 * the painter accepts and shows as background alone.
 */
#include "app/facetkit/qr_code.h"

#include "platform/core/errors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QtMath>

#include <qrencode.h>

#include <cerrno>
#include <memory>

namespace facetkit {

const QrCodeStyle &st::qrCode()
{
    static const QrCodeStyle style{
        .side = 200,
        .margin = 8,
        .background = {0xFFFFFFFF, 0xFFFFFFFF},
        .modules = {0xFF000000, 0xFF000000},
    };
    return style;
}

QrMatrix QrMatrix::encode(const QString &text, QrErrorLevel level)
{
    // The length given to the encoder counts UTF-8 bytes, not characters: "é" is one QChar but two
    // bytes.
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        throw platform::ArgumentError(QStringLiteral("a QR code needs some text"));
    const QRecLevel ec = level == QrErrorLevel::quartile ? QR_ECLEVEL_Q : QR_ECLEVEL_L;
    // Version 0: the smallest that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, ec),
        &QRcode_free);
    // The library reports failure with a null result and leaves the reason in errno, so errno has
    // to be read before another call can change it.
    if (!code) {
        throw platform::ArgumentError(errno == ERANGE ? QStringLiteral("text too long for a QR code")
                                                      : QStringLiteral("QR encoding failed"));
    }
    QrMatrix matrix;
    matrix.m_size = code->width;
    const qsizetype count = qsizetype(code->width) * code->width;
    matrix.m_modules.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        matrix.m_modules[i] = char(code->data[i] & 1); // bit 0: dark
    return matrix;
}

QrPlacement qrPlacement(const QRect &codeArea, int modules)
{
    if (modules <= 0)
        return {};
    const int side = qMin(codeArea.width(), codeArea.height());
    // The division rounds down so the modules fit: 200 pixels and 29 modules give 6 pixels each,
    // 174 in all, with 13 left on each side. The minimum of 1 keeps a tiny area drawable, but the
    // code can then be larger than the area and its origin falls outside.
    const int module = qMax(1, side / modules);
    const int extent = module * modules;
    return {module, QPoint(codeArea.x() + (codeArea.width() - extent) / 2,
                           codeArea.y() + (codeArea.height() - extent) / 2)};
}

void paintQrCode(QPainter &painter, const QRect &area, const QrMatrix &matrix, int margin, const QrCodeStyle &style)
{
    const Brightness brightness = platform::ui::Theme::instance().brightness();
    painter.save();
    painter.fillRect(area, style.background.color(brightness));
    if (matrix.isNull()) {
        painter.restore();
        return;
    }
    // Whole device pixels per module: the sizes are worked out in device
    // pixels and drawn back in logical ones without antialiasing, so every
    // module edge falls on a device pixel edge.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRect code = area.adjusted(margin, margin, -margin, -margin);
    // At a ratio of 1.5, 200 logical pixels become 300 device pixels; 29 modules then take 10
    // each, and `module` below is 10 / 1.5 logical pixels.
    const QRect codeDevice(0, 0, qFloor(code.width() * ratio), qFloor(code.height() * ratio));
    const QrPlacement place = qrPlacement(codeDevice, matrix.size());
    const QPointF origin = QPointF(code.topLeft()) + QPointF(place.origin) / ratio;
    const qreal module = place.module / ratio;
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor dark = style.modules.color(brightness);
    for (int y = 0; y < matrix.size(); ++y) {
        // Runs of dark modules in a row as one rectangle each.
        int x = 0;
        while (x < matrix.size()) {
            if (!matrix.dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < matrix.size() && matrix.dark(x, y))
                ++x;
            painter.fillRect(QRectF(origin.x() + start * module, origin.y() + y * module, (x - start) * module, module),
                             dark);
        }
    }
    painter.restore();
}

QrCodeView::QrCodeView(const QString &text, QrErrorLevel level, QWidget *parent, const QrCodeStyle &style)
    : QWidget(parent), m_text(text), m_level(level), m_style(style)
{
    try {
        m_matrix = QrMatrix::encode(text, level);
    } catch (const platform::ArgumentError &) {
        // Shown as the empty white square; the text stays beside it.
    }
    // Needs m_style to be set, as sizeHint() reads it: the stock style gives 200 + 2 * 8 = 216
    // pixels a side. A failed encoding keeps the same size.
    setFixedSize(sizeHint());
}

QSize QrCodeView::sizeHint() const
{
    const int side = m_style.side + 2 * m_style.margin;
    return {side, side};
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize hint = sizeHint();
    const QRect area(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint);
    paintQrCode(painter, area, m_matrix, m_style.margin, m_style);
}

} // namespace facetkit
