#pragma once

// QR codes, once for the program: the module matrix of a text, a painter
// that draws it in whole device pixels, and a view.

#include "app/facetkit/style.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace facetkit {

// A QR code: dark modules on white in both themes, as scanners expect. Kept
// here rather than with the kit's other styles: only the code's views use it.
struct QrCodeStyle {
    int side = 0;           // the code's square, logical pixels
    int margin = 0;         // white around it
    FixedColor background;
    FixedColor modules;
};

namespace st {
const QrCodeStyle &qrCode();
} // namespace st

// The error-correction levels the program uses: L (7 %) where the code
// stands alone, Q (25 %) where a badge covers part of it.
enum class QrErrorLevel { low, quartile };

// The modules of one QR code, row by row; true is dark. Pure data: no
// widget or painter is involved in making it.
class QrMatrix {
public:
    QrMatrix() = default;

    // The UTF-8 bytes of `text` in 8-bit mode, so case and every character
    // stay as given; the smallest version that holds them. An empty text or
    // one too long for any version is an ArgumentError.
    static QrMatrix encode(const QString &text, QrErrorLevel level);

    int size() const { return m_size; } // modules per side; 0 when null
    bool isNull() const { return m_size == 0; }
    bool dark(int x, int y) const { return m_modules[qsizetype(y) * m_size + x] != 0; }

    friend bool operator==(const QrMatrix &, const QrMatrix &) = default;

private:
    int m_size = 0;
    QByteArray m_modules; // size × size, 0 or 1
};

// Where the modules go inside `codeArea`, in device pixels: the largest
// whole number of device pixels per module that lets the code fit, the
// code centred. The area is in device pixels too.
struct QrPlacement {
    int module = 0;    // device pixels per module
    QPoint origin;     // the top-left module's corner
};
QrPlacement qrPlacement(const QRect &codeArea, int modules);

// Paints `matrix` on white over `area` (the painter's logical coordinates):
// the whole area white, the code inside it `margin` in from every edge,
// each module a block of whole device pixels without antialiasing, so the
// code stays sharp at every device pixel ratio.
void paintQrCode(QPainter &painter, const QRect &area, const QrMatrix &matrix, int margin,
                 const QrCodeStyle &style = st::qrCode());

// A QR code of a text: `side` logical pixels of code inside `margin` of
// white on every side. A text that cannot be encoded shows the white
// square alone.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    QrCodeView(const QString &text, QrErrorLevel level, QWidget *parent = nullptr,
               const QrCodeStyle &style = st::qrCode());

    QString text() const { return m_text; }
    QrErrorLevel level() const { return m_level; }
    const QrMatrix &matrix() const { return m_matrix; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QrErrorLevel m_level;
    QrMatrix m_matrix;
    QrCodeStyle m_style;
};

} // namespace facetkit
