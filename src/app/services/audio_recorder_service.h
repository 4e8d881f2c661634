#pragma once

#include "platform/core/clock.h"
#include "platform/core/errors.h"

#include <QObject>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

enum class VoiceRecorderErrorKind { permissionDenied, startFailed, stopFailed, alreadyStopped };
QString toString(VoiceRecorderErrorKind kind);

// A platform recorder's start without any audio input on the machine.
class NoAudioInputError : public platform::StateError {
public:
    using StateError::StateError;
};

// The one failure of the voice recorder; the cause is the recorder's own error.
class VoiceRecorderError : public platform::Exception {
public:
    explicit VoiceRecorderError(VoiceRecorderErrorKind kind, std::exception_ptr cause = {});
    VoiceRecorderErrorKind kind() const { return m_kind; }
    const std::exception_ptr &cause() const { return m_cause; }
    // The cause's text, or "" without a cause.
    QString causeText() const;
    // Whether the cause is that there is no microphone at all.
    bool noInputDevice() const;

private:
    VoiceRecorderErrorKind m_kind;
    std::exception_ptr m_cause;
};

// What a recording is encoded with: AAC-LC in MPEG-4 at 32 kb/s, 44.1 kHz,
// mono, from the default input, with no voice processing.
struct RecordingSettings {
    int bitRate = 32'000;
    int sampleRate = 44'100;
    int channels = 1;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// The platform's recorder as the session needs it. One instance records once.
class PlatformAudioRecorder {
public:
    using LevelListener = std::function<void(double dbfs)>;

    virtual ~PlatformAudioRecorder() = default;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<void> start(QString path, RecordingSettings settings) = 0;
    // Delivers the input level (dBFS) every `interval` while recording; an
    // empty listener ends the readings.
    virtual void listenToLevels(std::chrono::milliseconds interval, LevelListener listener) = 0;
    // Ends the recording; yields the written file, or nothing when unknown.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and discards it.
    virtual QCoro::Task<void> cancel() = 0;
    virtual QCoro::Task<void> dispose() = 0;
};

struct RecordingResult {
    QString file;
};

// One recording: start, then exactly one of stop (keep it) or cancel.
// The elapsed time and the input level (0 to 1) arrive as signals until the
// recorder is disposed of, when both streams close.
class RecordingSession : public QObject {
    Q_OBJECT
public:
    ~RecordingSession() override;

    QCoro::Task<void> start();
    QCoro::Task<RecordingResult> stop();
    QCoro::Task<void> cancel();

    std::chrono::milliseconds currentElapsed() const;
    bool isElapsedOpen() const { return m_elapsedOpen; }
    bool isAmplitudeOpen() const { return m_amplitudeOpen; }

    // The level shown for a reading: -45 dBFS and below is 0, 0 dBFS is 1.
    static double levelOf(double dbfs);

Q_SIGNALS:
    void elapsed(qint64 ms);
    void amplitude(double level);
    void elapsedClosed();
    void amplitudeClosed();

private:
    friend class AudioRecorderService;
    explicit RecordingSession(std::unique_ptr<PlatformAudioRecorder> recorder);
    QCoro::Task<void> disposeQuiet();
    void stopReadings();

    std::unique_ptr<PlatformAudioRecorder> m_recorder;
    std::unique_ptr<platform::Timer> m_tick;
    bool m_listening = false;
    bool m_disposed = false;
    bool m_elapsedOpen = true;
    bool m_amplitudeOpen = true;
    std::optional<qint64> m_startMs;
    std::optional<QString> m_path;
    bool m_stopped = false;
};

// Opens recording sessions; holds no state of its own.
class AudioRecorderService {
public:
    using RecorderFactory = std::function<std::unique_ptr<PlatformAudioRecorder>()>;

    static std::unique_ptr<RecordingSession> newSession();
    static QCoro::Task<bool> hasPermission();

    // Tests put a fake recorder in; an empty factory restores the real one.
    static void setRecorderFactory(RecorderFactory factory);
};

// The desktop's recorder (Qt Multimedia).
std::unique_ptr<PlatformAudioRecorder> makeSystemAudioRecorder();

} // namespace corvane
