#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVideoFrame>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace platform::ui {

class DecodeWatcher;

// One code found in a frame. A code whose content is binary (not text) has
// no raw value.
struct ScannedCode {
    std::optional<QString> rawValue;
};

// The codes of one frame, in the decoder's order.
struct ScanCapture {
    QList<ScannedCode> codes;
};

// Why the scanner shows no picture. The names are what a screen shows.
enum class ScannerErrorCode {
    noCamera,    // no video input, or none that can be opened
    startFailed, // the camera reported an error while starting or running
};
QString scannerErrorName(ScannerErrorCode code);

struct ScannerError {
    ScannerErrorCode code;
    QString message; // the camera's own words, for the log only
};

// Reads the QR codes of one image. Other barcode formats are not looked for.
// Safe to call on any thread.
ScanCapture decodeQrCodes(const QImage &image);

// Where the scanner's frames come from: the camera, or (tests) frames made
// by hand. A source emits frames after start() until stop(); a source that
// cannot run emits failed() instead.
class ScannerFrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void frameArrived(const QVideoFrame &frame);
    void failed(const platform::ui::ScannerError &error);
};

// The default video input through one capture session and its one video
// sink. Starting and stopping are asynchronous (the multimedia backend's).
class CameraFrameSource : public ScannerFrameSource {
    Q_OBJECT
public:
    explicit CameraFrameSource(QObject *parent = nullptr);
    ~CameraFrameSource() override;
    void start() override;
    void stop() override;

private:
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    bool m_failed = false;
};

// The scanner's controller: QR codes only. It runs the source, keeps the
// newest frame for the view, and decodes frames on a worker thread, one at
// a time: a frame that arrives while one is decoded waits in a single slot,
// replaced by any newer one. Frames and decoded texts stay in memory only.
class QrScannerController : public QObject {
    Q_OBJECT
public:
    // Without a source, the camera.
    explicit QrScannerController(std::unique_ptr<ScannerFrameSource> source = {}, QObject *parent = nullptr);
    ~QrScannerController() override;

    void start();
    // Stops the source and forgets the frames; pending results are dropped.
    void dispose();

    ScannerFrameSource *source() const { return m_source.get(); }
    const QVideoFrame &currentFrame() const { return m_frame; }
    const std::optional<ScannerError> &error() const { return m_error; }

    // Feeds one frame into the same path as the source's (the source does
    // this for every frame it emits).
    void pushFrame(const QVideoFrame &frame);

Q_SIGNALS:
    void frameChanged();
    // A decoded frame that holds at least one code.
    void detected(const platform::ui::ScanCapture &capture);
    // The decoder itself failed on a frame; scanning goes on.
    void detectError(const QString &message);
    void errorOccurred(const platform::ui::ScannerError &error);

private:
    void decodeFrameNow(const QVideoFrame &frame);
    void onDecoded();

    std::unique_ptr<ScannerFrameSource> m_source;
    QVideoFrame m_frame;
    std::optional<QVideoFrame> m_waiting;
    std::optional<ScannerError> m_error;
    DecodeWatcher *m_watcher = nullptr;
    bool m_decoding = false;
    bool m_disposed = false;
};

// The camera picture of a controller, scaled to cover the view (what does
// not fit is cropped), with the detection and error callbacks. When the
// scanner fails, the error builder's widget takes the picture's place.
class QrScannerView : public QWidget {
    Q_OBJECT
public:
    explicit QrScannerView(QrScannerController *controller, QWidget *parent = nullptr);

    using DetectCallback = std::function<void(const ScanCapture &)>;
    using DetectErrorCallback = std::function<void(const QString &)>;
    using ErrorBuilder = std::function<QWidget *(const ScannerError &)>;

    void setOnDetect(DetectCallback callback) { m_onDetect = std::move(callback); }
    // Without one, detection errors are ignored.
    void setOnDetectError(DetectErrorCallback callback) { m_onDetectError = std::move(callback); }
    void setErrorBuilder(ErrorBuilder builder);

    QWidget *errorWidget() const { return m_errorWidget; }

    // The rectangle a frame of `frameSize` covers in `area`: scaled to fill
    // it, centred, overflowing on one axis.
    static QRectF coverRect(const QSizeF &frameSize, const QRectF &area);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showError(const ScannerError &error);

    QPointer<QrScannerController> m_controller;
    DetectCallback m_onDetect;
    DetectErrorCallback m_onDetectError;
    ErrorBuilder m_errorBuilder;
    QPointer<QWidget> m_errorWidget;
};

// A frame holding a copy of `image` (tests and still sources).
QVideoFrame videoFrameFromImage(const QImage &image);

} // namespace platform::ui

Q_DECLARE_METATYPE(platform::ui::ScanCapture)
Q_DECLARE_METATYPE(platform::ui::ScannerError)
