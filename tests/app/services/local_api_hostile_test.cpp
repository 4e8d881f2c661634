// The local API under clients that mean harm: lines nested to exhaust the
// stack, clients that send and never read, unterminated lines from many
// connections, too many connections, and paths that are not what they say.

#include "local_api_fixture.h"

#include "app/cv_ipc/server.h"
#include "app/cv_ipc/unix_socket.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace local_api_test;

namespace {

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// A companion on a bare non-blocking socket: it writes only what the
// program's side takes and reads only when told, so nothing piles up in this
// process on its behalf.
class RawClient {
public:
    explicit RawClient(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawClient() { ::close(m_fd); }

    // Writes as much of `bytes` as the program takes, letting the loop run,
    // until all is written or nothing moved for a while; gives the count.
    qint64 writeWhileTaken(const QByteArray &bytes, int patience = 40)
    {
        qint64 done = 0;
        int stalls = 0;
        while (done < bytes.size() && stalls < patience) {
            const ssize_t moved = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (moved > 0) {
                done += moved;
                stalls = 0;
            } else {
                ++stalls;
            }
            testing_support::pumpEvents(moved > 0 ? 0 : 20);
        }
        return done;
    }

    // Reads what has come; false once the program closed the connection.
    bool readSome(QByteArray &into)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                into.append(buffer, got);
                continue;
            }
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    bool closedByServer(int timeoutMs = 5000)
    {
        QByteArray ignored;
        return testing_support::waitUntil([&] { return !readSome(ignored); }, timeoutMs);
    }

    bool connected = false;

private:
    int m_fd = -1;
};

QByteArray line(const Json &json)
{
    return QByteArray::fromStdString(json.dump()) + '\n';
}

// A line with `depth` arrays nested at the place of `value` in `params`.
QByteArray deepRequest(qint64 id, const std::string &method, const std::string &before, const std::string &after,
                       int depth)
{
    std::string text = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + before;
    text.append(size_t(depth), '[');
    text.append(size_t(depth), ']');
    text += after + "}\n";
    return QByteArray::fromStdString(text);
}

class LocalApiHostileTest : public LocalApiFixture {};

TEST_F(LocalApiHostileTest, LinesNestedTooDeeplyAreNotRequests)
{
    Client client(path);
    Client other(path);
    pair(client);
    const int depth = 1'000'000;
    // The places that overflowed the stack: hello's "app" and "name" before
    // another member, and encrypt's "recipient".
    client.send(deepRequest(1, "hello", "{\"app\":", ",\"name\":\"x\",\"pairCode\":\"1234\"}", depth));
    client.send(deepRequest(2, "hello", "{\"app\":\"x\",\"name\":", ",\"pairCode\":\"1234\"}", depth));
    client.send(deepRequest(3, "encrypt", "{\"recipient\":", ",\"plaintext\":\"hi\"}", depth));
    client.send(QByteArray("{\"x\":") + QByteArray(100'000, '[') + QByteArray(100'000, ']') + ",\"y\":0}\n");
    // Ignored, the connection open, the others unaffected.
    EXPECT_EQ(client.call(4, QStringLiteral("status"))["result"], object({{"identity", true}}));
    EXPECT_TRUE(client.quiet());
    EXPECT_EQ(other.call(5, QStringLiteral("status"))["result"], object({{"identity", true}}));
}

// Questions of clients that went are never put to the user, and a flood of
// them waits in no queue: beyond one per application and a few in all they
// are refused at once, and the refusal is logged once.
TEST_F(LocalApiHostileTest, PairingQuestionsOfGoneOrFloodingClientsAreNotAsked)
{
    QStringList asked;
    bool answering = false;
    service().setConfirmPairing([&](QString name, QString, std::optional<QByteArray>) -> QCoro::Task<bool> {
        asked.append(name);
        while (!answering)
            co_await ipc_test::sleepMs(10);
        co_return true;
    });
    const auto hello = [](const char *app) {
        return object({{"app", app}, {"name", app}, {"pairCode", "1234"}});
    };
    vault_test::LogCapture log;
    Client first(path);
    first.request(1, QStringLiteral("hello"), hello("first"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked.size() == 1; }));

    // Two questions each, then gone.
    for (int i = 0; i < 10; ++i) {
        Client gone(path);
        const std::string app = "gone" + std::to_string(i);
        gone.request(1, QStringLiteral("hello"), hello(app.c_str()));
        gone.request(2, QStringLiteral("hello"), hello(app.c_str()));
        gone.close();
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return service().server()->connections().size() == 1; }));

    // One of "same", and "c1", "c2" beside "first": four in all wait.
    const char *apps[] = {"same", "same", "same", "c1", "c2", "c3", "c4"};
    const std::vector<bool> admitted = {true, false, false, true, true, false, false};
    std::vector<std::unique_ptr<Client>> live;
    for (size_t i = 0; i < std::size(apps); ++i) {
        live.push_back(std::make_unique<Client>(path));
        live.back()->request(7, QStringLiteral("hello"), hello(apps[i]));
        if (admitted[i])
            EXPECT_TRUE(live.back()->quiet(150)) << apps[i];
        else
            EXPECT_EQ(live.back()->answer(7)["error"]["code"], "denied") << apps[i];
    }
    EXPECT_EQ(log.text().count(QStringLiteral("pairing refused: too many questions waiting")), 1);

    answering = true;
    EXPECT_EQ(first.answer(1)["result"]["paired"], true);
    for (size_t i = 0; i < live.size(); ++i) {
        if (admitted[i])
            EXPECT_EQ(live[i]->answer(7)["result"]["paired"], true) << apps[i];
    }
    EXPECT_EQ(asked, (QStringList{QStringLiteral("first"), QStringLiteral("same"), QStringLiteral("c1"),
                                  QStringLiteral("c2")}));
}

TEST_F(LocalApiHostileTest, AClientThatDoesNotReadIsNoLongerReadAndCostsLittleMemory)
{
    Client pairing(path);
    const std::string token = platform::toStd(pair(pairing));
    // Every answer to a paired hello carries the program's logo.
    const int requests = 6000;
    QByteArray flood;
    for (int id = 1; id <= requests; ++id)
        flood += line(object({{"id", id}, {"method", "hello"}, {"params", object({{"app", "x"}, {"name", "X"}, {"token", token}})}}));

    RawClient client(path);
    ASSERT_TRUE(client.connected);
    const qint64 before = residentBytes();
    const qint64 taken = client.writeWhileTaken(flood);
    const qint64 grown = residentBytes() - before;
    // The answers would take about 50 MB; the program stopped reading after a
    // few MiB of them were waiting.
    EXPECT_LT(taken, flood.size());
    EXPECT_LT(grown, 16 * 1024 * 1024) << "grew by " << grown << " bytes";
    std::cout << "[ figures  ] resident memory grew by " << grown / 1024 << " KiB while " << taken
              << " bytes of requests were taken\n";

    // Reading drains it, and then the program reads on: answers come for
    // requests it had left unread.
    const int takenLines = int(flood.left(taken).count('\n'));
    QByteArray answers;
    qint64 written = taken;
    int answered = 0;
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            if (!client.readSome(answers))
                return true;
            if (written < flood.size())
                written += client.writeWhileTaken(flood.mid(written, 65536), 1);
            // Only the count matters; the last bytes stay for a marker cut in two.
            answered += int(answers.count("{\"id\":"));
            answers = answers.right(5);
            return answered >= takenLines + 200;
        },
        90000));
    EXPECT_GE(answered, takenLines + 200);
}

// Lines of many megabytes naming an unknown method, from clients that never
// read: the answers say back only the name's start, so no answer waits in
// memory. What stays once the clients are gone is printed before and after
// malloc_trim, which returns what the allocator merely keeps.
TEST_F(LocalApiHostileTest, LongUnknownMethodsGetShortAnswers)
{
    const QByteArray request = "{\"id\":1,\"method\":\"" + QByteArray(4 * 1024 * 1024, 'm') + "\"}\n";
    ::malloc_trim(0);
    const qint64 before = residentBytes();
    {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 16; ++i) {
            clients.push_back(std::make_unique<RawClient>(path));
            ASSERT_EQ(clients.back()->writeWhileTaken(request), request.size());
        }
        // One of them reads its answer: short, whatever the line's length.
        QByteArray answer;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            clients.front()->readSome(answer);
            return answer.endsWith('\n');
        }));
        EXPECT_LT(answer.size(), 200) << answer.left(200).toStdString();
        EXPECT_LT(cv_ipc::UnixSocketChannel::unsentBytesTotal(), 16 * 200);
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return service().server()->connections().isEmpty(); }));
    testing_support::pumpEvents(50);
    const qint64 kept = residentBytes() - before;
    ::malloc_trim(0);
    const qint64 leaked = residentBytes() - before;
    std::cout << "[ figures  ] after 16 lines of 4 MiB: " << kept / 1024 << " KiB kept, " << leaked / 1024
              << " KiB after malloc_trim\n";
    EXPECT_EQ(cv_ipc::UnixSocketChannel::unsentBytesTotal(), 0);
}

TEST_F(LocalApiHostileTest, UnterminatedLinesOfAllConnectionsAreBounded)
{
    vault_test::LogCapture log;
    const QByteArray chunk(15 * 1024 * 1024, 'x');
    RawClient first(path), second(path), third(path);
    EXPECT_EQ(first.writeWhileTaken(chunk), chunk.size());
    EXPECT_EQ(second.writeWhileTaken(chunk), chunk.size());
    third.writeWhileTaken(chunk);
    EXPECT_TRUE(third.closedByServer());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[LocalApi] closed a connection: the unterminated lines of all "
                                                   "connections would pass 32 MiB")))
        << log.text().toStdString();
    EXPECT_LE(cv_ipc::UnixSocketChannel::pendingBytesTotal(), cv_ipc::kMaxPendingBytesTotal);
    Client fresh(path);
    EXPECT_EQ(fresh.call(1, QStringLiteral("status"))["result"], object({{"identity", true}}));
}

TEST_F(LocalApiHostileTest, ConnectionsPastTheBoundAreClosed)
{
    vault_test::LogCapture log;
    std::vector<std::unique_ptr<Client>> open;
    for (int i = 0; i < cv_ipc::kMaxConnections; ++i)
        open.push_back(std::make_unique<Client>(path));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return service().server()->connections().size() == cv_ipc::kMaxConnections; }));
    Client refused(path);
    EXPECT_TRUE(refused.closedByServer());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[LocalApi] refused a connection: 64 connections are open")));
    open.front()->close();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return service().server()->connections().size() < cv_ipc::kMaxConnections; }));
    Client next(path);
    EXPECT_EQ(next.call(1, QStringLiteral("status"))["result"], object({{"identity", true}}));
}

TEST_F(LocalApiHostileTest, PathsThatAreNotWhatTheySayAreRefused)
{
    Client client(path);
    pair(client);
    const std::string recipient = platform::toStd(peer.address());
    const QString exists = writeFile(QStringLiteral("note.txt"), "text");
    struct Case {
        const char *method;
        std::string path;
        Json error;
    };
    const Case cases[] = {
        {"encryptFile", std::string("/etc/passwd\0.cvf", 16), error("bad_request", "path must not contain a NUL character")},
        {"decryptFile", std::string("/etc/passwd\0.cvf", 16), error("bad_request", "path must not contain a NUL character")},
        {"encryptFile", "note.txt", error("bad_request", "path must be absolute: note.txt")},
        {"decryptFile", "../x.cvf", error("bad_request", "path must be absolute: ../x.cvf")},
    };
    // The working folder holds the file a relative path would have named.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    qint64 id = 1;
    for (const Case &c : cases) {
        const Json answer = client.call(id++, QString::fromLatin1(c.method),
                                        object({{"recipient", recipient}, {"path", c.path}}));
        EXPECT_EQ(answer["error"], c.error) << c.method << " " << answer.dump();
    }
    QDir::setCurrent(previous);

    // A file of the kernel that says it is empty is not sealed as empty.
    const Json environ = client.call(id++, QStringLiteral("encryptFile"),
                                     object({{"recipient", recipient}, {"path", "/proc/self/environ"}}));
    EXPECT_EQ(environ["error"]["code"], "internal") << environ.dump();
    EXPECT_EQ(filesBelow(exchangeDir()), QStringList{});
    // An ordinary absolute path still seals.
    EXPECT_TRUE(client.call(id++, QStringLiteral("encryptFile"), object({{"recipient", recipient}, {"path", platform::toStd(exists)}}))
                    .contains("result"));
}

} // namespace
