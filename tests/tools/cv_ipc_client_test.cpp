// The local API driven from outside: the separate client program over a real
// socket against the service in this process, and many such clients with
// hostile input against the window-less harness in a process of its own.

#include "app/services/local_api_fixture.h"

#include "app/crypto/bip39.h"

#include <QFileInfo>
#include <QProcess>

#include <random>
#include <sys/stat.h>

using namespace local_api_test;

namespace {

// What one ended client left behind. exitCode stays -1 unless finish() saw a normal exit, so a
// crash or a timeout matches none of the codes the tests expect.
struct ClientRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // The lines written to stdout, parsed.
    std::vector<Json> lines() const
    {
        // Parsing runs with exceptions off: a line that is not JSON becomes a discarded value, for
        // which is_object() is false, so the caller can report the bad line itself.
        std::vector<Json> parsed;
        for (const QByteArray &line : out.split('\n')) {
            if (!line.isEmpty())
                parsed.push_back(Json::parse(line.toStdString(), nullptr, false));
        }
        return parsed;
    }
    // Takes the whole output as one JSON value, so it fits only commands that print a single
    // answer; use lines() for the output of raw.
    Json answer() const { return Json::parse(out.trimmed().toStdString(), nullptr, false); }
};

// Starts the client and lets the loop run (the server may live in this
// process) until it ends.
std::unique_ptr<QProcess> startClient(const QStringList &arguments, const QByteArray &input = {})
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(CORVANE_IPC_CLIENT), arguments);
    process->waitForStarted();
    // The bytes are only queued here. They reach the client while the event loop runs, so a large
    // input needs finish() to be called afterwards.
    if (!input.isEmpty())
        process->write(input);
    // The channel closes once the queued input is written, and the client then sees the end of its
    // stdin.
    process->closeWriteChannel();
    return process;
}

// Waits for the client's end and collects its exit code and both output streams. Output printed up
// to a timeout is still collected.
ClientRun finish(QProcess &process, int timeoutMs = 60000)
{
    // Waiting must keep the event loop turning: in the fixture tests the service answers from this
    // same process, so a blocking waitForFinished() would hold up the very server the client waits
    // for.
    testing_support::waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    ClientRun run;
    run.exitCode = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
                       ? process.exitCode()
                       : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// One client from start to end. The process object dies on return, which also kills a client that
// outlived the timeout of finish().
ClientRun runClient(const QStringList &arguments, const QByteArray &input = {})
{
    auto process = startClient(arguments, input);
    return finish(*process);
}

// Permission bits of the path itself: lstat does not follow a symbolic link, so a link in place of
// a file shows its own mode. The mask keeps the setuid, setgid and sticky bits, so 0600 must match
// exactly. A missing path gives -1.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The marker stands in for a file that cannot be opened, so a comparison with the expected content
// fails with a readable text instead of looking like an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class CvIpcClientTest : public LocalApiFixture {
protected:
    // Pairs through the client and returns the token, the only thing expected on stdout. The check
    // is an EXPECT because gtest's ASSERT macros cannot return from a function with a result;
    // after a failed pairing the caller goes on with whatever was printed.
    QString pairWithClient()
    {
        const ClientRun paired = runClient(
            {QStringLiteral("pair"), QStringLiteral("--app"), QStringLiteral("com.example.cli"), QStringLiteral("--name"),
             QStringLiteral("CLI"), QStringLiteral("--code"), QStringLiteral("1234")});
        EXPECT_EQ(paired.exitCode, 0) << paired.err.toStdString();
        return QString::fromUtf8(paired.out.trimmed());
    }
    // Passes the parameters as one JSON argument and the token with every call, since each call is
    // a new client process.
    ClientRun callMethod(const QString &token, const QString &method, const Json &params)
    {
        return runClient({QStringLiteral("call"), QStringLiteral("--token"), token, method,
                          QString::fromStdString(params.dump())});
    }
};

// Pins the three exit codes the other tests lean on: 0 for a result, 1 when the service answers
// with an error, 2 when there is no socket to reach.
TEST_F(CvIpcClientTest, StatusPairingAndTheExitStatus)
{
    const ClientRun status = runClient({QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0);
    // Compared byte for byte, so the order of keys, the spacing and the closing newline are part
    // of what is checked. No token is given: status answers before pairing.
    EXPECT_EQ(status.out, QByteArray(R"({"id":1,"result":{"identity":true}})") + '\n');

    const QString token = pairWithClient();
    EXPECT_FALSE(token.isEmpty());
    const ClientRun failed = callMethod(token, QStringLiteral("encrypt"), Json::object());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.answer()["error"], error("bad_request", "recipient and plaintext are required"));
    // Status works without a token, yet a wrong token still makes the call fail.
    EXPECT_EQ(callMethod(QStringLiteral("not-a-token"), QStringLiteral("status"), Json::object()).exitCode, 1);
    EXPECT_EQ(runClient({QStringLiteral("--socket"), dir.filePath(QStringLiteral("none.sock")), QStringLiteral("status")})
                  .exitCode,
              2);
}

// Checks both directions against the envelope functions themselves: what the client seals must
// open with the peer's keys, and what the peer seals must come back with the peer's address as
// sender. The check mark takes non-ASCII text through the argument, the JSON and the envelope.
TEST_F(CvIpcClientTest, TextsSealedAndOpenedThroughTheClient)
{
    const QString token = pairWithClient();
    const ClientRun sealed = callMethod(
        token, QStringLiteral("encrypt"), object({{"recipient", platform::toStd(peer.address())}, {"plaintext", "hi ✓"}}));
    ASSERT_EQ(sealed.exitCode, 0) << sealed.out.toStdString();
    const QString armored = QString::fromStdString(sealed.answer()["result"]["armored"]);
    EXPECT_EQ(corvane::decryptEnvelopeNow(armored, peer).text, QStringLiteral("hi ✓"));

    const QString fromPeer = corvane::encryptEnvelopeNow(QStringLiteral("from the peer"), own.address(), peer);
    const ClientRun opened = callMethod(token, QStringLiteral("decrypt"), object({{"armored", platform::toStd(fromPeer)}}));
    ASSERT_EQ(opened.exitCode, 0) << opened.out.toStdString();
    EXPECT_EQ(opened.answer()["result"]["plaintext"], "from the peer");
    EXPECT_EQ(opened.answer()["result"]["sender"], platform::toStd(peer.address()));
}

TEST_F(CvIpcClientTest, FilesSealedAndOpenedThroughTheExchangeFolder)
{
    const QString token = pairWithClient();
    // 3 MiB and 17 bytes, 3145745 in all, so the size is no multiple of any larger power of two
    // and the end of the file is a short rest. The loop below fills every byte, so the
    // uninitialized start does not show.
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The shifted part changes every 512 bytes, so neighbouring blocks differ: byte 0 is 0, while
    // byte 512 is 67072 ^ 1, which cut to a byte is 1. Swapped or repeated blocks would therefore
    // show in the comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) ^ (i >> 9));
    const QString input = writeFile(QStringLiteral("report.pdf"), content);

    const ClientRun sealed = callMethod(token, QStringLiteral("encryptFile"),
                                        object({{"recipient", platform::toStd(peer.address())},
                                                {"path", platform::toStd(input)},
                                                {"note", " for you "}}));
    ASSERT_EQ(sealed.exitCode, 0) << sealed.out.toStdString();
    const Json result = sealed.answer()["result"];
    const QString copy = QString::fromStdString(result["path"]);
    const QString name = QString::fromStdString(result["name"]);
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(exchangeDir()).absoluteFilePath());
    // The copy's file name is the reported name with something and an underscore in front, so the
    // two are compared by their ending and not for equality.
    EXPECT_TRUE(QFileInfo(copy).fileName().endsWith(QLatin1Char('_') + name));
    // Only the owner may read the copy or enter the folder, whatever the umask of the process.
    EXPECT_EQ(modeOf(copy), 0600);
    EXPECT_EQ(modeOf(exchangeDir()), 0700);
    const QString openedByPeer = dir.filePath(QStringLiteral("peer-copy"));
    const corvane::CvfInfo info = run(corvane::decryptCvf(copy, openedByPeer, peer));
    // The sealed file carries the original name inside, apart from the name the copy has on disk.
    // The note was sent as " for you " and must arrive without the outer spaces.
    EXPECT_EQ(info.name, QStringLiteral("report.pdf"));
    EXPECT_EQ(info.note, QStringLiteral("for you"));
    EXPECT_EQ(readAll(openedByPeer), content);
    const auto stored = run(corvane::ChatStore::instance().messages(peer.address()));
    // Sealing through the API also leaves exactly one message in the chat with the peer, and it
    // refers to the file by the name the client was told.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].cvfName, name);

    const QString fromPeer = sealedByPeer(content, QStringLiteral("photo.jpg"), peer);
    const ClientRun opened = callMethod(token, QStringLiteral("decryptFile"), object({{"path", platform::toStd(fromPeer)}}));
    ASSERT_EQ(opened.exitCode, 0) << opened.out.toStdString();
    const Json file = opened.answer()["result"];
    const QString output = QString::fromStdString(file["path"]);
    EXPECT_EQ(readAll(output), content);
    EXPECT_EQ(file["name"], "photo.jpg");
    EXPECT_EQ(file["size"], content.size());
    EXPECT_EQ(file["sender"], platform::toStd(peer.address()));
    EXPECT_EQ(modeOf(output), 0600);
    // The folder that holds the opened file and the out folder are checked separately, as a tight
    // mode on one says nothing about the other.
    EXPECT_EQ(modeOf(QFileInfo(output).absolutePath()), 0700);
    EXPECT_EQ(modeOf(outDir()), 0700);
}

// Speaks the line protocol directly through raw, because events can arrive beside the answers and
// a single call would not show them.
TEST_F(CvIpcClientTest, RawSeesTheWhoForAnUnnamedRecipientAndNoOutgoingMessage)
{
    const QString token = pairWithClient();
    // The hello comes first and carries the token; the encrypt that follows relies on the
    // connection being paired by then.
    Json hello = object({{"id", 1}, {"method", "hello"},
                         {"params", object({{"app", "a"}, {"name", "A"}, {"token", platform::toStd(token)}})}});
    Json encrypt = object({{"id", 2}, {"method", "encrypt"},
                           {"params", object({{"recipient", platform::toStd(peer.address())}, {"plaintext", "x"}})}});
    const QByteArray input = QByteArray::fromStdString(hello.dump() + "\n" + encrypt.dump() + "\n");
    const ClientRun raw = runClient({QStringLiteral("raw"), QStringLiteral("--idle-ms"), QStringLiteral("1500")}, input);
    EXPECT_EQ(raw.exitCode, 0);
    int peerWho = 0;
    bool answered = false;
    for (const Json &line : raw.lines()) {
        // Lines without an event, such as answers, give an empty string here and pass. The client
        // must not be told of the message its own request produced.
        EXPECT_NE(line.value("event", std::string()), "outgoing_message");
        if (line.value("event", std::string()) == "who" && line["params"]["address"] == platform::toStd(peer.address()))
            ++peerWho;
        // An error answer to the encrypt request has the id but no result, and leaves this false.
        if (line.contains("id") && line["id"] == 2)
            answered = line.contains("result");
    }
    EXPECT_TRUE(answered) << raw.out.toStdString();
    EXPECT_EQ(peerWho, 1) << raw.out.toStdString();
}

// --- the desktop's Secret Service -------------------------------------------------------

// The local API on the real Secret Service, which answers on a later turn of
// the loop, and a companion that pairs through the client program.
class CvIpcClientKeyringTest : public vault_test::KeyringTest {
protected:
    void SetUp() override
    {
        // A skip inside the base class returns only from the base's SetUp, so it has to be asked
        // for here or the rest would run without a keyring.
        KeyringTest::SetUp();
        if (IsSkipped())
            return;
        platform::Clock::setInstance(nullptr);
        // Set before the service starts and inherited by the client processes, so both sides find
        // the same socket without a --socket argument.
        qputenv("CV_IPC_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("ipc/cv.sock"))));
    }
    void TearDown() override
    {
        // The service stops while the keyring of the base class is still there; in the other order
        // it would outlive the store it works on.
        run(corvane::LocalApiService::instance().stop());
        KeyringTest::TearDown();
    }
};

TEST_F(CvIpcClientKeyringTest, APairedCompanionGetsItsProfileAndItsSealedText)
{
    // Seeds of 64 equal bytes give the same two identities on every run.
    const corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'o'));
    const corvane::IdentityKeys peer = corvane::identityKeysFromSeed(QByteArray(64, 'p'));
    corvane::AppFlags::setArchiveMigrated();
    // The identity is saved, the archive opened with its keys and the API unlocked before start(),
    // so the first client already finds the profile it asks for.
    run(store().saveIdentity(own, {}));
    run(corvane::ArchiveStore::instance().init(own));
    corvane::setApiUnlocked(true);
    corvane::LocalApiService &api = corvane::LocalApiService::instance();
    // The user allows it a moment later, as in the window.
    api.setConfirmPairing([](QString, QString, std::optional<QByteArray>) -> QCoro::Task<bool> {
        // The delay makes the consent come on a later turn of the loop, so the client has to wait
        // for an answer that is not ready at once.
        co_await ipc_test::sleepMs(50);
        co_return true;
    });
    run(api.start());
    // Without a server every client below would end with a connection failure, so the test stops
    // here instead.
    ASSERT_NE(api.server(), nullptr);

    const ClientRun paired = runClient({QStringLiteral("pair"), QStringLiteral("--app"), QStringLiteral("com.example.chat"),
                                        QStringLiteral("--name"), QStringLiteral("Chat"), QStringLiteral("--code"),
                                        QStringLiteral("1234")});
    ASSERT_EQ(paired.exitCode, 0) << paired.err.toStdString();
    const QString token = QString::fromUtf8(paired.out.trimmed());

    const ClientRun profile = runClient({QStringLiteral("call"), QStringLiteral("--token"), token, QStringLiteral("getProfile")});
    ASSERT_EQ(profile.exitCode, 0) << profile.out.toStdString() << profile.err.toStdString();
    EXPECT_EQ(profile.answer()["result"]["address"], platform::toStd(own.address()));

    const ClientRun sealed = runClient({QStringLiteral("call"), QStringLiteral("--token"), token, QStringLiteral("encrypt"),
                                       QString::fromStdString(object({{"recipient", platform::toStd(peer.address())},
                                                                      {"plaintext", "hi"}}).dump())});
    ASSERT_EQ(sealed.exitCode, 0) << sealed.out.toStdString() << sealed.err.toStdString();
    const QString armored = QString::fromStdString(sealed.answer()["result"]["armored"]);
    EXPECT_EQ(corvane::decryptEnvelopeNow(armored, peer).text, QStringLiteral("hi"));
}

// --- many hostile clients against the harness ------------------------------------------

class Harness {
public:
    // Starts the harness and blocks until it reports. A failed start throws nothing: it leaves
    // bound false, which the test must check before it uses the object.
    Harness(const QString &folder, const QStringList &words) : m_folder(folder)
    {
        // Setting an environment replaces the inherited one as a whole, so it starts as a copy of
        // this process's own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CV_IPC_SOCKET"), socket());
        environment.insert(QStringLiteral("CV_HARNESS_WORDS"), words.join(QLatin1Char(' ')));
        environment.insert(QStringLiteral("CV_HARNESS_PAIRING"), QStringLiteral("allow"));
        environment.insert(QStringLiteral("CV_HARNESS_DATA"), QDir(folder).filePath(QStringLiteral("data")));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(CORVANE_IPC_HARNESS), {});
        // The harness prints the path of its socket once it listens. Only that exact path counts;
        // silence for 30 seconds or any other line leaves bound false.
        bound = m_process.waitForReadyRead(30000) && m_process.readLine().trimmed() == socket().toUtf8();
    }
    ~Harness()
    {
        // After stop() has already ended the process, these calls find nothing running and do
        // nothing. Otherwise it gets ten seconds to end by itself before it is killed.
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    QString socket() const { return QDir(m_folder).filePath(QStringLiteral("ipc/cv.sock")); }
    QString outDir() const { return QDir(m_folder).filePath(QStringLiteral("ipc/ipc_exchange/out")); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Counts the entries of the process's fd folder in /proc. The System filter matters: the links
    // of sockets and pipes point at no real path, and QDir would leave them out without it.
    int openDescriptors() const
    {
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(m_process.processId())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    }
    // Asks it to stop as SIGTERM would and gives its exit code.
    int stop()
    {
        // A crash or an end that takes longer than 20 seconds gives -1, which no clean exit can
        // give.
        m_process.terminate();
        return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode()
                                                                                                 : -1;
    }

    bool bound = false;

private:
    QString m_folder;
    QProcess m_process;
};

// One client's input: malformed lines of every kind among valid requests.
struct Script {
    QByteArray input;
    // Counted by makeScript, the extra ending of hang-up and cut-off clients included, so the test
    // can check the total.
    int malformed = 0;
    bool hangsUp = false; // leaves before its answers come
    bool cutOff = false;  // ends with bytes the program closes the connection for
    // Requests that must be answered if the client stays to the end. An error is an answer too: an
    // unpaired client is refused but not ignored.
    QList<qint64> validIds;
};

// Builds the input of client number index. The index alone decides its role and the generator only
// the contents, so the mix of roles is fixed.
Script makeScript(std::mt19937 &random, int index, int malformedLines, const QString &token, const QString &recipient,
                  const QString &container, const QString &damaged)
{
    Script script;
    // Of 56 clients, seven hang up (7, 15, ... 55) and seven are cut off (5, 21, 37, 53 and 11,
    // 27, 43). The two groups never overlap, and all these numbers are odd, so none of these
    // clients is paired.
    script.hangsUp = index % 8 == 7;
    script.cutOff = index % 16 == 5 || index % 16 == 11;
    const bool paired = index % 2 == 0;
    // Valid ids count up from 1 while malformed lines use 9000 and above. With about 180 lines a
    // client has at most 13 valid requests, so the answer to a malformed line is never taken for a
    // valid one.
    qint64 nextId = 1;
    auto line = [&](const Json &json) { script.input += QByteArray::fromStdString(json.dump()) + '\n'; };
    auto request = [&](const std::string &method, const Json &params) {
        const qint64 id = nextId++;
        script.validIds << id;
        line(object({{"id", id}, {"method", method}, {"params", params}}));
    };
    if (paired)
        request("hello", object({{"app", "robust"}, {"name", "Robust"}, {"token", platform::toStd(token)}}));
    const std::string to = platform::toStd(recipient);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // Printable ASCII only: a newline in the junk would split one malformed line into two and
    // spoil the count.
    auto junk = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += char(std::uniform_int_distribution<int>(0x20, 0x7e)(random));
        return text;
    };
    for (int i = 0; i < malformedLines; ++i) {
        switch (pick(9)) {
        case 0: // not JSON at all
            script.input += QByteArray::fromStdString("{\"id\":" + junk(pick(40))) + '\n';
            break;
        case 1: // JSON that is no request
            // The last choice is empty and sends a bare newline, which counts as a malformed line
            // too.
            script.input += QByteArray::fromStdString(
                std::vector<std::string>{"[]", "null", "7", "\"text\"", "{}", ""}[size_t(pick(6))]) + '\n';
            break;
        case 2: // ids that are not integers
            line(object({{"id", std::vector<Json>{1.5, "3", nullptr, Json::array()}[size_t(pick(4))]}, {"method", "status"}}));
            break;
        case 3: // methods of the wrong type or unknown
            if (pick(2))
                line(object({{"id", 9000 + i}, {"method", 7}}));
            else
                line(object({{"id", 9000 + i}, {"method", "zz" + junk(5)}}));
            break;
        case 4: // parameters of the wrong types
            line(object({{"id", 9000 + i}, {"method", "encrypt"}, {"params", object({{"recipient", 5}, {"plaintext", Json::array()}})}}));
            break;
        case 5: // guarded methods with rubbish (refused unpaired, failing paired)
            line(object({{"id", 9000 + i}, {"method", "decrypt"}, {"params", object({{"armored", junk(30)}})}}));
            break;
        case 6:
            line(object({{"id", 9000 + i}, {"method", "setPeerInfo"}, {"params", object({{"address", junk(12)}, {"name", "x"}})}}));
            break;
        case 7: // a damaged container
            line(object({{"id", 9000 + i}, {"method", "decryptFile"}, {"params", object({{"path", platform::toStd(damaged)}})}}));
            break;
        default: // "params" of the wrong kind
            line(object({{"id", 9000 + i}, {"method", "encryptFile"}, {"params", Json::array({1, 2})}}));
            break;
        }
        ++script.malformed;
        // Valid requests are spread among the bad ones, at i = 20, 60, 100 and 140 for 178 or 179
        // lines, to show that the connection still works after what came before.
        if (i % 40 == 20) {
            request("status", Json::object());
            request("encrypt", object({{"recipient", to}, {"plaintext", "valid " + std::to_string(i)}}));
            // A hang-up may come before the file is written: its answer would
            // be lost, so only clients that stay open open files.
            if (!script.hangsUp)
                request("decryptFile", object({{"path", platform::toStd(container)}}));
        }
    }
    if (script.cutOff) {
        // Either bytes that are not valid UTF-8 inside an otherwise well-formed request, or a
        // single line of 17 MiB. It comes last because nothing after it would be read.
        script.input += index % 16 == 5 ? QByteArray("{\"id\":1,\"method\":\"status\xff\xfe\"}\n")
                                        : QByteArray(17 * 1024 * 1024, 'x') + '\n';
        ++script.malformed;
    } else if (script.hangsUp) {
        script.input += "{\"id\":77,\"meth"; // half a line, then the client goes
        ++script.malformed;
    }
    return script;
}

// Runs 56 clients at once against the harness, then checks that it still runs and answers, that no
// descriptor is left over, that its out folder holds exactly the files it reported, and that it
// ends with 0.
TEST_F(CvIpcClientTest, ManyHostileClientsLeaveTheProgramAsTheyFoundIt)
{
    QTemporaryDir folder;
    const QStringList words = corvane::generateMnemonic();
    // The harness gets the words and the test derives the same keys from them, so it knows the
    // address to seal the container for.
    const corvane::IdentityKeys harnessKeys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(words));
    // Declared after the folder, so the process is ended before its folder is removed.
    Harness harness(folder.path(), words);
    ASSERT_TRUE(harness.bound);
    const QStringList socket{QStringLiteral("--socket"), harness.socket()};

    const ClientRun paired = runClient(socket + QStringList{QStringLiteral("pair"), QStringLiteral("--app"), QStringLiteral("x"),
                                                            QStringLiteral("--name"), QStringLiteral("X"),
                                                            QStringLiteral("--code"), QStringLiteral("4321")});
    ASSERT_EQ(paired.exitCode, 0) << paired.err.toStdString();
    const QString token = QString::fromUtf8(paired.out.trimmed());

    const QString plain = writeFile(QStringLiteral("plain"), QByteArray(200000, 'p'));
    const QString container = dir.filePath(QStringLiteral("good.cvf"));
    run(corvane::encryptCvf(plain, QStringLiteral("good.txt"), container, {harnessKeys.address()}, peer));
    QByteArray damagedBytes = readAll(container);
    // Flips one bit in the middle of the file. The exclusive or always changes the byte, 0x41 to
    // 0x01 for example, whatever the sealing produced.
    damagedBytes[damagedBytes.size() / 2] = char(damagedBytes[damagedBytes.size() / 2] ^ 0x40);
    const QString damaged = writeFile(QStringLiteral("damaged.cvf"), damagedBytes);

    ASSERT_EQ(runClient(socket + QStringList{QStringLiteral("status")}).exitCode, 0);
    testing_support::pumpEvents(300);
    // Taken after the pairing and status clients have ended and the loop has run on for a moment,
    // so the baseline does not include their connections.
    const int descriptors = harness.openDescriptors();

    // As many at once as the program's bound of connections leaves room for.
    constexpr int kClients = 56;
    constexpr int kMalformed = 10000;
    // A fixed seed, so the junk is drawn the same way in each run and a failure can be repeated.
    std::mt19937 random(20261217);
    std::vector<Script> scripts;
    std::vector<std::unique_ptr<QProcess>> clients;
    int malformed = 0;
    for (int i = 0; i < kClients; ++i) {
        // 10000 / 56 is 178 with 32 left over, so the first 32 clients get 179 lines. Clients that
        // hang up or are cut off get one less, since makeScript adds their last one: client 5 gets
        // 178 here and ends with 179. In all, 32 * 179 + 24 * 178 = 10000.
        const int lines = kMalformed / kClients + (i < kMalformed % kClients ? 1 : 0) - (i % 8 == 7 || i % 16 == 5 || i % 16 == 11 ? 1 : 0);
        scripts.push_back(makeScript(random, i, lines, token, peer.address(), container, damaged));
        malformed += scripts.back().malformed;
    }
    // Holds the role conditions in the line above and those in makeScript together; changing only
    // one side breaks the total.
    EXPECT_EQ(malformed, kMalformed);
    for (int i = 0; i < kClients; ++i) {
        const QString idle = scripts[size_t(i)].hangsUp ? QStringLiteral("1") : QStringLiteral("8000");
        // All clients are started before the first is waited for, so their connections overlap.
        clients.push_back(startClient(socket + QStringList{QStringLiteral("raw"), QStringLiteral("--idle-ms"), idle},
                                      scripts[size_t(i)].input));
    }

    QSet<QString> opened;
    for (int i = 0; i < kClients; ++i) {
        // Waiting for one client also moves the data of the others, as they share this event loop;
        // the order of the waits does not hold anybody up.
        const ClientRun result = finish(*clients[size_t(i)], 600000);
        const Script &script = scripts[size_t(i)];
        // A client cut off while it still writes sees its sending fail.
        if (script.cutOff)
            EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << i;
        else
            EXPECT_EQ(result.exitCode, 0) << i;
        QSet<qint64> answered;
        for (const Json &line : result.lines()) {
            ASSERT_TRUE(line.is_object()) << "client " << i << " got a line that is not JSON";
            if (!line.contains("id"))
                continue;
            // Events were passed over above, so this is an answer. An id that is null or text
            // would throw here and fail the test.
            answered << line["id"].get<qint64>();
            // A size marks the result of an opened file, and its path is kept for the comparison
            // with the folder below.
            if (line.contains("result") && line["result"].contains("size"))
                opened << QString::fromStdString(line["result"]["path"]);
        }
        if (!script.hangsUp && !script.cutOff) {
            for (qint64 id : script.validIds)
                EXPECT_TRUE(answered.contains(id)) << "client " << i << " id " << id;
        }
    }

    EXPECT_TRUE(harness.running());
    const ClientRun status = runClient(socket + QStringList{QStringLiteral("status")});
    EXPECT_EQ(status.answer()["result"]["identity"], true);
    // Every connection is gone again once its descriptor is. Fewer than
    // before is no leak: an idle worker thread ends after 30 s, and its
    // event descriptor with it.
    EXPECT_TRUE(testing_support::waitUntil([&] { return harness.openDescriptors() <= descriptors; }, 30000))
        << harness.openDescriptors() << " descriptors open, " << descriptors << " before";
    QStringList expected;
    for (const QString &path : opened)
        expected << QDir(harness.outDir()).relativeFilePath(path);
    expected.sort();
    // Keeps the next comparison from passing on two empty lists. The 28 paired clients ask for the
    // container four times each, so there must be opened files.
    EXPECT_FALSE(expected.isEmpty());
    // An exact match also shows that the damaged containers left no partial output behind. Both
    // lists have to be sorted the same way, as the set has no order.
    EXPECT_EQ(filesBelow(harness.outDir()), expected);
    EXPECT_EQ(harness.stop(), 0);
}

} // namespace

// Needs no fixture, as no service runs in this process; blocking until the harness ends is fine
// here.
TEST(CvIpcHarness, ExitsWithAFailureWhenTheServerDoesNotBind)
{
    QTemporaryDir folder;
    // A file the user keeps where the socket should be: never replaced.
    const QString taken = QDir(folder.path()).filePath(QStringLiteral("cv.sock"));
    QFile file(taken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CV_IPC_SOCKET"), taken);
    environment.insert(QStringLiteral("CV_HARNESS_DATA"), QDir(folder.path()).filePath(QStringLiteral("data")));
    QProcess harness;
    harness.setProcessEnvironment(environment);
    harness.start(QStringLiteral(CORVANE_IPC_HARNESS), {});
    ASSERT_TRUE(harness.waitForFinished(30000));
    // Asked apart from the code, since a crash must not pass for the orderly failure that ends
    // with 1.
    EXPECT_EQ(harness.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.exitCode(), 1);
    EXPECT_TRUE(harness.readAllStandardError().contains("the server did not bind"));
}
