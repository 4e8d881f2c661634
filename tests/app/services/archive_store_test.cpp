/*
 * Checks the chat archive through the bytes it leaves on disk: one folder per peer address,
 * holding a messages.ndjson ledger and the .cvf files that its lines name. The fixture builds
 * those paths itself and parses ledgers back into JSON, so results are compared with the disk and
 * not only with the store's own answers. Store calls go through run(), and init() with an identity
 * has to come before the store writes anything. The tests then append, remove, scan, migrate or
 * wipe and look at the folder tree. The last two tests work as a pair: one starts this same
 * program as a child running the other, kills it and checks which acknowledged lines are still
 * there.
 */
#include "app/services/archive_store.h"

#include "app/crypto/envelope.h"
#include "app/crypto/test_identities.h"
#include "app/services/app_flags.h"
#include "app/services/chat_store.h"
#include "app/services/chat_store_internal.h"
#include "vault_test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

using corvane::AppFlags;
using corvane::ArchiveStats;
using corvane::ArchiveStore;
using corvane::ChatMessage;
using corvane::ChatStore;
using platform::Json;
using test_identities::alice;
using vault_test::run;

namespace {

// Kept at file level because a Qt message handler is a plain function pointer and cannot carry
// state of its own.
QString g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log += message + QLatin1Char('\n');
}

// A file that cannot be opened reads as empty, so a missing ledger and an empty one look the same
// here. Tests that care about the difference also ask QFileInfo::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates no folders, so the parents are made first. An existing file is
    // truncated, which lets a test replace a ledger outright.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The JSON objects among a ledger's lines; torn or foreign lines are skipped.
QList<Json> ledgerObjects(const QByteArray &bytes)
{
    QList<Json> out;
    for (const QByteArray &line : bytes.split('\n')) {
        // With exceptions off, malformed text gives a discarded value, which is not an object. The
        // empty piece after a ledger's final newline drops out in the same way.
        Json json = Json::parse(line.begin(), line.end(), nullptr, false);
        if (json.is_object())
            out.append(json);
    }
    return out;
}

// A line without a digest adds an empty string, so positions in the result match positions in the
// input.
QStringList shas(const QList<Json> &lines)
{
    QStringList out;
    for (const Json &line : lines)
        out.append(QString::fromStdString(line.value("sha", std::string())));
    return out;
}

// The id comes from the time alone, so 1000 gives "1000-1". The digest comes from the armor, or
// from the id when there is no armor: two messages with equal armor share a digest however far
// apart their times are.
ChatMessage textMessage(const QString &armored, qint64 at = 1718000000000, bool outgoing = true)
{
    ChatMessage m;
    m.id = QStringLiteral("%1-1").arg(at);
    m.text = QStringLiteral("secret words");
    m.outgoing = outgoing;
    m.at = QDateTime::fromMSecsSinceEpoch(at);
    m.armored = armored;
    m.armorSha = ChatStore::armorSha(armored.isEmpty() ? m.id : armored);
    return m;
}

// Every file message made here has the same default time, and the caller picks the digest freely.
// Two of them given one digest therefore differ only in cvfName, which the removal test relies on.
ChatMessage fileMessage(const QString &cvfName, const QString &sha)
{
    ChatMessage m = textMessage({});
    m.text.clear();
    m.armorSha = sha;
    m.fileName = QStringLiteral("photo.jpg");
    m.fileSize = 10;
    m.cvfName = cvfName;
    return m;
}

class ArchiveStoreTest : public vault_test::VaultTest {
protected:
    // The path helpers spell out the layout by hand instead of asking the store, so a change of
    // layout fails the tests instead of moving along with them.
    ArchiveStore &archive() { return ArchiveStore::instance(); }
    QString support() const { return dir.filePath(QStringLiteral("support")); }
    QString root() const { return support() + QStringLiteral("/archive"); }
    QString folder(const QString &peer) const { return root() + QLatin1Char('/') + peer; }
    QString ledger(const QString &peer) const { return folder(peer) + QStringLiteral("/messages.ndjson"); }
    QList<Json> lines(const QString &peer) const { return ledgerObjects(readFile(ledger(peer))); }

    void initArchive() { run(archive().init(alice())); }

    // Every file and folder below the test's folder, with its content.
    QMap<QString, QByteArray> tree() const
    {
        // The map sorts by path, so two snapshots compare equal whatever order the iterator used.
        // Folders get a marker value so that a stray empty folder counts as a difference too.
        QMap<QString, QByteArray> out;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out[path] = QFileInfo(path).isFile() ? readFile(path) : QByteArray("<folder>");
        }
        return out;
    }

    const QString peer = test_identities::bob().address();
};

// Covers the ways a line gets its payload: armor that is already there is stored unchanged, a file
// message stores its container's name, and plain text without armor is sealed to the archive's own
// identity first.
TEST_F(ArchiveStoreTest, LedgerLinesHoldCiphertextOnly)
{
    initArchive();
    ChatMessage sealedLater = textMessage({});
    sealedLater.meta = QStringLiteral("{\"k\":1}");
    ChatMessage sentElsewhere = sealedLater;
    // The message time stays 1718000000000 while the sending time is earlier, so the sealed
    // content shows which of the two was used.
    sentElsewhere.sentAt = QDateTime::fromMSecsSinceEpoch(1717000000000, Qt::UTC);
    const ChatMessage fileWithArmor = [] {
        ChatMessage m = fileMessage(QStringLiteral("1-2.cvf"), QString(64, QLatin1Char('a')));
        // A file message that also has armor must still give a "cvf" line with no "armored"
        // member, as the second raw line below shows.
        m.armored = QStringLiteral("IGNORED");
        m.outgoing = false;
        return m;
    }();
    run(archive().appendMessages(peer, {textMessage(QStringLiteral("ARMOR")), fileWithArmor, sealedLater, sentElsewhere}));

    const QByteArray bytes = readFile(ledger(peer));
    EXPECT_FALSE(bytes.contains("secret words"));
    const QList<QByteArray> raw = bytes.split('\n');
    // Four lines that each end in a newline split into five pieces, the last one empty.
    ASSERT_EQ(raw.size(), 5);
    EXPECT_EQ(raw[4], QByteArray());
    // Comparing raw bytes also pins the order of the members and the absence of spaces.
    EXPECT_EQ(raw[0], QByteArray(R"({"at":1718000000000,"out":true,"sha":")") +
                          ChatStore::armorSha(QStringLiteral("ARMOR")).toLatin1() + R"(","armored":"ARMOR"})");
    EXPECT_EQ(raw[1], QByteArray(R"({"at":1718000000000,"out":false,"sha":")") + QByteArray(64, 'a') +
                          R"(","cvf":"1-2.cvf"})");

    const QList<Json> parsed = lines(peer);
    const struct {
        int line;
        qint64 sentAt;
    } sealed[] = {{2, 1718000000000}, {3, 1717000000000}};
    for (const auto &c : sealed) {
        const Json &line = parsed[c.line];
        std::vector<std::string> keys;
        for (auto it = line.begin(); it != line.end(); ++it)
            keys.push_back(it.key());
        // A JSON type that sorts its keys would put "armored" first, so this order holds only
        // while Json keeps insertion order.
        EXPECT_EQ(keys, (std::vector<std::string>{"at", "out", "sha", "armored"}));
        const auto content = corvane::decryptEnvelopeNow(QString::fromStdString(line["armored"]), alice());
        EXPECT_EQ(content.text, QStringLiteral("secret words"));
        EXPECT_EQ(content.meta, QStringLiteral("{\"k\":1}"));
        EXPECT_EQ(content.sentAt.toMSecsSinceEpoch(), c.sentAt);
        EXPECT_FALSE(content.recipients);
    }
}

// The third argument leaves out messages whose digest the ledger held before the call. Both
// messages share the digest of "A", so the first call writes 2 lines, the second none, and the
// third adds only "B", which makes 3.
TEST_F(ArchiveStoreTest, DedupeLeavesOutKnownDigestsOnly)
{
    initArchive();
    const ChatMessage a = textMessage(QStringLiteral("A"));
    ChatMessage twin = textMessage(QStringLiteral("A"), 1718000000001);
    run(archive().appendMessages(peer, {a, twin}, true));
    EXPECT_EQ(lines(peer).size(), 2); // one call's messages are all written

    const QByteArray before = readFile(ledger(peer));
    run(archive().appendMessages(peer, {a, twin}, true));
    EXPECT_EQ(readFile(ledger(peer)), before);
    run(archive().appendMessages(peer, {twin, textMessage(QStringLiteral("B"))}, true));
    EXPECT_EQ(lines(peer).size(), 3);

    const QString other = test_identities::carol().address();
    // An empty batch must not create a ledger, since a ledger's presence would suggest a chat with
    // messages.
    run(archive().appendMessages(other, {}, true));
    EXPECT_FALSE(QFileInfo::exists(ledger(other)));
}

TEST_F(ArchiveStoreTest, RemovalTakesOneLinePerMessageAndOnlyItsFile)
{
    initArchive();
    const ChatMessage a = textMessage(QStringLiteral("A"), 1000);
    const ChatMessage b = textMessage(QStringLiteral("B"), 2000);
    // Starts from a ledger with blank and junk lines, one CRLF ending and a last line that ends in
    // a bare carriage return. Only the two JSON objects count as messages.
    writeFile(ledger(peer), "\n  \nx\n" + platform::jsonBytes(Json{{"at", 1000}, {"out", true}, {"sha", a.armorSha.toStdString()}, {"armored", "A"}}) +
                                "\r\n" + platform::jsonBytes(Json{{"at", 2000}, {"out", true}, {"sha", b.armorSha.toStdString()}, {"armored", "B"}}) + "\r");
    EXPECT_EQ(run(archive().stats()).messages, 2);

    // When no line matches, the ledger stays as it was byte for byte, junk included.
    const QByteArray before = readFile(ledger(peer));
    run(archive().removeMessages(peer, {textMessage(QStringLiteral("never stored"))}));
    EXPECT_EQ(readFile(ledger(peer)), before);

    // Once a line does go, the ledger is written afresh: the junk and the carriage returns are
    // gone and the remaining line ends in a newline.
    run(archive().removeMessages(peer, {a}));
    EXPECT_EQ(readFile(ledger(peer)), platform::jsonBytes(Json{{"at", 2000}, {"out", true}, {"sha", b.armorSha.toStdString()}, {"armored", "B"}}) + '\n');
    // Taking the last message removes the ledger itself but leaves the chat's folder in place.
    run(archive().removeMessages(peer, {b}));
    EXPECT_FALSE(QFileInfo::exists(ledger(peer)));
    EXPECT_TRUE(QFileInfo(folder(peer)).isDir());

    // One chat may hold two messages with one digest: deleting one keeps the
    // other's line, and its file.
    const ChatMessage early = textMessage(QStringLiteral("SAME"), 1000);
    // Same armor, so the same digest as the early one; only the times 1000 and 3000 tell the two
    // lines apart.
    const ChatMessage late = textMessage(QStringLiteral("SAME"), 3000);
    const QString digest(64, QLatin1Char('c'));
    const ChatMessage copy1 = fileMessage(QStringLiteral("1-1.cvf"), digest);
    const ChatMessage copy2 = fileMessage(QStringLiteral("2-2.cvf"), digest);
    writeFile(folder(peer) + QStringLiteral("/1-1.cvf"), "one");
    writeFile(folder(peer) + QStringLiteral("/2-2.cvf"), "two");
    run(archive().appendMessages(peer, {early, copy1, late, copy2}));
    run(archive().removeMessages(peer, {late, copy1}));
    const QList<Json> left = lines(peer);
    // Four lines went in and two came out. The others keep their order: the early text, then the
    // second copy of the file.
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0]["at"], 1000);
    EXPECT_EQ(left[1]["cvf"], "2-2.cvf");
    EXPECT_FALSE(QFileInfo::exists(folder(peer) + QStringLiteral("/1-1.cvf")));
    EXPECT_EQ(readFile(folder(peer) + QStringLiteral("/2-2.cvf")), "two");
}

// A peer that is not an address makes append, remove and delete log a failure and finish normally,
// while resolveCvf throws. Comparing the whole tree before and after shows that none of them
// reached the disk.
TEST_F(ArchiveStoreTest, HostilePeersAndNamesTouchNothing)
{
    initArchive();
    writeFile(support() + QStringLiteral("/victim.txt"), "keep");
    // The peer "../x", joined to the archive root without a check, would lead to exactly this
    // ledger, so an append or a delete that slipped through would change it.
    writeFile(support() + QStringLiteral("/x/messages.ndjson"), "keep\n");
    run(archive().appendMessage(peer, textMessage(QStringLiteral("A"))));
    const auto before = tree();

    g_log.clear();
    auto previous = qInstallMessageHandler(captureLog);
    // From support/archive/<peer>, this name climbs two folders up to support/victim.txt.
    const ChatMessage hostileFile = fileMessage(QStringLiteral("../../victim.txt"), QString(64, QLatin1Char('d')));
    // Besides paths, the list holds strings that only resemble addresses; the last is bob's
    // address with its final character replaced by x.
    for (const QString &bad : {QStringLiteral("../x"), QString(), QStringLiteral("a/b"), QStringLiteral(".."),
                               QStringLiteral("."), QStringLiteral("/tmp"), peer + QStringLiteral("/../.."),
                               QStringLiteral("cv1qqqq"), peer.left(peer.size() - 1) + QStringLiteral("x")}) {
        SCOPED_TRACE(bad.toStdString());
        run(archive().appendMessage(bad, textMessage(QStringLiteral("B"))));
        run(archive().removeMessages(bad, {hostileFile}));
        // Joined without a check, an empty peer or "." would name the archive root itself, and
        // this call would take every chat with it.
        run(archive().deletePeer(bad));
        EXPECT_THROW(run(archive().resolveCvf(bad, QStringLiteral("a.cvf"))), platform::ArgumentError);
    }
    for (const QString &name : {QStringLiteral("../victim.txt"), QStringLiteral("a/b"), QString(), QStringLiteral(".."),
                                QStringLiteral("a\nb"), QStringLiteral(" a")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(run(archive().resolveCvf(peer, name)), platform::ArgumentError);
    }
    run(archive().removeMessages(peer, {hostileFile}));
    // The earlier handler goes back before the checks, so their own messages do not end up in
    // g_log.
    qInstallMessageHandler(previous);

    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(g_log.contains(QStringLiteral("[ArchiveStore] append failed: Archive peer is not an address")));
    EXPECT_TRUE(g_log.contains(QStringLiteral("[ArchiveStore] remove failed: Archive peer is not an address")));
    EXPECT_TRUE(g_log.contains(QStringLiteral("[ArchiveStore] deletePeer failed: Archive peer is not an address")));
}

// On a case-sensitive file system an unnormalised address would open a second folder for the same
// chat, so the root must list exactly one.
TEST_F(ArchiveStoreTest, AnUpperCaseAddressLandsInItsLowerCaseFolder)
{
    initArchive();
    run(archive().appendMessage(peer.toUpper(), textMessage(QStringLiteral("A"))));
    EXPECT_EQ(lines(peer).size(), 1);
    EXPECT_EQ(run(archive().resolveCvf(peer.toUpper(), QStringLiteral("1-1.cvf"))), folder(peer) + QStringLiteral("/1-1.cvf"));
    EXPECT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{peer});
    run(archive().deletePeer(peer.toUpper()));
    EXPECT_FALSE(QFileInfo::exists(folder(peer)));
}

// Without an identity, appends and metadata writes finish quietly, create no folder and start no
// timer. Calls that need the root throw a StateError, stats() answers with the empty figures, and
// newCvfName(), being static, works as usual.
TEST_F(ArchiveStoreTest, BeforeInitNothingIsWritten)
{
    run(archive().appendMessage(peer, textMessage(QStringLiteral("A"))));
    run(archive().writeMeta());
    archive().scheduleMetaWrite();
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(QFileInfo::exists(support()));
    EXPECT_EQ(testing_support::errorOf<platform::StateError>([&] { run(archive().root()); }),
              QStringLiteral("ArchiveStore not initialized"));
    EXPECT_THROW(run(archive().resolveCvf(peer, QStringLiteral("a.cvf"))), platform::StateError);
    EXPECT_EQ(run(archive().stats()), ArchiveStats::empty);
    EXPECT_FALSE(ArchiveStore::newCvfName().isEmpty());
    EXPECT_TRUE(ArchiveStore::newCvfName().endsWith(QStringLiteral(".cvf")));
}

TEST_F(ArchiveStoreTest, StatsScanOnceAndFollowAppends)
{
    initArchive();
    // A missing archive folder is an empty archive, not an error.
    QDir(root()).removeRecursively();
    EXPECT_EQ(run(archive().stats()), ArchiveStats::empty);

    // The figures are kept after the first scan, so a new instance is needed to have the files
    // below counted.
    ArchiveStore::resetInstance();
    initArchive();
    const QString other = test_identities::carol().address();
    writeFile(folder(other) + QStringLiteral("/OLD.CVF"), "12345");
    writeFile(root() + QStringLiteral("/empty/readme"), "x");
    // The numbers read as chats, messages, files, smallest and largest file size. OLD.CVF counts
    // despite its capitals, while the folder "empty" with its readme adds nothing.
    EXPECT_EQ(run(archive().stats()), (ArchiveStats{1, 0, 1, 5, 5}));

    // Appends update the figures without a scan: a file slipped in behind
    // the store's back is not seen until something marks them stale.
    writeFile(folder(other) + QStringLiteral("/stray.cvf"), "1");
    writeFile(folder(peer) + QStringLiteral("/1-1.cvf"), "1234567");
    run(archive().appendMessages(peer, {textMessage(QStringLiteral("A")), fileMessage(QStringLiteral("1-1.cvf"), QString(64, QLatin1Char('e')))}));
    // The append adds one chat, two messages and the 7-byte file. Had the 1-byte stray been
    // noticed, the file count would be 3 and the smallest size 1.
    EXPECT_EQ(run(archive().stats()), (ArchiveStats{2, 2, 2, 5, 7}));

    // Removing marks the figures stale, so the next stats() scans again and now finds the stray: 3
    // files, sizes from 1 to 7.
    run(archive().removeMessages(peer, {textMessage(QStringLiteral("A"))}));
    EXPECT_EQ(run(archive().stats()), (ArchiveStats{2, 1, 3, 1, 7}));
}

// Each change restarts a wait of 2000 ms. The last one comes at 1000, so the write is due at 3000:
// nothing is there at 2500, and the final 500 ms bring it about.
TEST_F(ArchiveStoreTest, MetadataIsSealedOnce2SecondsAfterABurst)
{
    initArchive();
    const QString meta = root() + QStringLiteral("/meta.cv1e");
    ASSERT_TRUE(QFileInfo::exists(meta)); // the first start writes it
    // The file from the first start has to go, so that a new one can only come from the delayed
    // write.
    QFile::remove(meta);

    run(store().upsertContact(corvane::Contact{QStringLiteral("Bob"), peer, true}));
    run(store().saveContactAvatar(alice().address(), QByteArray("\x89PNG", 4)));
    clock.advance(std::chrono::milliseconds(1000));
    AppFlags::setShowDataTab(false);
    clock.advance(std::chrono::milliseconds(1500));
    // Gives a write that had started too early time to reach the disk and be noticed.
    testing_support::pumpEvents(50);
    EXPECT_FALSE(QFileInfo::exists(meta));
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(std::chrono::milliseconds(500));
    // The timer only starts the work, so the file may appear a little after the clock has moved.
    ASSERT_TRUE(testing_support::waitUntil([&] { return QFileInfo::exists(meta); }));

    const auto content = corvane::decryptEnvelopeNow(QString::fromUtf8(readFile(meta)), alice());
    const Json payload = Json::parse(content.text.toStdString());
    std::vector<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "settings", "contacts", "avatars"}));
    EXPECT_EQ(payload["version"], 1);
    EXPECT_EQ(payload["settings"], AppFlags::backupSettings());
    EXPECT_EQ(payload["contacts"], Json::parse(R"([{"name":"Bob","address":")" + peer.toStdString() + R"(","isFavorite":true}])"));
    // The four avatar bytes 89 50 4E 47 become eight base64 characters, two of them padding.
    EXPECT_EQ(payload["avatars"], (Json{{alice().address().toStdString(), "iVBORw=="}}));
    EXPECT_FALSE(content.recipients);
    // The envelope is stamped from the test's clock, so the time can be compared exactly.
    EXPECT_EQ(content.sentAt.toMSecsSinceEpoch(), clock.nowMs());
}

// A wipe has to outlast an append already asked for, a metadata write still waiting on its timer,
// and an append that comes afterwards; any of these could otherwise bring the folder back.
TEST_F(ArchiveStoreTest, WipeAllWaitsForWorkUnderWayThenDeletesEverything)
{
    initArchive();
    writeFile(support() + QStringLiteral("/cvf/old.cvf"), "old");
    archive().scheduleMetaWrite();
    QFile::remove(root() + QStringLiteral("/meta.cv1e"));

    QList<ChatMessage> many;
    // About 400,000 characters in all, to give the append enough work to overlap with the wipe.
    for (int i = 0; i < 200; ++i)
        many.append(textMessage(QString(2000, QLatin1Char('a' + i % 26)), 1718000000000 + i));
    // Both calls are made before either is waited for. If the wipe did not queue behind the
    // append, the ledger could be written again after the folder had been deleted.
    auto appending = archive().appendMessages(peer, many);
    auto wiping = archive().wipeAll();
    run(std::move(appending));
    run(std::move(wiping));
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_FALSE(QFileInfo::exists(support() + QStringLiteral("/cvf")));

    // Three seconds is past the two-second wait of the metadata write scheduled before the wipe.
    clock.advance(std::chrono::seconds(3));
    testing_support::pumpEvents(50);
    run(archive().appendMessage(peer, textMessage(QStringLiteral("late"))));
    EXPECT_FALSE(QFileInfo::exists(root()));

    // The figures are the empty ones, without a scan; the root still resolves.
    writeFile(folder(peer) + QStringLiteral("/a.cvf"), "x");
    EXPECT_EQ(run(archive().stats()), ArchiveStats::empty);
    EXPECT_EQ(run(archive().root()), root());
}

// The earlier history is planted in the keychain and in support/cvf before init(), because init()
// is what moves it into the archive.
TEST_F(ArchiveStoreTest, TheFirstStartMovesEarlierHistoryInOnce)
{
    const ChatMessage text = textMessage(QStringLiteral("A"));
    const ChatMessage file = fileMessage(QStringLiteral("old.cvf"), QString(64, QLatin1Char('f')));
    // A chat whose name is not an address is passed over without stopping the move of the others.
    const QString odd = QStringLiteral("not-an-address");
    corvane::chat_store_internal::Index index;
    index.chats = {corvane::ChatSummary::emptyOf(odd), corvane::ChatSummary::emptyOf(peer)};
    keychain->put(ChatStore::kIndexKey, QString::fromUtf8(platform::jsonBytes(index.toJson())));
    keychain->put(ChatStore::kMessagesPrefix + peer,
                  QString::fromUtf8(platform::jsonBytes(Json::array({text.toJson(), file.toJson()}))));
    keychain->put(ChatStore::kMessagesPrefix + odd, QString::fromUtf8(platform::jsonBytes(Json::array({text.toJson()}))));
    writeFile(support() + QStringLiteral("/cvf/old.cvf"), "container");

    initArchive();
    EXPECT_EQ(shas(lines(peer)), (QStringList{text.armorSha, file.armorSha}));
    EXPECT_EQ(readFile(folder(peer) + QStringLiteral("/old.cvf")), "container");
    EXPECT_FALSE(QFileInfo::exists(support() + QStringLiteral("/cvf")));
    EXPECT_FALSE(QFileInfo::exists(folder(odd)));
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/meta.cv1e")));
    EXPECT_TRUE(AppFlags::archiveMigrated());

    // Run again (the flag lost): nothing is added twice.
    prefs->remove(QStringLiteral("archive_migrated_v1"));
    ArchiveStore::resetInstance();
    initArchive();
    // Two lines, not four, although the migration has run twice.
    EXPECT_EQ(lines(peer).size(), 2);
}

TEST_F(ArchiveStoreTest, ATornLastLineNeverSwallowsTheNextAppend)
{
    initArchive();
    const ChatMessage first = textMessage(QStringLiteral("A"));
    run(archive().appendMessage(peer, first));
    // Imitates a write cut off in the middle: an unfinished object with no newline. Text appended
    // straight after it would join it on one unreadable line, and the new message would be lost.
    QFile torn(ledger(peer));
    ASSERT_TRUE(torn.open(QIODevice::Append));
    torn.write(R"({"at":1,"out":tr)");
    torn.close();

    const ChatMessage next = textMessage(QStringLiteral("B"));
    run(archive().appendMessage(peer, next));
    EXPECT_EQ(shas(lines(peer)), (QStringList{first.armorSha, next.armorSha}));
    EXPECT_TRUE(readFile(ledger(peer)).endsWith("\n"));
}

// The child half of the kill test: appends until killed, printing each
// digest once its append has completed.
TEST(ArchiveKillChild, AppendsUntilKilled)
{
    // Without this variable the test skips, so an ordinary run of the whole suite never enters the
    // endless loop below.
    const QString base = qEnvironmentVariable("CORVANE_ARCHIVE_KILL_DIR");
    if (base.isEmpty())
        GTEST_SKIP() << "started by ArchiveStoreTest.AcknowledgedLinesSurviveAKill";
    // A plain TEST has no fixture to prepare the platform, so the child sets up its own keychain,
    // preferences and data folder.
    platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
    platform::Preferences::setInstance(
        std::make_shared<platform::Preferences>(base + QStringLiteral("/prefs-") + qEnvironmentVariable("CORVANE_ARCHIVE_KILL_ROUND") + QStringLiteral(".ini")));
    platform::StandardDirs::setApplicationSupport(base);
    // Marks the migration as done, so that init() has no earlier history to look for.
    AppFlags::setArchiveMigrated();
    run(ArchiveStore::instance().init(alice()));
    const QString peer = test_identities::bob().address();
    const QString round = qEnvironmentVariable("CORVANE_ARCHIVE_KILL_ROUND");
    for (int i = 0;; ++i) {
        // Round and counter make each armor unique, and so each digest. The tail of 0 to 3999
        // characters varies the length of the lines, so kills land at different points of a write.
        const QString armor = QStringLiteral("ARMOR-%1-%2-").arg(round).arg(i) +
                              QString(int(QRandomGenerator::global()->bounded(4000)), QLatin1Char('x'));
        const ChatMessage m = textMessage(armor);
        run(ArchiveStore::instance().appendMessage(peer, m));
        std::printf("ack %s\n", m.armorSha.toLatin1().constData());
        // Output to a pipe is buffered. Without the flush a kill could take along acknowledgements
        // for appends that had completed.
        std::fflush(stdout);
    }
}

// All 20 rounds use one data folder, so each child starts from whatever the previous kill left,
// and every digest acknowledged so far is checked again after each round.
TEST_F(ArchiveStoreTest, AcknowledgedLinesSurviveAKill)
{
    const QString base = dir.filePath(QStringLiteral("killed"));
    const QString path = base + QStringLiteral("/archive/") + peer + QStringLiteral("/messages.ndjson");
    QStringList acknowledged;
    for (int round = 0; round < 20; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_ARCHIVE_KILL_DIR"), base);
        env.insert(QStringLiteral("CORVANE_ARCHIVE_KILL_ROUND"), QString::number(round));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ArchiveKillChild.AppendsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray out;
        // Waiting for a first acknowledgement means that each round contributes at least one
        // digest.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] {
                out += child.readAllStandardOutput();
                return out.contains("ack ");
            },
            20000));
        // A random pause of under 30 ms moves the kill to a different point of the child's work
        // each time.
        QThread::usleep(QRandomGenerator::global()->bounded(30000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished());
        // Collects acknowledgements still in the pipe; they were sent before the kill and count as
        // promises too.
        out += child.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("ack "))
                acknowledged.append(QString::fromLatin1(line.mid(4)));
        }
        // The check runs one way only: a kill between an append and its printout leaves a stored
        // line that was never acknowledged.
        const QStringList stored = shas(ledgerObjects(readFile(path)));
        for (const QString &sha : std::as_const(acknowledged))
            ASSERT_TRUE(stored.contains(sha)) << "round " << round;
    }

    platform::StandardDirs::setApplicationSupport(base);
    initArchive();
    const ChatMessage after = textMessage(QStringLiteral("AFTER"));
    run(archive().appendMessage(peer, after));
    const QList<Json> all = ledgerObjects(readFile(path));
    EXPECT_EQ(shas(all).constLast(), after.armorSha);
    for (const QString &sha : std::as_const(acknowledged))
        EXPECT_TRUE(shas(all).contains(sha));
    // Torn lines left by the kills must not be counted as messages.
    EXPECT_EQ(run(archive().stats()).messages, all.size());
    // Twenty rounds give at least 20 digests, so more than 20 means that some child got past its
    // first append before it was killed.
    EXPECT_GT(acknowledged.size(), 20);
}

} // namespace
