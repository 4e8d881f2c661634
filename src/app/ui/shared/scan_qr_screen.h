#pragma once

#include "platform/ui/qr_scanner_view.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace facetkit {
class SecondaryButton;
}

namespace corvane {

// Shows the QR scanner with `title` above its scan window and gives the
// trimmed text of the first code that carries any non-blank text, or nothing
// when the user closes the scanner. In a window at least 600 wide it is a
// centred 480 × 600 card, in a narrower one a page on the nearest navigator.
// Callers (adding a contact, importing a seed phrase) offer their scan action
// only where ScanQrScreen::supported is true.
QCoro::Task<std::optional<QString>> scanQr(QWidget *context, QString title);

// The painter of the dimmed surround and the corner brackets of the scan
// window: a `windowSize` square centred in the painted area.
struct QrOverlayPainter {
    int windowSize = 240;
    QColor frameColor;

    void paint(QPainter &painter, const QSize &size) const;
    // The picture depends on the colour alone (and the size it is painted at).
    bool shouldRepaint(const QrOverlayPainter &previous) const { return frameColor != previous.frameColor; }
};

// The overlay above the camera picture: the painter's picture, kept as a
// pixmap per size so camera frames never repaint it, and the title 28 above
// the scan window (never closer than 16 to the top). Clicks pass through.
class ScanOverlay : public QWidget {
    Q_OBJECT
public:
    ScanOverlay(int windowSize, QString title, QColor frameColor, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // How often the painter's picture was made (tests).
    int pictureRenders() const { return m_renders; }
    // The title's top for an area of `areaHeight`.
    static int titleTop(int areaHeight, int windowSize = 240);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTitle();

    QrOverlayPainter m_painter;
    QrOverlayPainter m_paintedWith;
    QPixmap m_picture;
    QLabel *m_title;
    int m_renders = 0;
};

// The scanner screen: the camera picture scaled to cover its area, the
// overlay, and a Close button at the bottom. The first capture with a code
// carrying non-blank text closes the screen's route with that text trimmed,
// once; a missing camera shows "Camera unavailable", a camera that cannot
// be used "Camera unavailable: " and the error's name, in place of the
// picture.
class ScanQrScreen : public QWidget {
    Q_OBJECT
public:
    // This platform has a camera scanner (with the camera's absence shown
    // inside the screen), so callers show their scan actions.
    static constexpr bool supported = true;

    // Without a source, the camera.
    explicit ScanQrScreen(QString title, std::unique_ptr<platform::ui::ScannerFrameSource> source = {},
                          QWidget *parent = nullptr);
    ~ScanQrScreen() override;

    const QString &title() const { return m_title; }
    platform::ui::QrScannerController *controller() const { return m_controller; }
    platform::ui::QrScannerView *scannerView() const { return m_view; }
    ScanOverlay *overlay() const { return m_overlay; }
    facetkit::SecondaryButton *closeButton() const { return m_close; }

    // Where the screens that scanQr opens take their frames from; an empty
    // factory (the default) means the camera. Tests put stand-ins here.
    using FrameSourceFactory = std::function<std::unique_ptr<platform::ui::ScannerFrameSource>()>;
    static void setFrameSourceFactory(FrameSourceFactory factory);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onDetect(const platform::ui::ScanCapture &capture);
    void finish(const QString &text);
    QWidget *buildCameraError(const platform::ui::ScannerError &error);
    void place();

    QString m_title;
    platform::ui::QrScannerController *m_controller;
    platform::ui::QrScannerView *m_view;
    ScanOverlay *m_overlay;
    facetkit::SecondaryButton *m_close;
    bool m_done = false;
};

} // namespace corvane
