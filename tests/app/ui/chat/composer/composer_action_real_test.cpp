/*
 * Runs one voice press through ComposerActionController against a sound server that the test
 * starts itself, then checks the bytes of the file it sent and the levels an overlay collected
 * from it. The server object has to exist before the first device query, because clients find it
 * through PULSE_SERVER. Recording and sending finish asynchronously in real time, so the test
 * waits after each pointer event for either a result or an error.
 */
#include "app/ui/chat/composer/composer_action.h"

#include "app/facetkit/voice_recording_overlay.h"
#include "platform/core/private_files.h"
#include "platform/storage/preferences.h"
#include "test_support.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

// A sound server of the test's own whose default input is a sine source,
// started before anything asks for audio devices. Nothing when no
// `pulseaudio` is installed, or when PULSE_SERVER already names one.
class ThrowAwayPulseAudio {
public:
    ThrowAwayPulseAudio()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || qEnvironmentVariableIsSet("PULSE_SERVER") || !m_dir.isValid())
            return;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        m_daemon.setProcessEnvironment(environment);
        // With `-n` the daemon skips its default startup script, so it loads just the modules
        // listed here. An idle time of -1 keeps it from exiting while no client is connected.
        m_daemon.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("-L"),
                                 QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                                 QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=testsine"),
                                 QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=testsink")});
        // A started process may not have loaded its modules yet; the socket file shows that the
        // protocol module is up. If it does not appear in time, PULSE_SERVER stays unset, and the
        // destructor still ends the process.
        if (!m_daemon.waitForStarted(5000) || !waitUntil([&] { return QFile::exists(socket); }, 5000))
            return;
        qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toLocal8Bit());
        // The null sink brings a monitor source of its own, so the sine source is named as the
        // default explicitly.
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("testsine")});
    }
    ~ThrowAwayPulseAudio()
    {
        // This also covers the early returns in the constructor, so a PULSE_SERVER that was set
        // from outside is left as it was.
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        qunsetenv("PULSE_SERVER");
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

private:
    // Declared before m_daemon and so destroyed after it: the directory holds the daemon's socket
    // and home.
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// The desktop's recorder on a real sound server, without a device of its
// own: a throw-away PulseAudio recording a sine tone. Skips where none starts.
TEST(RealRecorder, AHeldPressHandsOnARealM4aAndItsLevels)
{
    ThrowAwayPulseAudio server;
    if (QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "no audio input: no PulseAudio started (install pulseaudio and gstreamer1.0-pulseaudio)";
    QTemporaryDir dir;
    dir.setAutoRemove(!qEnvironmentVariableIsSet("CORVANE_KEEP_RECORDING"));
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
    platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));

    QList<RecordingResult> sent;
    QList<VoiceRecorderErrorKind> errors;
    ComposerActionCallbacks callbacks;
    callbacks.onSendVoice = [&](RecordingResult result) -> QCoro::Task<void> {
        sent << result;
        co_return;
    };
    callbacks.onVoiceError = [&](const VoiceRecorderError &error) { errors << error.kind(); };
    ComposerActionController controller(callbacks);
    facetkit::VoiceRecordingOverlay overlay;
    // amplitude() is null until a recording runs, so the overlay is attached from the signal and
    // not up front.
    QObject::connect(&controller, &ComposerActionController::changed, &overlay, [&] {
        if (RecordingSession *session = controller.amplitude())
            overlay.setAmplitude(session, &RecordingSession::amplitude);
    });

    controller.onPointerDown({1, QPointF(100, 100)});
    // An error ends the wait too, so a failed start shows its kind in the next line instead of a
    // bare timeout.
    ASSERT_TRUE(waitUntil([&] { return controller.amplitude() || !errors.isEmpty(); }, 10000));
    ASSERT_TRUE(errors.isEmpty()) << int(errors.first());
    // The condition is never true, so this lasts the full 1300 ms. At one reading per 100 ms that
    // gives about 13, which leaves some slack over the 10 demanded below.
    waitUntil([] { return false; }, 1300);
    controller.onPointerUp({1, QPointF(100, 100)});
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty() || !errors.isEmpty(); }, 10000));
    ASSERT_TRUE(errors.isEmpty()) << int(errors.first());
    ASSERT_EQ(sent.size(), 1);

    QFile file(sent.first().file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An MPEG-4 file opens with a box: four bytes of size, then four of type, hence the offset of
    // 4.
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("ftyp")) << "an MPEG-4 file";
    EXPECT_TRUE(bytes.contains("mp4a")) << "with an AAC track";
    // The readings reached the overlay, one every 100 ms of the recording.
    EXPECT_GE(overlay.levels().size(), 10);
    file.close();
    if (!qEnvironmentVariableIsSet("CORVANE_KEEP_RECORDING"))
        QFile::remove(sent.first().file);
    else
        qDebug() << "kept" << sent.first().file;
    // Both settings are global to the process and would otherwise outlast this test's directory.
    platform::setTemporaryBase({});
    platform::Preferences::setInstance(nullptr);
}

} // namespace
