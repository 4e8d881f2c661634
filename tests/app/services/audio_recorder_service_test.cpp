/*
 * Runs recording sessions against a scripted recorder and a hand-driven clock, checking files,
 * signals, error kinds and clean-up. The fixture installs a temporary base folder, the clock and a
 * recorder factory before each test and removes them afterwards. Each test sets flags on the
 * shared script, drives a session through start, stop or cancel, then reads back what the recorder
 * was asked to do. The last test puts the real recorder back in place of the scripted one.
 */
#include "app/services/audio_recorder_service.h"

#include "platform/core/clock.h"
#include "platform/core/private_files.h"
#include "platform/storage/standard_dirs.h"
#include "test_support.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using testing_support::runSync;

namespace {

// A recorder that does what the test scripts and counts what it was asked.
struct FakeRecorder final : PlatformAudioRecorder {
    // Held through a shared pointer by both the fixture and the recorder, so a test can still read
    // the counters and the path after the recorder itself is gone.
    struct Script {
        bool permission = true;
        bool failPermission = false;
        bool failStart = false;
        bool failStop = false;
        bool failCancel = false;
        bool yieldsPath = true;
        QByteArray content = "audio";
        int disposals = 0;
        int cancels = 0;
        QString startedPath;
        RecordingSettings settings;
        LevelListener listener;
    };
    std::shared_ptr<Script> s;
    explicit FakeRecorder(std::shared_ptr<Script> script) : s(std::move(script)) {}

    QCoro::Task<bool> hasPermission() override
    {
        if (s->failPermission)
            throw platform::StateError(QStringLiteral("asked nobody"));
        co_return s->permission;
    }
    QCoro::Task<void> start(QString path, RecordingSettings settings) override
    {
        // Throws before the path is stored, so startedPath stays empty after a failed start.
        if (s->failStart)
            throw platform::StateError(QStringLiteral("No audio input device"));
        s->startedPath = path;
        s->settings = settings;
        co_return;
    }
    void listenToLevels(std::chrono::milliseconds interval, LevelListener listener) override
    {
        EXPECT_EQ(interval, 100ms);
        s->listener = std::move(listener);
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // The file first appears here, since start only notes the path. It is written before the
        // failure check so that a failing stop still leaves something on disk for the session to
        // delete.
        QFile f(s->startedPath);
        f.open(QIODevice::WriteOnly);
        f.write(s->content);
        f.close();
        if (s->failStop)
            throw platform::StateError(QStringLiteral("device lost")); // with a partial file written
        co_return s->yieldsPath ? std::optional<QString>(s->startedPath) : std::nullopt;
    }
    QCoro::Task<void> cancel() override
    {
        ++s->cancels;
        // Leaves a file behind even when cancel throws: unwinding destroys f, which flushes and
        // closes it. Its removal must therefore come from the session, not the recorder.
        QFile f(s->startedPath);
        f.open(QIODevice::WriteOnly);
        f.write("partial");
        if (s->failCancel)
            throw platform::StateError(QStringLiteral("stuck"));
        co_return;
    }
    QCoro::Task<void> dispose() override
    {
        ++s->disposals;
        co_return;
    }
};

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        platform::setTemporaryBase(tmp.path());
        platform::Clock::setInstance(&clock);
        // The lambda captures the fixture, not the script, so it reads the member at the moment a
        // recorder is made. A test that assigns a new script must do so before the recorder is
        // created; earlier recorders keep their old one.
        AudioRecorderService::setRecorderFactory([this] { return std::make_unique<FakeRecorder>(script); });
    }
    void TearDown() override
    {
        // The factory and the clock point into this fixture object, so both must be unset before
        // it is destroyed.
        AudioRecorderService::setRecorderFactory({});
        platform::Clock::setInstance(nullptr);
        platform::setTemporaryBase({});
    }

    // Other exception types pass through to the test framework. If nothing is thrown, the returned
    // value is only a filler that may equal what the caller expects, so ADD_FAILURE is what makes
    // the test fail.
    VoiceRecorderErrorKind kindOf(const std::function<void()> &fn)
    {
        try {
            fn();
        } catch (const VoiceRecorderError &e) {
            return e.kind();
        }
        ADD_FAILURE() << "no VoiceRecorderError";
        return VoiceRecorderErrorKind::alreadyStopped;
    }

    QTemporaryDir tmp;
    // Milliseconds since the epoch; the same number turns up in the expected file name,
    // voice_1765000000000.m4a.
    platform::FakeClock clock{1'765'000'000'000};
    std::shared_ptr<FakeRecorder::Script> script = std::make_shared<FakeRecorder::Script>();
};

TEST_F(RecorderTest, RecordsIntoThePrivateFolderAndReports)
{
    auto session = AudioRecorderService::newSession();
    QList<qint64> elapsed;
    QList<double> levels;
    // Connected before start because the first value, 0, is emitted while start runs.
    QObject::connect(session.get(), &RecordingSession::elapsed, [&](qint64 ms) { elapsed << ms; });
    QObject::connect(session.get(), &RecordingSession::amplitude, [&](double v) { levels << v; });
    runSync(session->start());

    EXPECT_EQ(script->startedPath,
              platform::privateTempRoot() + QStringLiteral("/voice_1765000000000.m4a"));
    EXPECT_EQ(script->settings.bitRate, 32000);
    EXPECT_EQ(script->settings.sampleRate, 44100);
    EXPECT_EQ(script->settings.channels, 1);
    EXPECT_FALSE(script->settings.autoGain || script->settings.echoCancel || script->settings.noiseSuppress);
    EXPECT_EQ(elapsed, QList<qint64>{0});
    // 250 ms covers the ticks at 100 and 200; the remaining 50 ms emits nothing, yet
    // currentElapsed reports the full 250.
    clock.advance(250ms);
    EXPECT_EQ(elapsed, (QList<qint64>{0, 100, 200}));
    EXPECT_EQ(session->currentElapsed(), 250ms);

    // Levels come out within 0 to 1: 3.0 lies above full scale and gives 1.0. A straight line from
    // -60 to 0 would turn -22.5 into 0.625, so the expected 0.5 needs a different mapping.
    for (double dbfs : {-60.0, -22.5, 3.0})
        script->listener(dbfs);
    EXPECT_EQ(levels, (QList<double>{0.0, 0.5, 1.0}));

    const RecordingResult result = runSync(session->stop());
    EXPECT_EQ(result.file, script->startedPath);
    EXPECT_EQ(script->disposals, 1);
    EXPECT_FALSE(session->isElapsedOpen());
    EXPECT_FALSE(session->isAmplitudeOpen());
    // A timer still running would add ten more ticks here.
    clock.advance(1s);
    EXPECT_EQ(elapsed.size(), 3) << "no ticks after stop";

    // A second stop fails and leaves the file; cancel after stop keeps it.
    EXPECT_EQ(kindOf([&] { runSync(session->stop()); }), VoiceRecorderErrorKind::alreadyStopped);
    // Reaching the recorder would overwrite the finished file with "partial", hence the check that
    // its cancel count stays at 0.
    runSync(session->cancel());
    EXPECT_EQ(script->cancels, 0);
    EXPECT_TRUE(QFileInfo::exists(result.file));
}

TEST_F(RecorderTest, StopOutcomes)
{
    // An empty error means stop must succeed. withCause is true only where the recorder itself
    // threw; an empty file is rejected by the session, so there is no underlying error to carry.
    const struct {
        const char *what;
        std::function<void(FakeRecorder::Script &)> setup;
        std::optional<VoiceRecorderErrorKind> error;
        bool withCause;
    } cases[] = {
        {"no path from the recorder: the chosen one", [](auto &s) { s.yieldsPath = false; }, std::nullopt, false},
        {"an empty file", [](auto &s) { s.content.clear(); }, VoiceRecorderErrorKind::stopFailed, false},
        {"the recorder fails", [](auto &s) { s.failStop = true; }, VoiceRecorderErrorKind::stopFailed, true},
    };
    for (const auto &c : cases) {
        // A fresh script per case resets the flags and counters, so the disposal count of 1 holds
        // for each case alone.
        script = std::make_shared<FakeRecorder::Script>();
        c.setup(*script);
        auto session = AudioRecorderService::newSession();
        runSync(session->start());
        try {
            const RecordingResult result = runSync(session->stop());
            EXPECT_FALSE(c.error) << c.what;
            EXPECT_EQ(result.file, script->startedPath) << c.what;
        } catch (const VoiceRecorderError &e) {
            // Must be fatal: the next line dereferences the optional, which is empty in the
            // success case.
            ASSERT_TRUE(c.error) << c.what;
            EXPECT_EQ(e.kind(), *c.error) << c.what;
            EXPECT_EQ(bool(e.cause()), c.withCause) << c.what;
            EXPECT_FALSE(QFileInfo::exists(script->startedPath)) << c.what << ": a recording not sent is deleted";
        }
        EXPECT_EQ(script->disposals, 1) << c.what;
        EXPECT_FALSE(session->isElapsedOpen()) << c.what;
    }
}

TEST_F(RecorderTest, StartFailures)
{
    script->permission = false;
    auto denied = AudioRecorderService::newSession();
    EXPECT_EQ(kindOf([&] { runSync(denied->start()); }), VoiceRecorderErrorKind::permissionDenied);
    // A refused permission still has to release the recorder.
    EXPECT_EQ(script->disposals, 1);

    script = std::make_shared<FakeRecorder::Script>();
    script->failStart = true;
    auto failing = AudioRecorderService::newSession();
    try {
        runSync(failing->start());
        ADD_FAILURE() << "start succeeded";
    } catch (const VoiceRecorderError &e) {
        EXPECT_EQ(e.kind(), VoiceRecorderErrorKind::startFailed);
        EXPECT_EQ(e.message(), QStringLiteral("VoiceRecorderError(startFailed, cause: No audio input device)"));
    }
    EXPECT_FALSE(failing->isElapsedOpen());
    EXPECT_FALSE(failing->isAmplitudeOpen());
    runSync(failing->cancel()); // still runs, finds nothing
    EXPECT_TRUE(QDir(platform::privateTempRoot()).isEmpty());
}

TEST_F(RecorderTest, CancelDiscards)
{
    script->failCancel = true; // only logged
    auto session = AudioRecorderService::newSession();
    runSync(session->start());
    // The recorder's exception must stay inside the session; if it escaped, runSync would rethrow
    // it and fail the test.
    runSync(session->cancel());
    EXPECT_EQ(script->cancels, 1);
    EXPECT_FALSE(QFileInfo::exists(script->startedPath));
    EXPECT_EQ(kindOf([&] { runSync(session->stop()); }), VoiceRecorderErrorKind::alreadyStopped);
    // A repeated cancel is harmless and does not reach the recorder again, so the count stays at
    // 1.
    runSync(session->cancel());
    EXPECT_EQ(script->cancels, 1);
}

TEST_F(RecorderTest, HasPermissionAlwaysDisposes)
{
    EXPECT_TRUE(runSync(AudioRecorderService::hasPermission()));
    script->permission = false;
    EXPECT_FALSE(runSync(AudioRecorderService::hasPermission()));
    // Here the recorder's StateError comes through unwrapped, whereas a failing session start
    // turns it into a VoiceRecorderError.
    script->failPermission = true;
    EXPECT_THROW(runSync(AudioRecorderService::hasPermission()), platform::StateError);
    // One disposal for each outcome: granted, denied and thrown.
    EXPECT_EQ(script->disposals, 3);
}

TEST_F(RecorderTest, ErrorTexts)
{
    EXPECT_EQ(toString(VoiceRecorderErrorKind::stopFailed), QStringLiteral("VoiceRecorderErrorKind.stopFailed"));
    // Without a cause the text ends after the kind, with no "cause:" part; the kind also appears
    // without its type prefix, unlike in toString.
    EXPECT_EQ(VoiceRecorderError(VoiceRecorderErrorKind::alreadyStopped).message(),
              QStringLiteral("VoiceRecorderError(alreadyStopped)"));
}

// Without an input device (as on a build machine) the real recorder answers
// startFailed and leaves nothing behind. A real recording is checked by hand.
TEST_F(RecorderTest, SystemRecorderWithoutDeviceFailsToStart)
{
    // With a device present, start could succeed and really record, so the test only makes sense
    // without one.
    if (!QMediaDevices::defaultAudioInput().isNull())
        GTEST_SKIP() << "an audio input device exists here";
    // An empty factory makes the service fall back to the system recorder.
    AudioRecorderService::setRecorderFactory({});
    auto session = AudioRecorderService::newSession();
    try {
        runSync(session->start());
        ADD_FAILURE() << "start succeeded";
    } catch (const VoiceRecorderError &e) {
        EXPECT_EQ(e.kind(), VoiceRecorderErrorKind::startFailed);
        EXPECT_EQ(e.causeText(), QStringLiteral("No audio input device"));
        EXPECT_TRUE(e.noInputDevice());
    }
    EXPECT_TRUE(QDir(platform::privateTempRoot()).isEmpty());
}

} // namespace
