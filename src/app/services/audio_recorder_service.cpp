/*
 * Records voice messages to a file through a platform recorder and reports elapsed time and
 * loudness while it runs. The service makes a session around a recorder from the installed
 * factory, or the system one if none is set. A session is started once permission is granted, then
 * ended by either stopping, which yields the file, or cancelling, which deletes it; one shared
 * flag lets only the first of these act. Failed starts, stops and cancels share one cleanup that
 * ends the readings, disposes the recorder and announces that both signals are closed.
 */
#include "app/services/audio_recorder_service.h"

#include "platform/core/log.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace corvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 100ms;

void log(const QString &message) { platform::log(QStringLiteral("AudioRecorderService"), message); }

// A function-local static is built on first use, so it is ready even if called while other globals
// are being set up. Returning a reference lets the setter replace it.
AudioRecorderService::RecorderFactory &factory()
{
    static AudioRecorderService::RecorderFactory f;
    return f;
}

std::unique_ptr<PlatformAudioRecorder> newRecorder()
{
    return factory() ? factory()() : makeSystemAudioRecorder();
}

QString bareName(VoiceRecorderErrorKind kind)
{
    switch (kind) {
    case VoiceRecorderErrorKind::permissionDenied: return QStringLiteral("permissionDenied");
    case VoiceRecorderErrorKind::startFailed: return QStringLiteral("startFailed");
    case VoiceRecorderErrorKind::stopFailed: return QStringLiteral("stopFailed");
    case VoiceRecorderErrorKind::alreadyStopped: return QStringLiteral("alreadyStopped");
    }
    // Reached only for a value outside the enum. Leaving out a default lets compilers that check
    // enum switches point at a newly added kind.
    return {};
}

// Gives, for example, "VoiceRecorderError(startFailed, cause: ...)", or
// "VoiceRecorderError(stopFailed)" when there is no cause.
QString errorMessage(VoiceRecorderErrorKind kind, const std::exception_ptr &cause)
{
    QString text = QStringLiteral("VoiceRecorderError(") + bareName(kind);
    if (cause)
        text += QStringLiteral(", cause: ") + platform::describe(cause);
    return text + QLatin1Char(')');
}

} // namespace

QString toString(VoiceRecorderErrorKind kind)
{
    return QStringLiteral("VoiceRecorderErrorKind.") + bareName(kind);
}

// The base is initialised before the members, so the message reads the cause before it is moved
// into m_cause.
VoiceRecorderError::VoiceRecorderError(VoiceRecorderErrorKind kind, std::exception_ptr cause)
    : platform::Exception(errorMessage(kind, cause)), m_kind(kind), m_cause(std::move(cause))
{
}

QString VoiceRecorderError::causeText() const
{
    return m_cause ? platform::describe(m_cause) : QString();
}

// An exception_ptr does not reveal its type, so the cause is rethrown and caught here to test it.
// Without a cause the answer is no.
bool VoiceRecorderError::noInputDevice() const
{
    if (!m_cause)
        return false;
    try {
        std::rethrow_exception(m_cause);
    } catch (const NoAudioInputError &) {
        return true;
    } catch (...) {
        return false;
    }
}

RecordingSession::RecordingSession(std::unique_ptr<PlatformAudioRecorder> recorder) : m_recorder(std::move(recorder)) {}

RecordingSession::~RecordingSession() = default;

// Maps -45 dBFS and below to 0 and full scale to 1, linearly between: -22.5 gives 0.5 and -9 gives
// 0.8.
double RecordingSession::levelOf(double dbfs)
{
    return std::clamp((dbfs + 45.0) / 45.0, 0.0, 1.0);
}

std::chrono::milliseconds RecordingSession::currentElapsed() const
{
    if (!m_startMs)
        return 0ms;
    return std::chrono::milliseconds(platform::Clock::instance().nowMs() - *m_startMs);
}

// Replaces the level callback, which captures this, with an empty one. The m_listening flag makes
// a second call harmless, so stop() and the cleanup can both call it.
void RecordingSession::stopReadings()
{
    m_tick.reset();
    if (m_listening && m_recorder) {
        m_recorder->listenToLevels(kTick, {});
        m_listening = false;
    }
}

// Each flag is changed before its await or signal, so a call that comes in meanwhile neither
// disposes twice nor announces a closing twice.
QCoro::Task<void> RecordingSession::disposeQuiet()
{
    stopReadings();
    if (!m_disposed) {
        m_disposed = true;
        // A failed dispose is swallowed, since the callers already have their own result or error
        // to deliver.
        try {
            co_await m_recorder->dispose();
        } catch (...) {
        }
    }
    if (m_elapsedOpen) {
        m_elapsedOpen = false;
        Q_EMIT elapsedClosed();
    }
    if (m_amplitudeOpen) {
        m_amplitudeOpen = false;
        Q_EMIT amplitudeClosed();
    }
}

QCoro::Task<void> RecordingSession::start()
{
    // C++ does not allow co_await inside a catch handler, so the failure is stored and the cleanup
    // that awaits runs after the handler.
    std::exception_ptr failure;
    bool granted = false;
    try {
        granted = co_await m_recorder->hasPermission();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a plain refusal counts as permissionDenied; if asking itself throws, the error is
    // startFailed with that cause.
    if (!failure && !granted) {
        co_await disposeQuiet();
        throw VoiceRecorderError(VoiceRecorderErrorKind::permissionDenied);
    }

    QString path;
    if (!failure) {
        try {
            // Never the shared temporary folder: the recording is the user's voice.
            path = QDir(platform::privateTempRoot())
                       .filePath(QStringLiteral("voice_%1.m4a").arg(platform::Clock::instance().nowMs()));
            co_await m_recorder->start(path, RecordingSettings{});
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        log(QStringLiteral("start failed: ") + platform::describe(failure));
        co_await disposeQuiet();
        if (!path.isEmpty())
            QFile::remove(path); // a recorder that failed half-way leaves nothing behind
        throw VoiceRecorderError(VoiceRecorderErrorKind::startFailed, failure);
    }

    // Set only after the recorder has started, so time spent on the permission question is not
    // counted and a failed start leaves no path for stop() or cancel() to act on.
    m_path = path;
    m_startMs = platform::Clock::instance().nowMs();
    Q_EMIT elapsed(0);
    m_tick = platform::Clock::instance().start(
        kTick,
        [this] {
            // Keeps a late tick from sending a value after elapsedClosed.
            if (m_elapsedOpen)
                Q_EMIT elapsed(currentElapsed().count());
        },
        true);
    m_listening = true;
    m_recorder->listenToLevels(kTick, [this](double dbfs) {
        if (m_amplitudeOpen)
            Q_EMIT amplitude(levelOf(dbfs));
    });
}

QCoro::Task<RecordingResult> RecordingSession::stop()
{
    if (m_stopped)
        throw VoiceRecorderError(VoiceRecorderErrorKind::alreadyStopped);
    // Set before the first await, so a second stop() during the wait throws alreadyStopped and a
    // cancel() returns without touching the file.
    m_stopped = true;
    stopReadings();

    std::optional<QString> written;
    std::exception_ptr failure;
    try {
        written = co_await m_recorder->stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log(QStringLiteral("stop failed: ") + platform::describe(failure));
        co_await disposeQuiet();
        // A recording that is not sent leaves no trace of the user's voice.
        if (m_path)
            QFile::remove(*m_path);
        throw VoiceRecorderError(VoiceRecorderErrorKind::stopFailed, failure);
    }
    co_await disposeQuiet();

    // The path the recorder reports takes precedence; if it reports none or an empty one, the path
    // chosen in start() is used.
    const std::optional<QString> path = written && !written->isEmpty() ? written : m_path;
    if (path) {
        const QFileInfo info(*path);
        // A stop without an exception is not enough: a missing or empty file counts as a failed
        // recording.
        if (info.isFile() && info.size() > 0)
            co_return RecordingResult{*path};
    }
    if (m_path)
        QFile::remove(*m_path);
    throw VoiceRecorderError(VoiceRecorderErrorKind::stopFailed);
}

QCoro::Task<void> RecordingSession::cancel()
{
    // After a stop() this returns at once, so a recording already handed to the caller is not
    // deleted.
    if (m_stopped)
        co_return;
    m_stopped = true;
    stopReadings();
    try {
        // A failure here is only logged; the recorder is still disposed and the file still
        // removed.
        co_await m_recorder->cancel();
    } catch (...) {
        log(QStringLiteral("cancel failed: ") + platform::describe(std::current_exception()));
    }
    co_await disposeQuiet();
    if (m_path && QFileInfo::exists(*m_path))
        QFile::remove(*m_path);
}

std::unique_ptr<RecordingSession> AudioRecorderService::newSession()
{
    return std::unique_ptr<RecordingSession>(new RecordingSession(newRecorder()));
}

// Uses a recorder of its own just for the question. It is disposed whether asking succeeded or
// threw, and only then is the answer returned or the failure rethrown; a failing dispose changes
// neither.
QCoro::Task<bool> AudioRecorderService::hasPermission()
{
    std::unique_ptr<PlatformAudioRecorder> recorder = newRecorder();
    std::exception_ptr failure;
    bool granted = false;
    try {
        granted = co_await recorder->hasPermission();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await recorder->dispose();
    } catch (...) {
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return granted;
}

// Applies to recorders made afterwards; existing sessions keep theirs. An empty function brings
// back the system recorder.
void AudioRecorderService::setRecorderFactory(RecorderFactory f)
{
    factory() = std::move(f);
}

} // namespace corvane
