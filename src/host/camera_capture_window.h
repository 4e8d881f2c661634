#pragma once

#include "platform/core/clock.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace corvane_host {

enum class CameraCaptureMode { photo, video };

// What the capture window needs of the camera. The real one runs Qt
// Multimedia on GStreamer; tests drive a fake. Every result arrives as a
// signal on the interface thread.
class CameraBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Prepares the session for `mode`: the default camera, for a video also
    // the default microphone when there is one. False when there is no
    // usable camera; the window then cannot capture.
    virtual bool setupSession(CameraCaptureMode mode) = 0;
    // The live picture (owned by the caller), keeping the aspect ratio on black.
    virtual QWidget *createPreview() = 0;
    // Start and stop run asynchronously; they never block the window.
    virtual void startSession() = 0;
    virtual void stopSession() = 0;
    // One JPEG photo: photoCaptured or photoFailed follows.
    virtual void capturePhoto() = 0;
    // Records into `path`, an existing empty file that the caller made;
    // recordingFinished follows stopRecording (or a failure) once.
    virtual void startRecording(const QString &path) = 0;
    virtual void stopRecording() = 0;
    // The extension of the movie container in use, without the dot.
    virtual QString movieExtension() const = 0;

Q_SIGNALS:
    // The camera reported an error; before any capture it means there is no
    // usable camera.
    void cameraFailed(const QString &message);
    void photoCaptured(const QByteArray &jpeg);
    void photoFailed(const QString &message);
    // `error` is empty when the recorder reported none.
    void recordingFinished(const QString &error);
};

// The backend on Qt Multimedia: QCamera (1920 × 1080 where the camera offers
// it), QImageCapture for JPEG photos, QMediaRecorder for movies.
std::unique_ptr<CameraBackend> createQtCameraBackend();

// The movie container and codecs chosen for recordings: QuickTime with H.264
// and AAC where the media backend can encode them, else the first of a short
// list that it can; `extension` follows the container.
struct MovieFormatChoice {
    QString name;
    QString extension;
};
MovieFormatChoice chooseMovieFormat();

// The capture window: the live picture, a status line, Cancel and the
// capture button, and while recording a pulsing dot with the elapsed time.
// It reports exactly once: the path of a new private file (a JPEG photo or
// a movie) that then belongs to the caller, or nothing. Its texts are fixed
// Russian texts.
class CameraCaptureWindowController : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<QString> path)>;
    // Writes a photo's bytes into the file at `path`; throws on failure.
    using PhotoWriter = std::function<void(const QString &path, const QByteArray &data)>;

    // Without a backend, the camera through Qt Multimedia.
    CameraCaptureWindowController(CameraCaptureMode mode, Completion onComplete,
                                  std::unique_ptr<CameraBackend> backend = {}, QObject *parent = nullptr);
    // Destroyed before it reported (the program quitting), it reports
    // nothing; a recording still running is stopped and its file deleted.
    ~CameraCaptureWindowController() override;

    // Shows the window in front and gives it the focus.
    void showWindow();

    void onCaptureButton();
    void onCancel();

    CameraCaptureMode mode() const { return m_mode; }
    bool didComplete() const { return m_didComplete; }
    QWidget *window() const { return m_window; }
    QPushButton *captureButton() const { return m_captureButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QString statusText() const;
    QString recordingTimeText() const;
    bool recordingIndicatorVisible() const;
    const QString &recordingPath() const { return m_recordingPath; }

    void setPhotoWriter(PhotoWriter writer) { m_writePhoto = std::move(writer); }

    // The elapsed time as the indicator shows it: "mm:ss" below an hour,
    // "h:mm:ss" from then on.
    static QString formatElapsed(qint64 seconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void setupSession();
    void capturePhoto();
    void startVideo();
    void onPhotoCaptured(const QByteArray &jpeg);
    void onPhotoFailed(const QString &message);
    void onRecordingFinished(const QString &error);
    void onCameraFailed(const QString &message);
    void windowWillClose();
    void finish(std::optional<QString> path);
    void releaseWhenIdle();
    void setStatus(const QString &text);
    void startRecordingIndicator();
    void updateRecordingTime();
    void stopRecordingIndicator();
    QString tempFile(const QString &extension) const;

    CameraCaptureMode m_mode;
    Completion m_onComplete;
    bool m_didComplete = false;
    std::unique_ptr<CameraBackend> m_backend;
    PhotoWriter m_writePhoto;
    QPointer<QWidget> m_window;
    QPushButton *m_captureButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QWidget *m_recordingIndicator = nullptr;
    QWidget *m_recordingDot = nullptr;
    QLabel *m_recordingTimeLabel = nullptr;
    QVariantAnimation *m_pulse = nullptr;
    std::unique_ptr<platform::Timer> m_recordingTimer;
    std::optional<qint64> m_recordingStartedAt;
    bool m_cameraUsable = false;
    bool m_captureStarted = false;
    bool m_photoPending = false;
    bool m_isRecording = false;
    bool m_recordingRunning = false;
    bool m_isCancelling = false;
    QString m_recordingPath;
};

} // namespace corvane_host
