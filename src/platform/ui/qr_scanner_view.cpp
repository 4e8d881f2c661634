/*
 * Shows live camera frames and reports the QR codes seen in them. Frames go from a source to the
 * controller, which keeps the newest for the view to paint and has them decoded on a pool thread,
 * one at a time. Codes and decode errors come back through a future watcher as signals, which the
 * view passes to its callbacks. A camera failure takes another path: the controller stores it and
 * the view lays an error widget over the picture.
 */
#include "platform/ui/qr_scanner_view.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFutureWatcher>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

#include <ZXing/ReadBarcode.h>

#include <cstring>
#include <exception>

namespace platform::ui {

namespace {

struct DecodeOutcome {
    ScanCapture capture;
    QString error;
};

// Runs on a pool thread. Exceptions become text here, since one left to escape would be thrown
// again where onDecoded() reads the result.
DecodeOutcome decodeFrame(QVideoFrame frame)
{
    DecodeOutcome outcome;
    try {
        outcome.capture = decodeQrCodes(frame.toImage());
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    } catch (...) {
        outcome.error = QStringLiteral("unknown failure");
    }
    return outcome;
}

} // namespace

QString scannerErrorName(ScannerErrorCode code)
{
    switch (code) {
    case ScannerErrorCode::noCamera: return QStringLiteral("noCamera");
    case ScannerErrorCode::startFailed: return QStringLiteral("startFailed");
    }
    return QStringLiteral("startFailed");
}

ScanCapture decodeQrCodes(const QImage &image)
{
    ScanCapture capture;
    if (image.isNull())
        return capture;
    // The decoder binarises luminance anyway; one grey plane is the cheapest
    // form to hand it.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so `grey` must outlive the decoding. The row stride is passed
    // because QImage pads rows to four bytes: a row 10 pixels wide takes 12.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        ScannedCode code;
        // A binary code is still reported, but its rawValue is not filled in.
        if (result.contentType() != ZXing::ContentType::Binary)
            code.rawValue = QString::fromStdString(result.text());
        capture.codes.append(code);
    }
    return capture;
}

QVideoFrame videoFrameFromImage(const QImage &image)
{
    const QImage source = image.convertToFormat(QImage::Format_RGBA8888);
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_RGBA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // The two row strides may differ, so rows are copied one by one. Were the image's rows 12
    // bytes and the frame's 16, each copy would take 12 bytes and the target advance by 16.
    const int rowBytes = qMin(int(source.bytesPerLine()), frame.bytesPerLine(0));
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), source.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    return frame;
}

// ---- the camera as a frame source ----

CameraFrameSource::CameraFrameSource(QObject *parent)
    : ScannerFrameSource(parent), m_session(new QMediaCaptureSession(this)), m_sink(new QVideoSink(this))
{
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            Q_EMIT frameArrived(frame);
    });
}

CameraFrameSource::~CameraFrameSource()
{
    if (m_camera)
        m_camera->stop();
}

// The camera is made on the first call and reused after stop(). A failure is final for this
// source: later calls return at once.
void CameraFrameSource::start()
{
    if (m_failed)
        return;
    if (!m_camera) {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            m_failed = true;
            // Reported on the next turn, like a failure of the camera itself.
            QTimer::singleShot(0, this, [this] {
                Q_EMIT failed({ScannerErrorCode::noCamera, QStringLiteral("no video input")});
            });
            return;
        }
        m_camera = new QCamera(device, this);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
            // Only the first error is reported.
            if (error == QCamera::NoError || m_failed)
                return;
            m_failed = true;
            Q_EMIT failed({ScannerErrorCode::startFailed, text});
        });
        m_session->setCamera(m_camera);
    }
    m_camera->start();
}

void CameraFrameSource::stop()
{
    if (m_camera)
        m_camera->stop();
}

// ---- the controller ----

class DecodeWatcher : public QFutureWatcher<DecodeOutcome> {
public:
    using QFutureWatcher<DecodeOutcome>::QFutureWatcher;
};

// A null `source` selects the default camera.
QrScannerController::QrScannerController(std::unique_ptr<ScannerFrameSource> source, QObject *parent)
    : QObject(parent), m_source(source ? std::move(source) : std::make_unique<CameraFrameSource>())
{
    qRegisterMetaType<ScanCapture>();
    qRegisterMetaType<ScannerError>();
    connect(m_source.get(), &ScannerFrameSource::frameArrived, this, &QrScannerController::pushFrame);
    connect(m_source.get(), &ScannerFrameSource::failed, this, [this](const ScannerError &error) {
        // The first failure is kept, so a view that gets its error builder later can still show
        // it.
        if (m_disposed || m_error)
            return;
        m_error = error;
        qDebug().noquote() << QStringLiteral("[QrScanner] camera failed: %1 (%2)")
                                  .arg(scannerErrorName(error.code), error.message);
        Q_EMIT errorOccurred(error);
    });
}

QrScannerController::~QrScannerController()
{
    dispose();
    if (m_watcher) {
        // A decode still running finishes on its own copy of the frame; its
        // result has nobody to go to.
        m_watcher->disconnect(this);
    }
}

void QrScannerController::start()
{
    if (!m_disposed)
        m_source->start();
}

void QrScannerController::dispose()
{
    if (m_disposed)
        return;
    // Set before the source stops, so a frame delivered during the stop is already ignored by
    // pushFrame().
    m_disposed = true;
    m_source->stop();
    m_frame = QVideoFrame();
    m_waiting.reset();
}

// While a decode runs, only the newest frame waits. If frames 2 and 3 arrive during the decoding
// of 1, 3 replaces 2 and is decoded next; both are still offered for painting.
void QrScannerController::pushFrame(const QVideoFrame &frame)
{
    if (m_disposed || !frame.isValid())
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
    // The watcher's own running state lags until a pool thread picks the
    // work up; the controller's flag does not.
    if (m_decoding)
        m_waiting = frame;
    else
        decodeFrameNow(frame);
}

void QrScannerController::decodeFrameNow(const QVideoFrame &frame)
{
    if (!m_watcher) {
        m_watcher = new DecodeWatcher(this);
        connect(m_watcher, &QFutureWatcherBase::finished, this, &QrScannerController::onDecoded);
    }
    m_decoding = true;
    m_watcher->setFuture(QtConcurrent::run(decodeFrame, frame));
}

void QrScannerController::onDecoded()
{
    m_decoding = false;
    // The outcome must be read before decodeFrameNow() gives the watcher its next future. A decode
    // that ends after dispose() is dropped just below.
    const DecodeOutcome outcome = m_watcher->future().result();
    if (m_disposed)
        return;
    if (m_waiting) {
        const QVideoFrame next = *std::exchange(m_waiting, std::nullopt);
        decodeFrameNow(next);
    }
    // Signals go out last, when the next decode is already under way and the flags are settled. A
    // frame without codes emits nothing.
    if (!outcome.error.isEmpty())
        Q_EMIT detectError(outcome.error);
    else if (!outcome.capture.codes.isEmpty())
        Q_EMIT detected(outcome.capture);
}

// ---- the view ----

QrScannerView::QrScannerView(QrScannerController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    // paintEvent() fills the whole area with black first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    connect(controller, &QrScannerController::frameChanged, this, [this] {
        if (!m_errorWidget)
            update();
    });
    connect(controller, &QrScannerController::detected, this, [this](const ScanCapture &capture) {
        if (m_onDetect)
            m_onDetect(capture);
    });
    connect(controller, &QrScannerController::detectError, this, [this](const QString &message) {
        if (m_onDetectError)
            m_onDetectError(message);
    });
    connect(controller, &QrScannerController::errorOccurred, this, &QrScannerView::showError);
}

void QrScannerView::setErrorBuilder(ErrorBuilder builder)
{
    m_errorBuilder = std::move(builder);
    // The camera may have failed before a builder was set; the stored error is shown now.
    if (m_controller && m_controller->error() && !m_errorWidget)
        showError(*m_controller->error());
}

void QrScannerView::showError(const ScannerError &error)
{
    if (m_errorWidget || !m_errorBuilder)
        return;
    m_errorWidget = m_errorBuilder(error);
    // A builder may answer null: the video area then stays as it is, and setting a builder again
    // makes another attempt.
    if (!m_errorWidget)
        return;
    m_errorWidget->setParent(this);
    m_errorWidget->setGeometry(rect());
    m_errorWidget->show();
    update();
}

// Scales the frame to cover the area, centred, with the excess hanging over the edges. A 640x480
// frame in a 300x300 area becomes 400x300 with its left edge at -50, losing 50 on each side.
QRectF QrScannerView::coverRect(const QSizeF &frameSize, const QRectF &area)
{
    if (frameSize.isEmpty() || area.isEmpty())
        return area;
    const QSizeF scaled = frameSize.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(), scaled);
    target.moveCenter(area.center());
    return target;
}

void QrScannerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_errorWidget || !m_controller)
        return;
    QVideoFrame frame = m_controller->currentFrame();
    if (!frame.isValid())
        return;
    painter.setClipRect(rect());
    QVideoFrame::PaintOptions options;
    options.backgroundColor = Qt::black;
    // The target rectangle already has the frame's proportions, so painting must not fit it a
    // second time.
    options.aspectRatioMode = Qt::IgnoreAspectRatio;
    frame.paint(&painter, coverRect(QSizeF(frame.size()), QRectF(rect())), options);
}

void QrScannerView::resizeEvent(QResizeEvent *event)
{
    // No layout manages the error widget, so it is resized by hand.
    if (m_errorWidget)
        m_errorWidget->setGeometry(QRect(QPoint(), event->size()));
    QWidget::resizeEvent(event);
}

} // namespace platform::ui
