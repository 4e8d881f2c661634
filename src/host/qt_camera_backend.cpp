// The capture window's camera on Qt Multimedia (GStreamer on this platform).
#include "host/camera_capture_window.h"

#include "platform/core/spawn.h"
#include "platform/core/worker.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QFile>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <QVideoWidget>

namespace corvane_host {

namespace {

// One way to write a movie: the container, its two codecs, a readable name and the file extension
// without its dot.
struct MovieFormat {
    QMediaFormat::FileFormat file;
    QMediaFormat::VideoCodec video;
    QMediaFormat::AudioCodec audio;
    const char *name;
    const char *extension;
};

// In order of preference: a QuickTime movie as the chat expects, then what
// the installed GStreamer plug-ins can make instead.
const MovieFormat kMovieFormats[] = {
    {QMediaFormat::QuickTime, QMediaFormat::VideoCodec::H264, QMediaFormat::AudioCodec::AAC, "QuickTime H.264/AAC", "mov"},
    {QMediaFormat::MPEG4, QMediaFormat::VideoCodec::H264, QMediaFormat::AudioCodec::AAC, "MPEG-4 H.264/AAC", "mp4"},
    {QMediaFormat::Matroska, QMediaFormat::VideoCodec::H264, QMediaFormat::AudioCodec::AAC, "Matroska H.264/AAC", "mkv"},
    {QMediaFormat::WebM, QMediaFormat::VideoCodec::VP8, QMediaFormat::AudioCodec::Vorbis, "WebM VP8/Vorbis", "webm"},
    {QMediaFormat::Ogg, QMediaFormat::VideoCodec::Theora, QMediaFormat::AudioCodec::Vorbis, "Ogg Theora/Vorbis", "ogg"},
};

QMediaFormat mediaFormat(const MovieFormat &format)
{
    QMediaFormat media(format.file);
    media.setVideoCodec(format.video);
    media.setAudioCodec(format.audio);
    return media;
}

// The table is searched on the first call only, and the choice then holds for the whole process,
// so the recorder's settings and the file extension cannot disagree. If QuickTime cannot be
// encoded but MPEG-4 can, for example, each call returns the second row, with "mp4" as its
// extension.
const MovieFormat &chosenFormat()
{
    static const MovieFormat &chosen = []() -> const MovieFormat & {
        for (const MovieFormat &format : kMovieFormats) {
            if (mediaFormat(format).isSupported(QMediaFormat::Encode))
                return format;
        }
        // Nothing reports support: ask for the first and let the recorder
        // say what fails.
        return kMovieFormats[0];
    }();
    return chosen;
}

// Joins the camera, the microphone and either a recorder or a photo output in one capture session.
// setupSession creates the recorder for video and the photo output otherwise; a null pointer marks
// a part that is absent, and the other methods test for it. However a recording ends, it is
// reported through endRecording.
class QtCameraBackend final : public CameraBackend {
public:
    QtCameraBackend() = default;

    ~QtCameraBackend() override
    {
        // The recorder stops before the camera that feeds it. Both are child objects, deleted by
        // the QObject base after m_session is gone.
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        if (m_camera)
            m_camera->stop();
    }

    // The result says only whether a camera was found. A missing microphone does not change it,
    // and the recorder or photo output is created even without a camera.
    bool setupSession(CameraCaptureMode mode) override
    {
        bool usable = false;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (!device.isNull()) {
            m_camera = new QCamera(device, this);
            // The first 1920 x 1080 format in the device's list wins, whatever its frame rate;
            // when there is none, the camera keeps its own default.
            for (const QCameraFormat &format : device.videoFormats()) {
                if (format.resolution() == QSize(1920, 1080)) {
                    m_camera->setCameraFormat(format);
                    break;
                }
            }
            connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &message) {
                if (error != QCamera::NoError)
                    Q_EMIT cameraFailed(message);
            });
            m_session.setCamera(m_camera);
            usable = true;
        }
        if (mode == CameraCaptureMode::video) {
            const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
            // Without a microphone the session simply gets no audio input, and recording is still
            // set up.
            if (!microphone.isNull()) {
                m_audio = new QAudioInput(microphone, this);
                m_session.setAudioInput(m_audio);
            }
            m_recorder = new QMediaRecorder(this);
            m_recorder->setMediaFormat(mediaFormat(chosenFormat()));
            m_recorder->setQuality(QMediaRecorder::HighQuality);
            connect(m_recorder, &QMediaRecorder::errorOccurred, this,
                    [this](QMediaRecorder::Error error, const QString &message) {
                        if (error == QMediaRecorder::NoError)
                            return;
                        // An empty text would read as success in recordingFinished, so an error
                        // without a message gets its number instead.
                        m_recordError = message.isEmpty() ? QStringLiteral("recorder error %1").arg(int(error)) : message;
                        // An error raised while the recorder is already stopped, such as a failed
                        // start, may bring no state change, so the recording ends here. Otherwise
                        // the text is kept until the recorder reaches StoppedState.
                        if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
                            endRecording();
                    });
            connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
                if (state == QMediaRecorder::StoppedState)
                    endRecording();
            });
            m_session.setRecorder(m_recorder);
        } else {
            m_imageCapture = new QImageCapture(this);
            m_imageCapture->setFileFormat(QImageCapture::JPEG);
            connect(m_imageCapture, &QImageCapture::imageCaptured, this,
                    [this](int, const QImage &image) { encodePhoto(image); });
            connect(m_imageCapture, &QImageCapture::errorOccurred, this,
                    [this](int, QImageCapture::Error, const QString &message) { Q_EMIT photoFailed(message); });
            m_session.setImageCapture(m_imageCapture);
        }
        return usable;
    }

    // The widget has no parent and no pointer to it is kept here, so its lifetime is up to the
    // caller. The black fill shows beside the picture where the aspect ratio leaves room.
    QWidget *createPreview() override
    {
        auto *widget = new QVideoWidget;
        widget->setAspectRatioMode(Qt::KeepAspectRatio);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Qt::black);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        m_session.setVideoOutput(widget);
        return widget;
    }

    void startSession() override
    {
        if (m_camera)
            m_camera->start();
    }

    void stopSession() override
    {
        if (m_camera)
            m_camera->stop();
    }

    void capturePhoto() override
    {
        // True when the session was set up for video or not at all; the request is still answered
        // with a signal.
        if (!m_imageCapture) {
            Q_EMIT photoFailed(QStringLiteral("no photo output"));
            return;
        }
        // A capture that cannot start reports through errorOccurred.
        m_imageCapture->capture();
    }

    void startRecording(const QString &path) override
    {
        // The path, the cleared error and the flag are set before record(), because the recorder
        // may signal during that call and endRecording ignores whatever arrives while the flag is
        // false.
        m_recordPath = path;
        m_recordError.clear();
        m_recording = true;
        if (!m_recorder) {
            m_recordError = QStringLiteral("no movie output");
            endRecording();
            return;
        }
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder->record();
    }

    void stopRecording() override
    {
        // A recorder that is still active ends the recording through its change to StoppedState.
        // One that has already stopped will send no such change, so an open recording is closed
        // directly; with no recording open, nothing happens.
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        else if (m_recording)
            endRecording();
    }

    QString movieExtension() const override { return QString::fromLatin1(chosenFormat().extension); }

private:
    // Reports a recording once, though an error, a state change and stopRecording may all lead
    // here. The flag is cleared before the signal goes out, so later calls return at once and a
    // listener may start the next recording from inside the signal.
    void endRecording()
    {
        if (!m_recording)
            return;
        m_recording = false;
        QString error = m_recordError;
        // The recorder must write into the private file it was given; a
        // file it made elsewhere is removed, not handed on.
        if (m_recorder) {
            // An empty location leaves nothing to compare. Otherwise both paths are made absolute
            // first, so that only a real difference counts. If x.mov was asked for and x.mp4 was
            // written, x.mp4 is deleted, x.mov is cut to zero bytes and the recording is reported
            // as failed.
            const QString actual = m_recorder->actualLocation().toLocalFile();
            if (!actual.isEmpty() && QFileInfo(actual).absoluteFilePath() != QFileInfo(m_recordPath).absoluteFilePath()) {
                QFile::remove(actual);
                QFile(m_recordPath).resize(0);
                error = QStringLiteral("the recorder wrote to another file");
            }
        }
        Q_EMIT recordingFinished(error);
    }

    void encodePhoto(const QImage &image)
    {
        platform::spawn(encodeAndReport(QPointer<QtCameraBackend>(this), image),
                        QStringLiteral("[CameraCapturePlugin] photo encoding"));
    }

    // A static coroutine that takes its arguments by value: the image stays alive in the
    // coroutine, and the QPointer turns null if the backend is destroyed while the worker runs, in
    // which case the photo is dropped.
    static QCoro::Task<void> encodeAndReport(QPointer<QtCameraBackend> self, QImage image)
    {
        auto encode = platform::runInWorker([image] {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            // A failed save may leave part of a picture in the buffer; clearing it makes
            // photoCaptured carry an empty array instead.
            if (!image.save(&buffer, "JPG", 92))
                jpeg.clear();
            return jpeg;
        });
        const QByteArray jpeg = co_await std::move(encode);
        if (self)
            Q_EMIT self->photoCaptured(jpeg);
    }

    // The session links the parts below without owning them; each is a child of this backend.
    QMediaCaptureSession m_session;
    QCamera *m_camera = nullptr;
    QAudioInput *m_audio = nullptr;
    QImageCapture *m_imageCapture = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QString m_recordPath;
    QString m_recordError;
    // True from startRecording until endRecording has taken note of the end.
    bool m_recording = false;
};

} // namespace

MovieFormatChoice chooseMovieFormat()
{
    const MovieFormat &format = chosenFormat();
    return {QString::fromLatin1(format.name), QString::fromLatin1(format.extension)};
}

std::unique_ptr<CameraBackend> createQtCameraBackend()
{
    return std::make_unique<QtCameraBackend>();
}

} // namespace corvane_host
