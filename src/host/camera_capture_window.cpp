/*
 * Runs one camera window from opening to a single completion call that carries the path of a photo
 * or movie, or nothing. Button presses ask the backend to act; its signals bring the results back
 * to handlers that either call finish() or leave the window open for another try. m_didComplete
 * marks that the answer has been given, after which late signals can only clean up.
 * m_recordingRunning stays true until the backend reports the movie's end, and the controller
 * releases itself only after that. The file belongs to the controller until finish() passes its
 * path on.
 */
#include "host/camera_capture_window.h"

#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace corvane_host {

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 720;
constexpr int kHeight = 540;
constexpr int kPreviewHeight = 480;
constexpr int kBarInset = 16;
constexpr int kStatusWidth = 300;
constexpr QSize kCancelSize(100, 32);
constexpr QSize kCaptureSize(110, 32);
constexpr int kButtonGap = 12;
constexpr QRect kIndicatorRect(16, 16, 110, 30);
constexpr int kDotSize = 10;

// The window speaks the interface's language (the texts it was first given
// are its Russian ones); without an application around it, as in its own
// checks, the system's language, else English.
const corvane::AppLocalizations &l10n()
{
    if (const corvane::LocaleScope *scope = corvane::LocaleScope::current())
        return scope->localizations();
    static const std::unique_ptr<corvane::AppLocalizations> fallback = [] {
        try {
            return corvane::lookupAppLocalizations(QLocale());
        } catch (...) {
            return corvane::lookupAppLocalizations(QStringView(u"en"));
        }
    }();
    return *fallback;
}

void logLine(const QString &line)
{
    qDebug().noquote() << QStringLiteral("[CameraCapturePlugin] ") + line;
}

void writeWholeFile(const QString &path, const QByteArray &data)
{
    // The file was made empty and private; it is written in place, never
    // through a new name.
    QFile file(path);
    // ExistingOnly makes a vanished file an error instead of creating a new one with default
    // permissions.
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Truncate))
        throw platform::FileSystemException(file.errorString(), path);
    // write() may only fill QFile's buffer, so a full disk can show first at flush() or close();
    // each is checked.
    if (file.write(data) != data.size() || !file.flush())
        throw platform::FileSystemException(file.errorString(), path);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw platform::FileSystemException(file.errorString(), path);
}

// A filled shape with fully rounded ends: the dark pill behind the
// recording time, and the red dot (a circle) inside it.
class RoundedFill : public QWidget {
public:
    RoundedFill(QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Half the shorter side: 15 for the 110 by 30 pill, and 5 for the 10 by 10 dot, which
        // makes it a circle.
        const qreal radius = qMin(width(), height()) / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    QColor m_color;
};

} // namespace

CameraCaptureWindowController::CameraCaptureWindowController(CameraCaptureMode mode, Completion onComplete,
                                                             std::unique_ptr<CameraBackend> backend, QObject *parent)
    : QObject(parent), m_mode(mode), m_onComplete(std::move(onComplete)),
      m_backend(backend ? std::move(backend) : createQtCameraBackend()), m_writePhoto(writeWholeFile)
{
    // The signals are connected and the widgets built before the session is set up, because
    // setupSession() and the failure handler write to the status label and the capture button.
    connect(m_backend.get(), &CameraBackend::cameraFailed, this, &CameraCaptureWindowController::onCameraFailed);
    connect(m_backend.get(), &CameraBackend::photoCaptured, this, &CameraCaptureWindowController::onPhotoCaptured);
    connect(m_backend.get(), &CameraBackend::photoFailed, this, &CameraCaptureWindowController::onPhotoFailed);
    connect(m_backend.get(), &CameraBackend::recordingFinished, this,
            &CameraCaptureWindowController::onRecordingFinished);
    buildWindow();
    setupSession();
}

CameraCaptureWindowController::~CameraCaptureWindowController()
{
    // A controller deleted before it completed still answers, with nothing, so the caller's wait
    // ends.
    if (!m_didComplete) {
        m_didComplete = true;
        stopRecordingIndicator();
        if (m_onComplete)
            m_onComplete(std::nullopt);
    }
    const bool unfinishedRecording = m_recordingRunning;
    if (m_backend) {
        // Disconnected first, so that stopping the session cannot call back into an object being
        // destroyed.
        m_backend->disconnect(this);
        m_backend->stopSession();
        m_backend.reset(); // closes a movie file still open
    }
    // Nobody will receive an unfinished movie.
    if (unfinishedRecording && !m_recordingPath.isEmpty())
        QFile::remove(m_recordingPath);
    delete m_window.data();
}

void CameraCaptureWindowController::buildWindow()
{
    // CustomizeWindowHint drops the default title-bar buttons; only the title and the close button
    // are asked for.
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    m_window = window;
    window->setWindowTitle(m_mode == CameraCaptureMode::photo ? l10n().cameraWindowPhotoTitle() : l10n().cameraWindowVideoTitle());
    window->setFixedSize(kWidth, kHeight);
    window->installEventFilter(this);

    QWidget *preview = m_backend->createPreview();
    preview->setParent(window);
    preview->setGeometry(0, 0, kWidth, kPreviewHeight);

    m_recordingIndicator = new RoundedFill(QColor(0, 0, 0, 153), window); // black at 60 %
    m_recordingIndicator->setGeometry(kIndicatorRect);
    m_recordingDot = new RoundedFill(QColor(0xE5, 0x39, 0x35), m_recordingIndicator);
    m_recordingDot->setGeometry(12, (kIndicatorRect.height() - kDotSize) / 2, kDotSize, kDotSize);
    auto *opacity = new QGraphicsOpacityEffect(m_recordingDot);
    m_recordingDot->setGraphicsEffect(opacity);
    // 1 → 0.3 in 0.6 s and back, for as long as the recording runs.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setDuration(1200);
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 0.3);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setLoopCount(-1);
    // The effect is the connection's context: when the window deletes the dot, the connection goes
    // with it.
    connect(m_pulse, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant &value) { opacity->setOpacity(value.toReal()); });
    m_recordingTimeLabel = new QLabel(m_recordingIndicator);
    m_recordingTimeLabel->setTextFormat(Qt::PlainText);
    m_recordingTimeLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont timeFont = m_recordingTimeLabel->font();
    timeFont.setPixelSize(13);
    timeFont.setWeight(QFont::Medium);
    m_recordingTimeLabel->setFont(timeFont);
    QPalette timePalette = m_recordingTimeLabel->palette();
    timePalette.setColor(QPalette::WindowText, Qt::white);
    m_recordingTimeLabel->setPalette(timePalette);
    // Starts right of the dot, which ends at 22, and is 110 - 36 = 74 wide, so 6 pixels stay free
    // at the right end of the pill.
    m_recordingTimeLabel->setGeometry(30, 0, kIndicatorRect.width() - 36, kIndicatorRect.height());
    m_recordingIndicator->hide();

    const int barTop = kPreviewHeight;
    const int barHeight = kHeight - kPreviewHeight;
    m_statusLabel = new QLabel(window);
    m_statusLabel->setTextFormat(Qt::PlainText);
    QFont statusFont = m_statusLabel->font();
    statusFont.setPixelSize(12);
    m_statusLabel->setFont(statusFont);
    m_statusLabel->setForegroundRole(QPalette::PlaceholderText);
    m_statusLabel->setGeometry(kBarInset, barTop, kStatusWidth, barHeight);

    m_captureButton = new QPushButton(
        m_mode == CameraCaptureMode::photo ? l10n().cameraWindowTake() : l10n().cameraWindowRecord(), window);
    // Laid out from the right edge: capture at x = 720 - 16 - 110 = 594 and y = 480 + (60 - 32) /
    // 2 = 494, then cancel at x = 594 - 12 - 100 = 482.
    m_captureButton->setGeometry(kWidth - kBarInset - kCaptureSize.width(),
                                 barTop + (barHeight - kCaptureSize.height()) / 2, kCaptureSize.width(),
                                 kCaptureSize.height());
    m_cancelButton = new QPushButton(l10n().cancel(), window);
    m_cancelButton->setGeometry(m_captureButton->x() - kButtonGap - kCancelSize.width(), m_captureButton->y(),
                                kCancelSize.width(), kCancelSize.height());
    connect(m_captureButton, &QPushButton::clicked, this, &CameraCaptureWindowController::onCaptureButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &CameraCaptureWindowController::onCancel);
    // Return and Escape act on the buttons only while they may be pressed.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        connect(new QShortcut(key, window), &QShortcut::activated, this, [this] {
            if (m_captureButton->isEnabled())
                onCaptureButton();
        });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, this, [this] {
        if (m_cancelButton->isEnabled())
            onCancel();
    });
}

void CameraCaptureWindowController::setupSession()
{
    m_cameraUsable = m_backend->setupSession(m_mode);
    if (!m_cameraUsable) {
        setStatus(l10n().noCameraAvailable());
        m_captureButton->setEnabled(false);
    }
    m_backend->startSession();
}

void CameraCaptureWindowController::showWindow()
{
    if (!m_window)
        return;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QString CameraCaptureWindowController::statusText() const
{
    return m_statusLabel->text();
}

QString CameraCaptureWindowController::recordingTimeText() const
{
    return m_recordingTimeLabel->text();
}

bool CameraCaptureWindowController::recordingIndicatorVisible() const
{
    // isHidden() reflects only the indicator's own hide and show, so the answer holds even while
    // the window itself is not shown.
    return !m_recordingIndicator->isHidden();
}

void CameraCaptureWindowController::setStatus(const QString &value)
{
    m_statusLabel->setText(value);
}

QString CameraCaptureWindowController::tempFile(const QString &extension) const
{
    // A private file made new (0600, never over another one): the shared
    // temporary folder would give every user a guessable name to race for.
    const QString name = QStringLiteral("cv_capture_%1.%2").arg(platform::Clock::instance().nowMs()).arg(extension);
    return platform::createPrivateTempFile(name);
}

void CameraCaptureWindowController::onCaptureButton()
{
    if (m_didComplete || !m_cameraUsable)
        return;
    if (m_mode == CameraCaptureMode::photo) {
        capturePhoto();
        return;
    }
    if (!m_isRecording) {
        startVideo();
        return;
    }
    // Only asks for the stop: the movie is complete when onRecordingFinished() comes. The capture
    // button is disabled meanwhile, but Cancel stays usable and still discards the movie, as
    // m_recordingRunning is true until then.
    m_backend->stopRecording();
    m_captureButton->setEnabled(false);
    stopRecordingIndicator();
    setStatus(l10n().cameraWindowSaving());
}

void CameraCaptureWindowController::capturePhoto()
{
    if (m_photoPending)
        return;
    m_photoPending = true;
    m_captureStarted = true;
    m_captureButton->setEnabled(false);
    setStatus(l10n().cameraWindowTaking());
    m_backend->capturePhoto();
}

// Reached from the backend's signal and from onCameraFailed(). The window stays open with the
// button enabled again, so the user can retry.
void CameraCaptureWindowController::onPhotoFailed(const QString &message)
{
    m_photoPending = false;
    if (m_didComplete)
        return;
    logLine(QStringLiteral("photo error: ") + message);
    setStatus(l10n().cameraWindowPhotoFailed());
    m_captureButton->setEnabled(true);
}

void CameraCaptureWindowController::onPhotoCaptured(const QByteArray &jpeg)
{
    m_photoPending = false;
    if (m_didComplete)
        return; // cancelled while the photo was taken: it is never written
    if (jpeg.isEmpty()) {
        logLine(QStringLiteral("photo: no fileDataRepresentation"));
        setStatus(l10n().cameraWindowPhotoFailed());
        m_captureButton->setEnabled(true);
        return;
    }
    // Declared outside the try so that the handler can tell the two failures apart: an empty path
    // means no file was made, otherwise the partly written one is removed.
    QString path;
    try {
        path = tempFile(QStringLiteral("jpg"));
        m_writePhoto(path, jpeg);
    } catch (...) {
        logLine(QStringLiteral("photo write error: ") + platform::describe(std::current_exception()));
        // A partial photo belongs to nobody.
        if (!path.isEmpty())
            QFile::remove(path);
        setStatus(l10n().cameraWindowWriteFailed());
        m_captureButton->setEnabled(true);
        return;
    }
    finish(path);
}

void CameraCaptureWindowController::startVideo()
{
    // The file is made before any state changes, so a failure leaves the window ready for another
    // try.
    QString path;
    try {
        path = tempFile(m_backend->movieExtension());
    } catch (...) {
        logLine(QStringLiteral("movie file failed: ") + platform::describe(std::current_exception()));
        setStatus(l10n().cameraWindowWriteFailed());
        return;
    }
    // The path and the flags are set before startRecording(), so a backend that reports the end at
    // once finds m_recordingRunning true and its file known.
    m_recordingPath = path;
    m_isRecording = true;
    m_recordingRunning = true;
    m_isCancelling = false;
    m_captureStarted = true;
    m_captureButton->setText(l10n().cameraWindowStop());
    setStatus(QString());
    startRecordingIndicator();
    m_backend->startRecording(path);
}

void CameraCaptureWindowController::onRecordingFinished(const QString &error)
{
    // A repeated report must not reach the steps below, which delete the file or pass it on.
    if (!m_recordingRunning)
        return;
    m_recordingRunning = false;
    // An error is only logged. Whether the movie is kept depends on the checks below: a recording
    // that ended with an error but left a non-empty file is still handed over.
    if (!error.isEmpty())
        logLine(QStringLiteral("movie error: ") + error);
    const QString path = m_recordingPath;
    // Completion is tested before cancelling, because a window closed during a cancel has already
    // given its answer, and only the file and the controller are left to clear up.
    if (m_didComplete) {
        // The window was closed while recording: nobody takes this movie.
        QFile::remove(path);
        m_recordingPath.clear();
        releaseWhenIdle();
        return;
    }
    if (m_isCancelling) {
        QFile::remove(path);
        m_recordingPath.clear();
        finish(std::nullopt);
        return;
    }
    // A failed recorder may leave nothing or an empty file: the chat would
    // seal nothing, so the user records again instead.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0) {
        QFile::remove(path);
        m_recordingPath.clear();
        m_isRecording = false;
        stopRecordingIndicator();
        m_captureButton->setText(l10n().cameraWindowRecord());
        m_captureButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        setStatus(l10n().cameraWindowWriteFailed());
        return;
    }
    finish(path);
}

void CameraCaptureWindowController::onCameraFailed(const QString &message)
{
    logLine(QStringLiteral("camera failed: ") + message);
    if (m_didComplete)
        return;
    // Before a first capture a failure makes the camera unusable for this window; with a photo
    // pending it counts as that photo's failure and allows another try.
    if (!m_captureStarted) {
        m_cameraUsable = false;
        setStatus(l10n().noCameraAvailable());
        m_captureButton->setEnabled(false);
    } else if (m_photoPending) {
        onPhotoFailed(message);
    }
    // A recording hears of it from the recorder.
}

void CameraCaptureWindowController::onCancel()
{
    if (m_didComplete)
        return;
    // The recorder still owns the file, so the window waits in a cancelling state;
    // onRecordingFinished() deletes the movie and then finishes with nothing. With no recording
    // running, cancelling finishes at once, even while a photo is pending.
    if (m_isRecording && m_recordingRunning && !m_isCancelling) {
        m_isCancelling = true;
        m_captureButton->setEnabled(false);
        m_cancelButton->setEnabled(false);
        stopRecordingIndicator();
        setStatus(l10n().cameraWindowCancelling());
        m_backend->stopRecording();
        return;
    }
    finish(std::nullopt);
}

void CameraCaptureWindowController::finish(std::optional<QString> path)
{
    if (m_didComplete)
        return;
    // Set before close(), whose close event comes back through eventFilter() to windowWillClose();
    // that would otherwise answer with nothing before the path is passed on.
    m_didComplete = true;
    stopRecordingIndicator();
    if (m_window)
        m_window->close();
    if (m_onComplete)
        std::exchange(m_onComplete, nullptr)(std::move(path));
    releaseWhenIdle();
}

// Answers the caller at once when the user closes the window, without waiting for a recording to
// stop; onRecordingFinished() later removes the file and releases the controller. A close made by
// finish() returns at the first check.
void CameraCaptureWindowController::windowWillClose()
{
    if (m_didComplete)
        return;
    m_didComplete = true;
    stopRecordingIndicator();
    if (m_onComplete)
        std::exchange(m_onComplete, nullptr)(std::nullopt);
    if (m_recordingRunning)
        m_backend->stopRecording(); // its end deletes the file
    releaseWhenIdle();
}

void CameraCaptureWindowController::releaseWhenIdle()
{
    // A recording being stopped still owns its file; the controller goes
    // once it has ended.
    if (m_recordingRunning)
        return;
    m_backend->stopSession();
    // Deferred, because this can run inside a backend signal or the window's close event, whose
    // senders the destructor deletes.
    deleteLater();
}

bool CameraCaptureWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Only observed, not consumed: the base class returns false and the window closes as usual.
    if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

QString CameraCaptureWindowController::formatElapsed(qint64 seconds)
{
    // A negative count shows as 00:00. Minutes and seconds have two digits, and hours appear only
    // from 3600 on, unpadded: 59 gives 00:59, 3599 gives 59:59 and 3725 gives 1:02:05.
    const qint64 s = qMax<qint64>(0, seconds);
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void CameraCaptureWindowController::startRecordingIndicator()
{
    m_recordingStartedAt = platform::Clock::instance().nowMs();
    m_recordingTimeLabel->setText(QStringLiteral("00:00"));
    m_recordingIndicator->show();
    m_recordingIndicator->raise();
    m_pulse->start();
    // The period is shorter than the whole seconds the label shows, so a change appears at most
    // about half a second late.
    m_recordingTimer = platform::Clock::instance().start(500ms, [this] { updateRecordingTime(); }, true);
    updateRecordingTime();
}

void CameraCaptureWindowController::updateRecordingTime()
{
    if (!m_recordingStartedAt)
        return;
    // Measured from the start time instead of counting ticks, so delayed ticks add no drift; 1999
    // ms still shows 00:01.
    const qint64 elapsedMs = platform::Clock::instance().nowMs() - *m_recordingStartedAt;
    m_recordingTimeLabel->setText(formatElapsed(elapsedMs / 1000));
}

void CameraCaptureWindowController::stopRecordingIndicator()
{
    // Also called for photos and when already stopped, so each step has to cope with nothing
    // running. Clearing the start time makes a late updateRecordingTime() return early.
    m_recordingTimer.reset();
    if (m_pulse)
        m_pulse->stop();
    if (m_recordingIndicator)
        m_recordingIndicator->hide();
    m_recordingStartedAt.reset();
}

} // namespace corvane_host
