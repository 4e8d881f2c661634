// The program ends with its last window: the main window once its close
// sequence is through, a capture window still open keeps it going until it
// closes too, and a store write in flight on a worker lands first. Then the real
// program on a real X server, closed as a window manager closes it.
#include "app/app_entry.h"
#include "app/services/local_api_service.h"
#include "app/services/vault_test_support.h"
#include "host/camera_capture_window.h"
#include "host/last_window_quit.h"
#include "host/main_window.h"
#include "platform/core/private_files.h"
#include "plugins/x11/x11_connection.h"
#include "test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>

namespace {

using testing_support::waitUntil;

// A camera backend without a camera: setupSession reports failure and the session and recording
// calls are empty, so a capture window can be put on the screen on any machine.
class NoCamera : public corvane_host::CameraBackend {
public:
    bool setupSession(corvane_host::CameraCaptureMode) override { return false; }
    QWidget *createPreview() override { return new QWidget; }
    void startSession() override {}
    void stopSession() override {}
    void capturePhoto() override {}
    void startRecording(const QString &) override {}
    void stopRecording() override {}
    QString movieExtension() const override { return QStringLiteral("mov"); }
};

// Fixture for the cases that run inside the test process. It builds on the vault set-up, moves the
// socket and the temporary files into the test's own folder, and drives a real MainWindow from
// start to close.
class LastWindow : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        // The entry point starts the local API: keep it off the user's socket.
        qputenv("CV_IPC_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("cv.sock"))));
        // Runs after the base set-up, so no clock instance set earlier stays in place while these
        // tests wait.
        platform::Clock::setInstance(nullptr);
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
    }
    void TearDown() override
    {
        // Undone before the base tears down, because the temporary base points into the test's
        // folder.
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // Shows the program's window as the entry point does, waits until the
    // local API listens, then closes it the way the title bar does.
    void startThenClose(corvane_host::MainWindow &window)
    {
        corvane::runApplication(window, {});
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        // Without this wait the window could close before there is a server, and the later check
        // that server() is null would hold without anything having been shut down.
        ASSERT_TRUE(waitUntil([] { return corvane::LocalApiService::instance().server() != nullptr; }));
        window.close();
    }

    // The condition is never true, so waitUntil runs to its timeout. Used before checking that
    // something did not happen, to give a late quit time to arrive.
    static void idle(int ms) { waitUntil([] { return false; }, ms); }
};

TEST_F(LastWindow, TheMainWindowEndsTheProgramOnceItsCloseIsThrough)
{
    corvane_host::MainWindow window;
    int quits = 0;
    // Optional so that the object can be destroyed in the middle of the test, to see what it
    // leaves behind.
    std::optional<corvane_host::LastWindowQuit> last;
    last.emplace(&window, [&] { ++quits; });
    startThenClose(window);
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    // The goodbye to the companions came first.
    EXPECT_EQ(corvane::LocalApiService::instance().server(), nullptr);
    EXPECT_TRUE(last->mainWindowClosed());
    // The count is read again after a pause, so a second call of the quit callback would show as
    // 2.
    idle(200);
    EXPECT_EQ(quits, 1);
    last.reset();
    // True is Qt's default. It must hold once the object is gone, or later tests in this process
    // would run with changed quit behaviour.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

TEST_F(LastWindow, AnOpenCaptureWindowKeepsTheProgramUntilItCloses)
{
    corvane_host::MainWindow window;
    int quits = 0;
    corvane_host::LastWindowQuit last(&window, [&] { ++quits; });
    // Starts with a value that a cancel does not give, so nullopt at the end proves that the
    // callback ran.
    std::optional<QString> captured = QStringLiteral("unset");
    auto *capture = new corvane_host::CameraCaptureWindowController(
        corvane_host::CameraCaptureMode::photo, [&](std::optional<QString> path) { captured = path; },
        std::make_unique<NoCamera>());
    // Becomes null if the controller is deleted during the test. The delete at the end then does
    // nothing, and otherwise it frees the controller.
    const QPointer<corvane_host::CameraCaptureWindowController> alive(capture);
    capture->showWindow();
    // The capture window must be on the screen before the main window closes, or nothing would be
    // left to keep the program going.
    ASSERT_TRUE(waitUntil([&] { return capture->window() && capture->window()->isVisible(); }));

    startThenClose(window);
    // Both conditions are needed: the close sequence is through and the main window is off the
    // screen, which leaves the capture window as the one still open.
    ASSERT_TRUE(waitUntil([&] { return last.mainWindowClosed() && !window.isVisible(); }));
    idle(300);
    EXPECT_EQ(quits, 0);

    // Cancelling reports no path and closes the capture window, which is the event that lets the
    // quit through.
    capture->onCancel();
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }));
    EXPECT_EQ(captured, std::nullopt);
    delete alive.data();
}

TEST_F(LastWindow, AStoreWriteInFlightLandsBeforeTheEnd)
{
    corvane_host::MainWindow window;
    int quits = 0;
    corvane_host::LastWindowQuit last(&window, [&] { ++quits; });
    // A write on a worker that finishes only when the test says so.
    QSemaphore release;
    std::atomic<bool> written = false;
    // The semaphore starts at zero, so the worker blocks in acquire() until release.release()
    // below. The flag is atomic because the worker sets it and the test thread reads it.
    auto writing = QtConcurrent::run([&] {
        release.acquire();
        written = true;
    });

    startThenClose(window);
    // The state in between: quitting has begun, but the callback has not been called because the
    // worker is still busy.
    ASSERT_TRUE(waitUntil([&] { return last.mainWindowClosed() && last.isQuitting(); }));
    idle(300);
    EXPECT_EQ(quits, 0);
    release.release();
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
    // The worker sets the flag before its task ends, so a quit that waited for the task must find
    // it set.
    EXPECT_TRUE(written);
    // The task refers to locals of this test and must have ended before they go out of scope.
    writing.waitForFinished();
}

// --- the real program on a real X server ------------------------------------------

using plugins_x11::owned;

// Asks the server for the atom and blocks until the answer is there. The 0 means that a missing
// atom is created, so XCB_ATOM_NONE stands for a failed request and not for an unknown name.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto reply =
        owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                                    nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The shown top-level window of process `pid` named `title`, or 0.
xcb_window_t windowOf(xcb_connection_t *connection, qint64 pid, const QByteArray &title)
{
    // Looks at the first screen and at direct children of its root. A top-level window is found
    // there as long as no window manager has put it inside a frame.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        // A window can disappear between the tree query and this one. The reply is then null and
        // the window is passed over.
        const auto attributes = owned(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // The length counts 32-bit units, so 1 asks for the four bytes of the process id. A window
        // without the property answers with length 0, and the check for less than 4 keeps the read
        // within the reply.
        const auto owner = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!owner || xcb_get_property_value_length(owner.get()) < 4
            || *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != uint32_t(pid))
            continue;
        // Up to 64 units, which is 256 bytes, of whatever type the title has. The value carries no
        // terminating NUL, so its length is passed along for the comparison.
        const auto name = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, child, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr));
        if (name && QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())),
                               xcb_get_property_value_length(name.get())) == title)
            return child;
    }
    return 0;
}

// What a window manager sends when the title bar's close button is pressed.
void askToClose(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the receiver read the data as 32-bit values, the form in which the atom and
    // the time below are stored.
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    // Without the flush the request could stay in the output buffer, since the test then waits for
    // the process and makes no further X calls.
    xcb_flush(connection);
}

TEST(LastWindowX11, ClosingTheWindowEndsTheRealProgram)
{
    xcb_connection_t *connection = plugins_x11::x11Connection();
    if (!connection)
        GTEST_SKIP() << "needs an X server: run under xvfb-run with CORVANE_TEST_QPA=xcb";
    QTemporaryDir home;
    // Owner-only, 0700, because the program does not use a runtime folder that is open to others.
    QDir(home.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = home.filePath(QStringLiteral("cv.sock"));
    // Starts from the current environment and then points the home, the XDG folders and the socket
    // into the temporary folder. With the user's own runtime folder, this start could be handed to
    // a copy already running there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("CV_IPC_SOCKET"), socket);
    environment.insert(QStringLiteral("QT_LOGGING_TO_CONSOLE"), QStringLiteral("1"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CORVANE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    xcb_window_t window = 0;
    // The socket must exist as well as the window, or its absence at the end would prove nothing.
    // The last poll leaves the window id in `window` for askToClose.
    ASSERT_TRUE(waitUntil([&] {
        window = windowOf(connection, program.processId(), QByteArrayLiteral("Corvane"));
        return window != 0 && QFileInfo::exists(socket);
    }, 30000)) << program.readAll().toStdString();

    askToClose(connection, window);
    const bool ended = waitUntil([&] { return program.state() == QProcess::NotRunning; }, 15000);
    const std::string output = program.readAll().toStdString();
    // A program that is still running is killed before the assertion, because a failed ASSERT
    // leaves the test at once.
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program lived on after its window closed\n" << output;
    // Checked apart from the exit code: a crash is not a normal exit, while a failure the program
    // reports itself shows in the code.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    // Said goodbye as on any close: the socket is gone.
    EXPECT_FALSE(QFileInfo::exists(socket));
}

} // namespace
