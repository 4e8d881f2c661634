// The transport on a real Unix-domain socket in a temporary folder.

#include "app/cv_ipc/endpoint.h"
#include "app/cv_ipc/server.h"
#include "app/cv_ipc/unix_socket.h"
#include "ipc_test_support.h"
#include "platform/core/errors.h"
#include "platform/storage/standard_dirs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using cv_ipc::CvIpcConnectionPtr;
using cv_ipc::CvIpcError;
using cv_ipc::CvIpcServer;
using ipc_test::Client;
using ipc_test::sleepMs;
using ipc_test::LogCapture;
using ipc_test::object;
using platform::Json;
using testing_support::runSync;

namespace {

// Sends back the params as the server handed them over, so an answer also shows what the server
// made of them, such as {} for an array.
QCoro::Task<Json> echo(CvIpcConnectionPtr, Json params)
{
    co_return params;
}

// Suspends instead of blocking, so the loop can serve other requests during the 300 ms.
QCoro::Task<Json> slow(CvIpcConnectionPtr, Json params)
{
    co_await sleepMs(300);
    co_return params;
}

// Counts runs over the whole process and is never reset. The test that expects 0 relies on no
// other test calling "counted".
int countedRuns = 0;

QCoro::Task<Json> counted(CvIpcConnectionPtr, Json params)
{
    ++countedRuns;
    co_return params;
}

QCoro::Task<Json> nothing(CvIpcConnectionPtr, Json)
{
    // A null result, which reaches the client as {}.
    co_return Json();
}

QCoro::Task<Json> refuses(CvIpcConnectionPtr, Json)
{
    throw CvIpcError(QStringLiteral("denied"), QStringLiteral("denied"));
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of being carried by the task.
    co_return Json();
}

QCoro::Task<Json> breaks(CvIpcConnectionPtr, Json)
{
    // Not a CvIpcError, so it has no code of its own: the client sees "internal" together with
    // this message.
    throw platform::StateError(QStringLiteral("the store is gone"));
    co_return Json();
}

// A socket file left behind by a process that died: bound, never removed.
void leaveStaleSocket(const QString &path)
{
    // Closing a bound descriptor does not remove its file, so the path stays behind as a socket
    // nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Nothing checks the length here, so the path must be shorter than sun_path. The zeroed
    // address supplies the terminator.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

// Uses lstat so that a symbolic link is reported as itself and not as its target. The result holds
// the file type bits as well as the permissions.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

// Gives each test its own temporary folder and names the socket through CV_IPC_SOCKET, which has
// to be set before `bind` is called. Tests that need another path change the variable first.
class CvIpcServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The "group" folder does not exist yet, so either the server creates it while binding or
        // the test does so beforehand.
        path = dir.filePath(QStringLiteral("group/cv.sock"));
        qputenv("CV_IPC_SOCKET", QFile::encodeName(path));
    }
    void TearDown() override
    {
        // Empty when no bind succeeded, or when the test closed the server itself and then reset
        // or moved the pointer.
        if (server)
            runSync(server->close());
        qunsetenv("CV_IPC_SOCKET");
    }

    void bind()
    {
        // If binding throws, the assignment never happens and `server` keeps what it held.
        server = runSync(CvIpcServer::bind({
            {QStringLiteral("echo"), echo},
            {QStringLiteral("slow"), slow},
            {QStringLiteral("nothing"), nothing},
            {QStringLiteral("counted"), counted},
            {QStringLiteral("refuses"), refuses},
            {QStringLiteral("breaks"), breaks},
        }));
    }

    // For binds that must fail: gives the message of the StateError so that the caller can compare
    // the full text.
    QString bindError()
    {
        return testing_support::errorOf<platform::StateError>([this] { bind(); });
    }

    QTemporaryDir dir;
    QString path;
    // Declared last so that it is destroyed first, while the temporary folder still exists.
    std::unique_ptr<CvIpcServer> server;
};

TEST_F(CvIpcServerTest, AnswersEachRequestWithItsOwnId)
{
    bind();
    Client client(path);
    ASSERT_TRUE(client.connected);
    const struct {
        const char *method;
        const char *answer;
    } cases[] = {
        {"echo", R"({"id":1,"result":{"a":[1,"x"]}})"},
        {"nothing", R"({"id":1,"result":{}})"},
        {"refuses", R"({"id":1,"error":{"code":"denied","message":"denied"}})"},
        {"breaks", R"({"id":1,"error":{"code":"internal","message":"the store is gone"}})"},
        {"nope", R"({"id":1,"error":{"code":"bad_request","message":"unknown method nope"}})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(client.call(1, QString::fromUtf8(c.method), Json::parse(R"({"a":[1,"x"]})")), Json::parse(c.answer))
            << c.method;
    // An unknown name is said back only in part, however long it is.
    const QString longName = QString(cv_ipc::kMaxEchoedMethodChars, QLatin1Char('m')) + QString(1 << 20, QLatin1Char('z'));
    // The extra 1,048,576 characters keep the line well below the 16 MiB limit, so the answer is
    // about the unknown method. It repeats the first kMaxEchoedMethodChars characters and ends in
    // an ellipsis.
    EXPECT_EQ(client.call(2, longName)["error"]["message"],
              "unknown method " + std::string(cv_ipc::kMaxEchoedMethodChars, 'm') + "\u2026");
}

TEST_F(CvIpcServerTest, LinesThatAreNotRequestsGetNoReply)
{
    bind();
    Client client(path);
    // Five lines that are no requests, ended by LF, CRLF or a lone CR: an empty one, a fractional
    // id, an array, plain text and an empty method name.
    client.send("\n{\"id\":1.0,\"method\":\"echo\"}\n[1]\nnot json\r\n{\"id\":2,\"method\":\"\"}\r");
    // A CRLF split across two writes is one terminator, not an empty line.
    client.send("{\"id\":3,\"method\":\"echo\",\"params\":[1]}\r");
    // The leading line feed completes the CRLF begun by the write before. Request 4 stays
    // incomplete until the next write brings its terminator.
    client.send("\n{\"id\":4,\"method\":\"echo\",\"params\":null}");
    client.send("\n");
    EXPECT_EQ(client.next(), Json::parse(R"({"id":3,"result":{}})"));
    EXPECT_EQ(client.next(), Json::parse(R"({"id":4,"result":{}})"));
    // Only now is it certain that the refused lines got no error reply either.
    EXPECT_TRUE(client.quiet());
}

TEST_F(CvIpcServerTest, AnswersOutOfOrderWhenAnEarlierRequestIsSlow)
{
    bind();
    Client client(path);
    // Both requests arrive in one write. The second is answered while the first still sleeps, so a
    // client has to match answers by id and not by order.
    client.send("{\"id\":1,\"method\":\"slow\"}\n{\"id\":2,\"method\":\"echo\"}\n");
    EXPECT_EQ(client.next()["id"], 2);
    EXPECT_EQ(client.next()["id"], 1);
}

TEST_F(CvIpcServerTest, AHostileConnectionIsClosedAndTheOthersGoOn)
{
    bind();
    const struct {
        const char *name;
        QByteArray bytes;
        const char *log;
    } cases[] = {
        // The request in the same write is refused too: the connection is
        // cut, so its answer could never be read.
        {"invalid UTF-8", QByteArray("{\"id\":1,\"method\":\"counted\"}\n\xff\xfe\n"), "not UTF-8"},
        {"an endless line", QByteArray(cv_ipc::kMaxLineBytes + 1, 'x'), "line longer than 16 MiB"},
    };
    // The bystander connects first and stays open throughout. A count of 1 at the end means that
    // the hostile connection is gone, and from the second round on also that the clients of the
    // round before have been forgotten.
    for (const auto &c : cases) {
        LogCapture log;
        Client bystander(path);
        Client hostile(path);
        hostile.send(c.bytes);
        EXPECT_TRUE(hostile.closedByServer()) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << c.name;
        EXPECT_EQ(bystander.call(5, QStringLiteral("echo"))["id"], 5) << c.name;
        EXPECT_TRUE(testing_support::waitUntil([&] { return server->connections().size() == 1; })) << c.name;
    }
    // Shows that the valid request ahead of the bad bytes in the same write never ran.
    EXPECT_EQ(countedRuns, 0);
}

TEST_F(CvIpcServerTest, TheLastUnterminatedLineCountsAndAGoneConnectionIsForgotten)
{
    bind();
    Client early(path);
    early.send("{\"id\":1,\"method\":\"slow\"}");
    // Makes sure the server has accepted the connection before it goes away. Otherwise the empty
    // list awaited below could be the one from before the accept.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server->connections().size() == 1; }));
    early.close();
    EXPECT_TRUE(testing_support::waitUntil([&] { return server->connections().isEmpty(); }));
    // The slow answer then goes to a connection that is gone: dropped.
    Client later(path);
    // A condition that is never true makes this a plain wait with the loop running. Its 400 ms
    // outlast the 300 ms of the slow handler, so the late answer falls due before the server is
    // asked again.
    testing_support::waitUntil([] { return false; }, 400);
    EXPECT_EQ(later.call(2, QStringLiteral("echo"))["id"], 2);
}

TEST_F(CvIpcServerTest, BroadcastsAndSaysGoodbyeOnClose)
{
    bind();
    Client a(path);
    Client b(path);
    // Connecting succeeds on the client's side before the server has accepted. A broadcast sent
    // too early would miss a client that is not in the list yet.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server->connections().size() == 2; }));
    server->broadcast(cv_ipc::CvIpcEvent{QStringLiteral("shutting_down")});
    // Closing right after the broadcast must not drop the event: both clients still read it before
    // the end of the stream.
    runSync(server->close());
    // Keeps TearDown from closing the server a second time.
    server.reset();
    for (Client *client : {&a, &b}) {
        EXPECT_EQ(client->next(), Json::parse(R"({"event":"shutting_down"})"));
        EXPECT_TRUE(client->closedByServer());
    }
}

TEST_F(CvIpcServerTest, MakesTheSocketAndANewFolderPrivate)
{
    bind();
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    // The mask keeps the group and other bits, none of which may be set.
    EXPECT_EQ(modeOf(path) & 077, 0u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()) & 0777, 0700u);
    // The status file sits beside the socket, so it shares the private folder.
    EXPECT_EQ(cv_ipc::CvIpcEndpoint::statusFilePath(), QFileInfo(path).absolutePath() + QStringLiteral("/cv_status.json"));
}

TEST_F(CvIpcServerTest, TheGroupFolderIsMadePrivateWhenNoSocketIsNamed)
{
    qunsetenv("CV_IPC_SOCKET");
    // Points the data folder into the temporary one, so the default path does not lead into the
    // real home folder.
    platform::StandardDirs::setGenericData(dir.filePath(QStringLiteral("data")));
    QDir().mkpath(cv_ipc::CvIpcEndpoint::groupFolder());
    // Qt's flags use one hex digit per class of user, so 0x7777 opens the folder to everybody. The
    // server must tighten a folder that already exists, not only one it creates.
    QFile::setPermissions(cv_ipc::CvIpcEndpoint::groupFolder(), QFileDevice::Permissions(0x7777));
    // The later checks have to look at the default path, not at the one from SetUp.
    path = cv_ipc::CvIpcEndpoint::socketPath();
    bind();
    platform::StandardDirs::setGenericData({});
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()) & 0777, 0700u);
    EXPECT_EQ(modeOf(path) & 077, 0u);
}

TEST_F(CvIpcServerTest, ReplacesOnlyAStaleSocketOfItsOwn)
{
    // The stale socket is bound by hand, so its folder has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    leaveStaleSocket(path);
    bind();
    Client client(path);
    EXPECT_EQ(client.call(1, QStringLiteral("echo"))["id"], 1);

    // A second server at the same path finds the first one alive.
    std::unique_ptr<CvIpcServer> first = std::move(server);
    // The move left `server` empty and the failed bind leaves it so. The first server keeps its
    // socket file and its open client, as the next call shows.
    EXPECT_EQ(bindError(), QStringLiteral("cv_ipc: server already listening on ") + path);
    EXPECT_EQ(client.call(2, QStringLiteral("echo"))["id"], 2);
    // TearDown only knows `server`, so the moved one has to be closed here.
    runSync(first->close());
}

TEST_F(CvIpcServerTest, LeavesAFileAFolderOrALinkAlone)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const QString target = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(target);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
    }
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"file", [&] { QFile::copy(target, path); }},
        {"folder", [&] { QDir().mkdir(path); }},
        {"link", [&] { QFile::link(target, path); }},
    };
    for (const auto &c : cases) {
        c.make();
        const mode_t before = modeOf(path);
        EXPECT_EQ(bindError(), QStringLiteral("cv_ipc: %1 exists and is not a socket").arg(path)) << c.name;
        // The mode includes the file type, so an entry replaced by a socket would show up here as
        // well as one with changed permissions.
        EXPECT_EQ(modeOf(path), before) << c.name;
        // All cases share one path. This removes the file, or the link without its target, and the
        // rmdir below takes care of the folder.
        QFile::remove(path);
        QDir().rmdir(path);
    }
    // In the link case the path led to this file, so its unchanged content shows that nothing was
    // written through the link.
    QFile notes(target);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("keep me"));
}

TEST_F(CvIpcServerTest, APathTooLongForTheSocketAddressFails)
{
    QString longPath = dir.path() + QLatin1Char('/');
    // Pads the path to exactly the limit, counted in encoded bytes and not in characters. This
    // longest path must still bind.
    longPath += QString(cv_ipc::kMaxSocketPathBytes - QFile::encodeName(longPath).size(), QLatin1Char('a'));
    ASSERT_EQ(QFile::encodeName(longPath).size(), cv_ipc::kMaxSocketPathBytes);
    qputenv("CV_IPC_SOCKET", QFile::encodeName(longPath));
    bind();
    runSync(server->close());
    server.reset();

    // One byte more makes 108, which would leave no room in sun_path for the terminating zero.
    const QString tooLong = longPath + QLatin1Char('b');
    qputenv("CV_IPC_SOCKET", QFile::encodeName(tooLong));
    EXPECT_EQ(bindError(), QStringLiteral("cv_ipc: socket path too long (108 bytes, at most 107): ") + tooLong);
    EXPECT_FALSE(QFileInfo::exists(tooLong));
}

TEST_F(CvIpcServerTest, APeerOfAnotherUserIsRefusedBeforeItIsRead)
{
    // Only root can switch the child to another user.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    bind();
    // Opened for the test only: otherwise the file modes alone keep the peer out.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    LogCapture log;
    // Encoded before the fork, because the child must not allocate memory.
    const QByteArray native = QFile::encodeName(path);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    // The child reports one letter through the pipe: 'x' when it could not change its user, 'c'
    // when connecting failed, 'a' when it got an answer and 'e' when the stream ended without one.
    if (child == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        char verdict = 'x';
        // The group has to go first: once the user id is given up, the right to change the group
        // is gone too.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                static const char request[] = "{\"id\":1,\"method\":\"echo\"}\n";
                // The server may have closed already: no SIGPIPE for that.
                (void)::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
                char answer[64];
                // The end of the stream, or a reset because the request went unread.
                verdict = ::read(fd, answer, sizeof answer) > 0 ? 'a' : 'e';
            } else {
                verdict = 'c';
            }
        }
        (void)::write(pipeFds[1], &verdict, 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char verdict = 0;
    // The server accepts on this thread's loop, so the child's verdict is
    // awaited with the loop running.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        // A timeout of 0 only looks and returns at once. Blocking here would stop the loop that
        // has to accept the child's connection.
        pollfd ready{pipeFds[0], POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    }));
    ASSERT_EQ(::read(pipeFds[0], &verdict, 1), 1);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    // Only 'e' shows the refusal itself, because the child did connect and yet read nothing.
    EXPECT_EQ(verdict, 'e');
    EXPECT_TRUE(log.contains(QStringLiteral("[LocalApi] refused a connection from uid 65534")));
    EXPECT_TRUE(server->connections().isEmpty());
}

} // namespace
