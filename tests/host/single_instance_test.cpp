// One running copy per user, over real sockets in a private folder.
#include "app/services/vault_test_support.h"
#include "host/single_instance.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvane_host;
using testing_support::waitUntil;

namespace {

// Uses lstat, so a symbolic link is reported as a link and cannot pass for the socket or folder it
// points to. If the call fails, the expectation has already failed and the mode is 0.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode;
}

// Gives each test its own runtime folder with mode 0700, so neither a copy the user is running nor
// an earlier test can be met there.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        // Must be set before a test calls defaultDirectory(), which takes its folder from this
        // variable. Processes started by a test inherit it too.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // Forwards from another thread, as a second process would, while this
    // thread's loop serves the running copy. The error text, or empty.
    QString forwardFromElsewhere(const ForwardMessage &message)
    {
        const QString directory = SingleInstance::defaultDirectory();
        // The folder and the message are captured by value, so the worker shares nothing with this
        // thread. A platform exception is turned into its text there, and an empty string means
        // that the forward succeeded.
        QFuture<QString> sent = QtConcurrent::run([directory, message] {
            try {
                SingleInstance::forward(directory, message);
                return QString();
            } catch (const platform::Exception &error) {
                return error.message();
            }
        });
        EXPECT_TRUE(waitUntil([&] { return sent.isFinished(); }, 10000));
        return sent.result();
    }

    QTemporaryDir runtime;
};

TEST_F(SingleInstanceTest, ForwardsInOrderToThePrivateSocketOfTheRunningCopy)
{
    const QString directory = SingleInstance::defaultDirectory();
    EXPECT_EQ(directory, runtime.filePath(QStringLiteral("corvane")));
    SingleInstance primary(directory);
    ASSERT_TRUE(primary.tryBecomePrimary());
    QList<SortedArguments> received;
    // The receiver gets sorted arguments and not the raw message, so what arrives has been through
    // the sorter again.
    primary.setReceiver([&](const SortedArguments &sorted) { received.append(sorted); });

    // The masks leave out the file type bits. The folder must be exactly 0700, while for the
    // socket it is enough that group and others have no rights at all.
    EXPECT_EQ(modeOf(directory) & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(primary.socketPath())));
    EXPECT_EQ(modeOf(primary.socketPath()) & 077, 0u);

    // A second start in the same folder cannot become the running copy.
    SingleInstance second(directory);
    EXPECT_FALSE(second.tryBecomePrimary());

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("x.cvf"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(forwardFromElsewhere({{file}, {}}), QString());
    EXPECT_EQ(forwardFromElsewhere({{}, {QStringLiteral("cv:b")}}), QString());
    // What the sender should not have sent is dropped again by the receiver.
    EXPECT_EQ(forwardFromElsewhere({{files.filePath(QStringLiteral("gone.cvf")), QStringLiteral("x.cvf")},
                                    {QStringLiteral("https://example.org")}}),
              QString());
    // A start without arguments is forwarded too, so the running copy hears of it.
    EXPECT_EQ(forwardFromElsewhere({}), QString());
    // Four sends give four calls, including the one whose entries were all refused, and the
    // indexes below follow the order of sending.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received[0].files, QStringList{file});
    EXPECT_EQ(received[1].links, QStringList{QStringLiteral("cv:b")});
    EXPECT_TRUE(received[2].isEmpty());
    // The missing file, the relative path, for which the receiver has no folder, and the https
    // link: three in all. The sender was still told that the forward succeeded.
    EXPECT_EQ(received[2].refused.size(), 3);
    EXPECT_TRUE(received[3].isEmpty());
}

TEST_F(SingleInstanceTest, OversizeAndSilentSendersAreDroppedWhileTheNextGetsThrough)
{
    // Time stands still until the test advances it, so the silent sender cannot run out of time
    // early on a slow machine. The clock is in place before the running copy is created.
    platform::FakeClock clock(1000);
    platform::Clock::setInstance(&clock);
    SingleInstance primary(SingleInstance::defaultDirectory());
    ASSERT_TRUE(primary.tryBecomePrimary());
    int received = 0;
    primary.setReceiver([&](const SortedArguments &) { ++received; });
    vault_test::LogCapture log;

    QLocalSocket silent;
    silent.connectToServer(primary.socketPath());
    ASSERT_TRUE(silent.waitForConnected(2000));
    QLocalSocket oversize;
    oversize.connectToServer(primary.socketPath());
    ASSERT_TRUE(oversize.waitForConnected(2000));
    // A message may have kMaxForwardBytes bytes and its newline adds one, so two more is over the
    // limit either way.
    oversize.write(QByteArray(kMaxForwardBytes + 2, 'a'));

    // The test does not close this socket itself, so the change of state comes from the other end.
    EXPECT_TRUE(waitUntil([&] { return oversize.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(forwardFromElsewhere({}), QString());
    EXPECT_EQ(received, 1);
    // The silent sender is still connected after the forward got through, so an unfinished
    // connection does not hold up the next one.
    EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);

    // Advancing by exactly the allowance must already be enough to end the wait.
    clock.advance(SingleInstance::kReadAllowance);
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[Host] dropped a forwarded start: it is larger than")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[Host] dropped a forwarded start: it was not complete in time")));
    // The fake clock lives on this test's stack, so the global pointer to it is cleared before the
    // test ends.
    platform::Clock::setInstance(nullptr);
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplacedAndWithoutACopyTheForwardFails)
{
    const QString directory = SingleInstance::defaultDirectory();
    // Nobody is listening yet, so the sender must get an error text and not an empty string.
    EXPECT_NE(forwardFromElsewhere({}), QString());

    // A copy that ended without cleaning up left its socket behind.
    QDir().mkpath(directory);
    const QByteArray path = QFile::encodeName(directory + QStringLiteral("/instance.sock"));
    // bind() creates the socket file and close() does not remove it. What remains is a path with
    // no listener behind it, just as after a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copied without a terminating NUL, which the zeroed structure supplies. The path must
    // therefore be shorter than sun_path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);

    SingleInstance primary(directory);
    // The old file has to go first, since binding to a path that exists fails.
    ASSERT_TRUE(primary.tryBecomePrimary());
    bool received = false;
    primary.setReceiver([&](const SortedArguments &) { received = true; });
    EXPECT_EQ(forwardFromElsewhere({}), QString());
    EXPECT_TRUE(received);
}

TEST_F(SingleInstanceTest, AnUnsafeRuntimeFolderIsNotUsed)
{
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    // Mode 0755 lets others read and enter the folder, so another place must be chosen. The same
    // holds below when the variable is not set at all. Which place that is stays open here.
    EXPECT_NE(SingleInstance::defaultDirectory(), runtime.filePath(QStringLiteral("corvane")));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_NE(SingleInstance::defaultDirectory(), runtime.filePath(QStringLiteral("corvane")));
}

TEST_F(SingleInstanceTest, ASecondStartOfTheProgramHandsItsFileToTheFirst)
{
    QTemporaryDir home;
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("x.cvf"));
    // The file has to exist, or the sorter would refuse it and no file would be counted.
    QFile(file).open(QIODevice::WriteOnly);
    // Carries XDG_RUNTIME_DIR from SetUp into both processes, so they meet at the same instance
    // socket.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("CV_IPC_SOCKET"), home.filePath(QStringLiteral("cv.sock")));
    environment.insert(QStringLiteral("QT_LOGGING_TO_CONSOLE"), QStringLiteral("1"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(QStringLiteral(CORVANE_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = runtime.filePath(QStringLiteral("corvane/instance.sock"));
    // The second start must wait for the socket, or it could become the running copy itself and
    // not exit.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 20000));

    QProcess second;
    second.setProcessEnvironment(environment);
    // The argument "x.cvf" is relative to this folder. The second start has to make it absolute
    // before sending, because a receiver refuses relative paths.
    second.setWorkingDirectory(files.path());
    second.start(QStringLiteral(CORVANE_PROGRAM), {QStringLiteral("x.cvf")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    QByteArray output;
    EXPECT_TRUE(waitUntil([&] {
        // readAll() takes the bytes out of the process, so they are collected: the line looked for
        // may arrive in two pieces.
        output += first.readAll();
        return output.contains("received a forwarded start: 1 file(s)");
    }, 10000)) << output.toStdString();
    // Asks politely first and kills after five seconds. The last wait lets the process end before
    // its QProcess is destroyed.
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
    first.waitForFinished(5000);
}

} // namespace
