// The vault: items as sealed files, their key in the Secret Service. Where a
// Secret Service answers (scripts/test starts a throw-away one) the key lives
// there, in a service of the test's own; elsewhere in memory, except for the
// moving-in tests, which need the real thing.
#include "platform/core/errors.h"
#include "platform/storage/keychain.h"
#include "platform/storage/vault_files.h"
#include "platform/storage/vault_keychain.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace platform;
using testing_support::runSync;

namespace {

bool secretServiceAnswers()
{
    // Each condition guards the next: without a connection there is no interface to ask. A failed
    // query yields false from value(), so an error counts as no service.
    auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// Google Test builds a new fixture for each test, so each gets its own random service name and
// cannot meet keys left by another test or by a parallel run.
QString freshService() { return QStringLiteral("CorvaneTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

QStringList filesIn(const QString &folder)
{
    // Hidden and system entries are included so that stray files count. Sorting by name lets two
    // listings be compared with ==, and a folder that does not exist gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. If the open fails,
    // the test is marked failed and the caller gets empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failing ASSERT returns from this helper only; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Gives each test a temporary folder, a service name and a key store. Vaults made by open() share
// these and nothing else, so whatever a second vault knows of the first must have come through the
// files or the key store.
class VaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only the path is set. The folder is left for the vault to create, which lets the tests
        // check the permissions it is given.
        m_folder = m_dir.filePath(QStringLiteral("keychain"));
        m_secrets = makeSecrets();
    }
    void TearDown() override
    {
        // The hook is set through a free function, not on a vault, so it outlives the fixture. A
        // test that stops early at an ASSERT would otherwise leave it to break the writes of later
        // tests.
        vault::setWriteStepHook(nullptr);
        if (!m_secrets) // skipped before SetUp made them
            return;
        // Takes the test's key out of a real Secret Service again. This is mere cleanup, so an
        // error here must not fail a test whose checks have passed.
        try {
            runSync(m_secrets->removeAll());
        } catch (...) {
        }
    }

    std::shared_ptr<Keychain> makeSecrets()
    {
        // With the real service a new object will do, since the key lives in the service under
        // m_service. The memory store has to be the same object each time: a new one would be
        // empty, and a vault opened as after a restart would find no key.
        if (secretServiceAnswers())
            return std::make_shared<SecretServiceKeychain>(m_service);
        return m_memorySecrets;
    }
    // A new instance on the same folder and key: the program started again.
    std::shared_ptr<VaultKeychain> open() { return std::make_shared<VaultKeychain>(m_service, m_folder, makeSecrets()); }

    // Writes the item and answers the name of the file it made.
    QString writeNew(Keychain &vault, const QString &key, const QString &value)
    {
        // The new file is found by comparing listings from before and after the write. So the item
        // must not exist yet: overwriting one adds no name, the size check fails and value(0)
        // answers an empty string.
        const QStringList before = filesIn(m_folder);
        runSync(vault.write(key, value));
        QStringList added = filesIn(m_folder);
        for (const QString &name : before)
            added.removeAll(name);
        EXPECT_EQ(added.size(), 1);
        return added.value(0);
    }

    QTemporaryDir m_dir;
    QString m_folder;
    const QString m_service = freshService();
    std::shared_ptr<MemoryKeychain> m_memorySecrets = std::make_shared<MemoryKeychain>();
    std::shared_ptr<Keychain> m_secrets;
};

TEST_F(VaultTest, RoundTripsLargeValuesAndEveryUnicodePlaneAcrossRestarts)
{
    auto vault = open();
    QString planes;
    for (char32_t plane = 0; plane <= 16; ++plane) {
        // Plane 0 needs a character of its own, because the formula would give plain ASCII "A"
        // there. Plane 1 gives 0x10041 and plane 16 gives 0x100041; from plane 1 up each character
        // takes two UTF-16 units.
        const char32_t c = plane == 0 ? U'é' : (plane << 16) | 0x0041;
        planes += QString::fromUcs4(&c, 1);
    }
    // QStringLiteral takes its length from the literal, so the text after the NUL is part of the
    // value. Storage that stopped at a NUL would return a shorter string.
    planes += QStringLiteral("\u0000 nul and \U0001F600 and RTL \u05D0\u05D1");
    // 8 Mi UTF-16 units, 16 MiB in memory. The loop below sets each one, so they need no initial
    // value.
    QString large(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = QChar(char16_t(u'a' + i % 26));

    runSync(vault->write(QStringLiteral("planes"), planes));
    runSync(vault->write(QStringLiteral("large"), large));
    runSync(vault->write(QStringLiteral("empty"), QString()));
    runSync(vault->write(QStringLiteral("gone"), QStringLiteral("soon")));
    runSync(vault->remove(QStringLiteral("gone")));
    // Removing a key that was never written has to succeed quietly; an exception here would end
    // the test.
    runSync(vault->remove(QStringLiteral("never-written")));
    runSync(vault->write(QStringLiteral("planes"), planes + planes)); // overwritten in place

    auto again = open();
    EXPECT_EQ(runSync(again->read(QStringLiteral("planes"))), planes + planes);
    EXPECT_EQ(runSync(again->read(QStringLiteral("large"))), large);
    EXPECT_EQ(runSync(again->read(QStringLiteral("empty"))), QString()); // empty is not absent
    EXPECT_EQ(runSync(again->read(QStringLiteral("gone"))), std::nullopt);
    // "planes", "large" and "empty" keep one file each. The removed item's file is gone, and the
    // second write of "planes" added none.
    EXPECT_EQ(filesIn(m_folder).size(), 3);
}

TEST_F(VaultTest, TheFolderShowsNeitherValuesNorKeys)
{
    auto vault = open();
    const QString key = QStringLiteral("identity_keys_v1");
    const QString value = QStringLiteral("{\"secret\":\"tiger lamp ocean 4711\"}");
    runSync(vault->write(key, value));
    runSync(vault->write(QStringLiteral("contacts_v1"), value));

    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(m_folder).constData(), &folder), 0);
    // The mask drops the file type bits. Comparing for equality fails on any right given to group
    // or others, and also on a missing owner right.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (const QString &name : filesIn(m_folder)) {
        EXPECT_FALSE(name.contains(QStringLiteral("identity"))) << qPrintable(name);
        EXPECT_FALSE(name.contains(QStringLiteral("contacts"))) << qPrintable(name);
        const QString path = QDir(m_folder).filePath(name);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << qPrintable(name);
        const QByteArray bytes = readAll(path);
        for (const QByteArray &needle : {QByteArray("tiger lamp"), QByteArray("4711"), key.toUtf8()})
            EXPECT_FALSE(bytes.contains(needle)) << qPrintable(name) << " holds " << needle.constData();
    }
    // Two sealings of one value differ: a fresh nonce each time.
    const QStringList names = filesIn(m_folder);
    ASSERT_EQ(names.size(), 2);
    // mid(4) skips the first four bytes, so the difference has to lie in what follows them.
    EXPECT_NE(readAll(QDir(m_folder).filePath(names[0])).mid(4), readAll(QDir(m_folder).filePath(names[1])).mid(4));
}

TEST_F(VaultTest, AFileThatDoesNotOpenFailsItsItemOnlyAndNamesIt)
{
    // Another vault of the same service with a key of its own: its files
    // never open here, whatever name they are given.
    QTemporaryDir otherDir;
    VaultKeychain other(m_service, otherDir.filePath(QStringLiteral("keychain")), std::make_shared<MemoryKeychain>());
    runSync(other.write(QStringLiteral("contacts_v1"), QStringLiteral("[]")));
    const QByteArray foreign = readAll(QDir(otherDir.filePath(QStringLiteral("keychain"))).filePath(filesIn(otherDir.filePath(QStringLiteral("keychain"))).value(0)));

    // damage gets the intact bytes of the target's file and of its neighbour, and returns what is
    // put in the target's place.
    struct Case {
        const char *what;
        std::function<QByteArray(const QByteArray &own, const QByteArray &neighbour)> damage;
    };
    // Some cases use bytes that were properly sealed for another place or key, others break the
    // target's own bytes. The lambdas that edit take their argument by value, so the original
    // stays intact for the next case.
    const Case cases[] = {
        {"another item's file moved onto its name", [](const QByteArray &, const QByteArray &n) { return n; }},
        {"a file of another vault key", [&](const QByteArray &, const QByteArray &) { return foreign; }},
        {"one flipped byte in the sealing", [](QByteArray own, const QByteArray &) { own[own.size() / 2] ^= 0x01; return own; }},
        {"one flipped byte in the header", [](QByteArray own, const QByteArray &) { own[3] = 2; return own; }},
        {"cut short by one byte", [](const QByteArray &own, const QByteArray &) { return own.left(own.size() - 1); }},
        {"cut inside the nonce", [](const QByteArray &own, const QByteArray &) { return own.left(20); }},
        {"cut to nothing", [](const QByteArray &, const QByteArray &) { return QByteArray(); }},
    };
    auto vault = open();
    const QString target = writeNew(*vault, QStringLiteral("chat_msgs_v1_alice"), QStringLiteral("[\"hi\"]"));
    const QString neighbour = writeNew(*vault, QStringLiteral("chat_msgs_v1_bob"), QStringLiteral("[\"yo\"]"));
    // Both files are read before the loop, so each case starts from intact bytes and damage does
    // not add up from round to round.
    const QByteArray own = readAll(QDir(m_folder).filePath(target));
    const QByteArray theirs = readAll(QDir(m_folder).filePath(neighbour));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(QDir(m_folder).filePath(target), c.damage(own, theirs));
        // A new vault for each case, so the answer has to come from the file just written and not
        // from an earlier read.
        auto restarted = open();
        try {
            runSync(restarted->read(QStringLiteral("chat_msgs_v1_alice")));
            // Without this line a read that returned a value would pass unnoticed, as the checks
            // on the error sit in the catch block.
            ADD_FAILURE() << "read a damaged item";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("item_damaged"));
            // The message must quote the key, because the names in the folder do not tell which
            // item a file belongs to.
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"chat_msgs_v1_alice\""))) << qPrintable(e.message());
        }
        EXPECT_EQ(runSync(restarted->read(QStringLiteral("chat_msgs_v1_bob"))), QStringLiteral("[\"yo\"]"));
    }
    // Writing the item again repairs it.
    runSync(vault->write(QStringLiteral("chat_msgs_v1_alice"), QStringLiteral("[]")));
    EXPECT_EQ(runSync(open()->read(QStringLiteral("chat_msgs_v1_alice"))), QStringLiteral("[]"));
}

// The child's half of the kill test: replays one write of given bytes and
// is killed at the given step. Runs only when the parent starts it.
TEST(VaultChild, WritesUntilKilled)
{
    const QString folder = qEnvironmentVariable("CORVANE_VAULT_CHILD_FOLDER");
    // An unset variable reads as an empty string, so an ordinary run of the whole binary skips
    // this test.
    if (folder.isEmpty())
        GTEST_SKIP() << "started by VaultTest.AKilledWriteLeavesTheOldValueAndNoStrayFile";
    const int killAt = qEnvironmentVariableIntValue("CORVANE_VAULT_CHILD_STEP");
    // SIGKILL cannot be caught, so no destructor or cleanup code runs after the chosen step, just
    // as when the program is killed from outside.
    vault::setWriteStepHook([killAt](vault::WriteStep step) {
        if (int(step) == killAt)
            ::raise(SIGKILL);
    });
    // Works below the vault, on bytes the parent has already sealed. The child therefore needs no
    // key, which matters when the key exists only in the parent's memory.
    vault::writeItemFile(folder, qEnvironmentVariable("CORVANE_VAULT_CHILD_NAME"),
                         readAll(qEnvironmentVariable("CORVANE_VAULT_CHILD_BYTES")));
}

TEST_F(VaultTest, AKilledWriteLeavesTheOldValueAndNoStrayFile)
{
    const QString key = QStringLiteral("contacts_v1");
    const QString name = writeNew(*open(), key, QStringLiteral("new"));
    // Kept beside the vault's folder and not in it, so that it does not count in filesIn. The
    // bytes are sealed under the key that later vaults get too, so they read as "new" once the
    // child puts them in place.
    const QString newBytes = m_dir.filePath(QStringLiteral("new.bytes"));
    writeBytes(newBytes, readAll(QDir(m_folder).filePath(name)));

    // The rename is the turning point: a kill at any of the three steps before it must leave "old"
    // readable, a kill after it "new".
    const std::pair<vault::WriteStep, const char *> steps[] = {{vault::WriteStep::created, "old"},
                                                               {vault::WriteStep::written, "old"},
                                                               {vault::WriteStep::synced, "old"},
                                                               {vault::WriteStep::renamed, "new"}};
    for (const auto &[step, expected] : steps) {
        SCOPED_TRACE(int(step));
        // Puts the old value back under the same name, since each round needs it as the state
        // before the kill.
        runSync(open()->write(key, QStringLiteral("old")));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_VAULT_CHILD_FOLDER"), m_folder);
        env.insert(QStringLiteral("CORVANE_VAULT_CHILD_NAME"), name);
        env.insert(QStringLiteral("CORVANE_VAULT_CHILD_BYTES"), newBytes);
        env.insert(QStringLiteral("CORVANE_VAULT_CHILD_STEP"), QString::number(int(step)));
        // Lets the child start where there is no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        // Starts this same test binary again, limited to the one test that plays the child.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VaultChild.WritesUntilKilled")});
        ASSERT_TRUE(child.waitForFinished(30000));
        // A crash exit shows that the child reached the step and was killed there. After a normal
        // exit the checks below would say nothing about an interrupted write.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().constData();
        if (step != vault::WriteStep::renamed) {
            EXPECT_EQ(filesIn(m_folder).size(), 2); // the killed write's sibling is left
        }

        // By the time its read is done, the restarted vault must have cleared the sibling the
        // killed write left, or the listing below would show two names.
        auto restarted = open();
        EXPECT_EQ(runSync(restarted->read(key)), QString::fromLatin1(expected));
        EXPECT_EQ(filesIn(m_folder), QStringList{name});
    }

    // A write that fails after its sibling exists cleans up at once.
    auto vault = open();
    runSync(vault->write(key, QStringLiteral("old")));
    // Throws where the child was killed, so the process lives on and the write itself has to
    // remove its sibling, with no restart to help.
    vault::setWriteStepHook([](vault::WriteStep step) {
        if (step == vault::WriteStep::written)
            throw FileSystemException(QStringLiteral("Disk full"), QStringLiteral("simulated"));
    });
    EXPECT_THROW(runSync(vault->write(key, QStringLiteral("lost"))), PlatformException);
    vault::setWriteStepHook(nullptr);
    // Asked of the same vault that failed, so it also shows that "lost" was not kept in memory as
    // the current value.
    EXPECT_EQ(runSync(vault->read(key)), QStringLiteral("old"));
    EXPECT_EQ(filesIn(m_folder), QStringList{name});
}

TEST_F(VaultTest, RemoveAllLeavesAnEmptyFolderNoKeyAndNoReadableCopy)
{
    auto vault = open();
    for (int i = 0; i < 5; ++i)
        runSync(vault->write(QStringLiteral("item%1").arg(i), QStringLiteral("value %1").arg(i)));
    // A copy of the files taken before the wipe, put back afterwards.
    QTemporaryDir copy;
    for (const QString &name : filesIn(m_folder))
        ASSERT_TRUE(QFile::copy(QDir(m_folder).filePath(name), copy.filePath(name)));

    runSync(vault->removeAll());
    // The folder itself stays; only its contents go.
    EXPECT_TRUE(QFileInfo(m_folder).isDir());
    EXPECT_EQ(filesIn(m_folder), QStringList());
    // Asks the key store directly, since the vault's own answers would not show whether the key
    // item is still there.
    EXPECT_EQ(runSync(makeSecrets()->read(vault->keyItemName())), std::nullopt);

    for (const QString &name : filesIn(copy.path()))
        ASSERT_TRUE(QFile::copy(copy.filePath(name), QDir(m_folder).filePath(name)));
    // The old files are back but their key is not. The items must read as absent, with no
    // exception thrown.
    auto restarted = open();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runSync(restarted->read(QStringLiteral("item%1").arg(i))), std::nullopt);
    // A new key is made for the next write; the old files still do not open.
    runSync(restarted->write(QStringLiteral("fresh"), QStringLiteral("x")));
    // Still absent, and not "item_damaged" as for the foreign file in the damage test: files
    // sealed under the wiped key must not count as items once there is a new one.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runSync(restarted->read(QStringLiteral("item%1").arg(i))), std::nullopt);
    EXPECT_EQ(runSync(restarted->read(QStringLiteral("fresh"))), QStringLiteral("x"));
}

// Also run by ctest in a process without a session bus, against the real
// Secret Service backend.
TEST(VaultKeychain, WithoutASecretServiceEveryOperationFailsAndNothingIsWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("keychain"));
    std::shared_ptr<Keychain> secrets;
    // Two ways to the same situation. Where a service runs, a memory store told to fail takes its
    // part; elsewhere the real backend fails by itself.
    if (secretServiceAnswers()) {
        auto failing = std::make_shared<MemoryKeychain>();
        failing->failWith(QStringLiteral("no_backend"), QStringLiteral("No Secret Service"));
        secrets = failing;
    } else {
        secrets = std::make_shared<SecretServiceKeychain>(QStringLiteral("CorvaneTest-absent"));
    }
    VaultKeychain vault(QStringLiteral("CorvaneTest-absent"), folder, secrets);
    EXPECT_THROW(runSync(vault.write(QStringLiteral("mnemonic"), QStringLiteral("words"))), PlatformException);
    EXPECT_THROW(runSync(vault.read(QStringLiteral("mnemonic"))), PlatformException);
    // Removal has to fail as well: a quiet return would claim the item was gone although the key
    // store could not be asked.
    EXPECT_THROW(runSync(vault.remove(QStringLiteral("mnemonic"))), PlatformException);
    EXPECT_THROW(runSync(vault.removeAll()), PlatformException);
    // Not even the folder may exist, so the vault has to get its key before it creates anything on
    // disk.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(VaultTest, TwoInstancesOnOneFolderAgreeOnOneKeyAndNeverTearAnItem)
{
    auto first = open();
    auto second = open();
    // Both start without a key: each would make one.
    std::vector<QCoro::Task<void>> writes;
    QStringList written;
    for (int i = 0; i < 12; ++i) {
        // The filler makes a mixed value recognisable. For i = 4 the value is "first 4" followed
        // by 20000 times "y", because 4 % 3 is 1. The vaults take turns, so both write the shared
        // item as well as items of their own.
        const QString value = QStringLiteral("%1 %2").arg(i % 2 ? "second" : "first").arg(i) + QString(20000, QChar(char16_t(u'x' + i % 3)));
        written.append(value);
        writes.push_back((i % 2 ? second : first)->write(QStringLiteral("chat_index_v1"), value));
        writes.push_back((i % 2 ? first : second)->write(QStringLiteral("other%1").arg(i), value));
    }
    for (auto &w : writes)
        runSync(std::move(w));
    for (const auto &vault : {first, second, open()}) {
        const std::optional<QString> shared = runSync(vault->read(QStringLiteral("chat_index_v1")));
        ASSERT_TRUE(shared);
        // Which write came last is not fixed, so any of the twelve values will do, as long as it
        // is whole.
        EXPECT_TRUE(written.contains(*shared));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(runSync(vault->read(QStringLiteral("other%1").arg(i))), written[i]);
    }
    // Twelve "other" items and the shared one, a single file each, with no temporary file left.
    EXPECT_EQ(filesIn(m_folder).size(), 13);
}

// A long list and the same list with one element spliced in before its
// closing bracket: what the chat store writes for a send.
QString longList(int elements)
{
    QString list = QStringLiteral("[");
    // The comma goes before each element but the first, so the list is valid JSON for any count.
    // The emoji puts a surrogate pair into each element.
    for (int i = 0; i < elements; ++i)
        list += QStringLiteral("%1{\"text\":\"message %2 \u05D0\U0001F600\"}").arg(i ? "," : "").arg(i);
    return list + QLatin1Char(']');
}

// A list that shares nothing with longList's from its first character.
QString otherList(int elements)
{
    return QLatin1Char(' ') + longList(elements);
}

QString withOneMore(const QString &list, int n)
{
    // Drops the closing bracket and sets it again after the new element. The list must already
    // hold an element: an empty one would get a comma right after its opening bracket.
    return list.first(list.size() - 1) + QStringLiteral(",{\"text\":\"sent %1\"}]").arg(n);
}

TEST_F(VaultTest, ALongItemGrowsByPiecesThatReadBackAndFoldIn)
{
    auto vault = open();
    const QString key = QStringLiteral("chat_msgs_v1_alice");
    QString value = longList(3000); // ~100 Ki characters
    runSync(vault->write(key, value));
    ASSERT_EQ(filesIn(m_folder).size(), 1);

    // Each send adds one small file; a new instance reads the whole value.
    for (int n = 1; n <= 5; ++n) {
        value = withOneMore(value, n);
        runSync(vault->write(key, value));
        // One file for the item and one for each send, so six after the fifth.
        EXPECT_EQ(filesIn(m_folder).size(), 1 + n);
        EXPECT_EQ(runSync(open()->read(key)), value);
    }
    // A change inside a surrogate pair splits no character.
    value = value.first(value.size() - 2) + QStringLiteral("\U0001F600]");
    runSync(vault->write(key, value));
    // U+1F600 is D83D DE00 in UTF-16 and U+1F601 is D83D DE01. Compared unit by unit, the two
    // values agree up to the middle of the pair, and a piece starting there would begin with half
    // a character.
    value = value.first(value.size() - 3) + QStringLiteral("\U0001F601]");
    runSync(vault->write(key, value));
    EXPECT_EQ(runSync(open()->read(key)), value);

    // A piece whose write fails leaves the value before it and no file.
    const QStringList before = filesIn(m_folder);
    vault::setWriteStepHook([](vault::WriteStep step) {
        if (step == vault::WriteStep::synced)
            throw FileSystemException(QStringLiteral("Disk full"), QStringLiteral("simulated"));
    });
    EXPECT_THROW(runSync(vault->write(key, withOneMore(value, 99))), PlatformException);
    vault::setWriteStepHook(nullptr);
    EXPECT_EQ(filesIn(m_folder), before);
    // The vault that failed must still take the old value as its base, or its next piece would
    // build on text that never reached the disk.
    EXPECT_EQ(runSync(vault->read(key)), value);
    EXPECT_EQ(runSync(open()->read(key)), value);

    // The pieces fold into the item's file before a read gathers too many;
    // a value that shares little with the last one is written whole.
    for (int n = 6; n <= 80; ++n) {
        value = withOneMore(value, n);
        runSync(vault->write(key, value));
    }
    // The 80 sends would leave more than 80 files if pieces were never folded, so a count below 64
    // shows that folding took place.
    EXPECT_LT(filesIn(m_folder).size(), 64);
    EXPECT_EQ(runSync(open()->read(key)), value);
    value = otherList(2500);
    runSync(vault->write(key, value));
    // The new value differs from its first character on, so it is written whole and the pieces of
    // the old one are removed with that write.
    EXPECT_EQ(filesIn(m_folder).size(), 1);
    EXPECT_EQ(runSync(open()->read(key)), value);

    // Removing the item removes its pieces.
    runSync(vault->write(key, withOneMore(value, 1)));
    runSync(vault->remove(key));
    EXPECT_EQ(filesIn(m_folder), QStringList());
    EXPECT_EQ(runSync(open()->read(key)), std::nullopt);
}

TEST_F(VaultTest, APieceThatDoesNotOpenFailsItsItemAndPiecesOfAReplacedFileAreIgnored)
{
    auto vault = open();
    const QString key = QStringLiteral("chat_msgs_v1_alice");
    const QString base = longList(3000);
    const QString name = writeNew(*vault, key, base);
    runSync(vault->write(key, withOneMore(base, 1)));
    // Extends the value of the write before it, so it becomes the second piece. Pieces are
    // numbered from 1.
    runSync(vault->write(key, withOneMore(withOneMore(base, 1), 2)));
    const QString first = QDir(m_folder).filePath(vault::pieceFileName(name, 1));
    const QString second = QDir(m_folder).filePath(vault::pieceFileName(name, 2));
    const QByteArray firstBytes = readAll(first);
    const QByteArray secondBytes = readAll(second);

    struct Case {
        const char *what;
        QByteArray firstPiece;
        QByteArray secondPiece;
    };
    QByteArray flipped = secondBytes;
    flipped[flipped.size() - 3] ^= 0x01;
    // The last two cases use undamaged bytes in the wrong place: a piece must be accepted only at
    // its own position in the order.
    const Case cases[] = {
        {"one flipped byte in the sealing", firstBytes, flipped},
        {"cut short by one byte", firstBytes, secondBytes.left(secondBytes.size() - 1)},
        {"cut inside its header", firstBytes, secondBytes.left(10)},
        {"the first piece in the second's place", firstBytes, firstBytes},
        {"the pieces swapped", secondBytes, firstBytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written in each round, so nothing from the case before remains.
        writeBytes(first, c.firstPiece);
        writeBytes(second, c.secondPiece);
        try {
            // The vault must not answer with the part that still opens. That would be a
            // well-formed list lacking its last message, and nobody would notice the loss.
            runSync(open()->read(key));
            ADD_FAILURE() << "read a damaged item";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QStringLiteral("item_damaged"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"chat_msgs_v1_alice\""))) << qPrintable(e.message());
        }
    }

    // A rewrite cut short after the new file and before its old pieces went:
    // they name the old file, so they no longer count, and later pieces take
    // their places.
    writeBytes(first, firstBytes);
    writeBytes(second, secondBytes);
    const QString replaced = otherList(2600);
    runSync(vault->write(key, replaced));
    // The write above had removed these pieces. Putting them back gives the state in which the
    // program stopped just before removing them.
    writeBytes(first, firstBytes);
    writeBytes(second, secondBytes);
    EXPECT_EQ(runSync(open()->read(key)), replaced);
    auto restarted = open();
    ASSERT_EQ(runSync(restarted->read(key)), replaced);
    // The new piece goes on top of the replaced file, and a stale piece lying next to it must not
    // be joined on.
    runSync(restarted->write(key, withOneMore(replaced, 7)));
    EXPECT_EQ(runSync(open()->read(key)), withOneMore(replaced, 7));
}

TEST_F(VaultTest, TwoInstancesSeeEachOthersPieces)
{
    auto first = open();
    auto second = open();
    const QString key = QStringLiteral("chat_msgs_v1_alice");
    QString value = longList(3000);
    runSync(first->write(key, value));
    for (int n = 1; n <= 6; ++n) {
        // The vaults swap roles each round: for n = 1 second writes and first reads, for n = 2 the
        // other way round.
        auto &writer = n % 2 ? second : first;
        auto &reader = n % 2 ? first : second;
        // The writer must see the other vault's last piece before adding its own, as the new piece
        // continues that value.
        ASSERT_EQ(runSync(writer->read(key)), value);
        value = withOneMore(value, n);
        runSync(writer->write(key, value));
        // The reader already knows an earlier value of this item, so an answer from memory without
        // a look at the folder would fail here.
        EXPECT_EQ(runSync(reader->read(key)), value) << n;
    }
}

// Items an earlier build kept in the Secret Service itself.
class VaultMoveTest : public VaultTest {
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp has run, so m_secrets stays null, and TearDown
        // relies on that.
        if (!secretServiceAnswers())
            GTEST_SKIP() << "no Secret Service on the session bus (scripts/test provides one)";
        VaultTest::SetUp();
        // Uses the same service name as the vault's key store, so the old items and the vault's
        // key lie side by side in one service.
        m_old = std::make_shared<SecretServiceKeychain>(m_service);
        for (const auto &[key, value] : m_items)
            runSync(m_old->write(key, value));
    }
    void expectMovedIn(const QString &mnemonic = QStringLiteral("one two three"))
    {
        // The reads come first because they make the vault move the items in; checked earlier, the
        // old store would still hold them.
        auto vault = open();
        for (const auto &[key, value] : m_items)
            EXPECT_EQ(runSync(vault->read(key)), key == QStringLiteral("mnemonic") ? mnemonic : value) << qPrintable(key);
        for (const auto &[key, value] : m_items)
            EXPECT_EQ(runSync(m_old->read(key)), std::nullopt) << qPrintable(key);
        EXPECT_EQ(runSync(m_old->read(m_old->indexKey())), std::nullopt);
        // One file per item, so no item was moved in twice under two names, and the long one did
        // not split.
        EXPECT_EQ(filesIn(m_folder).size(), m_items.size());
    }

    std::shared_ptr<SecretServiceKeychain> m_old;
    const std::vector<std::pair<QString, QString>> m_items{
        {QStringLiteral("identity_keys_v1"), QStringLiteral("{\"k\":\"v\"}")},
        {QStringLiteral("mnemonic"), QStringLiteral("one two three")},
        {QStringLiteral("contacts_v1"), QStringLiteral("[]")},
        {QStringLiteral("chat_msgs_v1_cv1alice"), QString(100000, QChar(u'm'))},
    };
};

TEST_F(VaultMoveTest, AnOlderProfileEndsInTheVaultOnly) { expectMovedIn(); }

// A Secret Service that gives up after a number of operations: the program
// killed or the service gone in the middle of the move.
class FailingAfter final : public Keychain {
public:
    FailingAfter(std::shared_ptr<Keychain> inner, int left) : m_inner(std::move(inner)), m_left(left) {}
    // The key is taken by value because a coroutine can run on after the caller's string is gone.
    // step() throws inside the coroutine, so the error reaches whoever awaits the task.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        step();
        co_return co_await m_inner->read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        step();
        co_await m_inner->write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        step();
        co_await m_inner->remove(key);
    }
    QCoro::Task<void> removeAll() override { co_await m_inner->removeAll(); }

private:
    void step()
    {
        // With 2 left, two operations pass and the third throws. The counter keeps falling below
        // zero, so the store does not come back afterwards.
        if (m_left-- <= 0)
            throw PlatformException(QStringLiteral("keychain_error"), QStringLiteral("Gone"));
    }
    std::shared_ptr<Keychain> m_inner;
    int m_left;
};

TEST_F(VaultMoveTest, AnInterruptedMoveIsFinishedWithoutLossOrDoubles)
{
    // Every cut point of the move: key, index, each read, copy and removal.
    for (int left = 0; left < 20; ++left) {
        SCOPED_TRACE(left);
        // The vault's key and the old items both go through the counting store, so the cut can
        // fall on either.
        VaultKeychain interrupted(m_service, m_folder, std::make_shared<FailingAfter>(m_old, left));
        bool finished = true;
        try {
            // Reading one item is enough to start the move of them all.
            runSync(interrupted.read(QStringLiteral("mnemonic")));
        } catch (const PlatformException &) {
            finished = false;
        }
        // A newer value written after the cut is kept: the move ends first.
        if (!finished)
            runSync(open()->write(QStringLiteral("mnemonic"), QStringLiteral("four five six")));
        // After a cut the newer words must win: had the write not finished the move first, the old
        // "one two three" could still be brought in over them.
        expectMovedIn(finished ? QStringLiteral("one two three") : QStringLiteral("four five six"));
        if (finished)
            break;
        // Put the older profile back for the next cut point.
        runSync(open()->removeAll());
        // The vault's key went with removeAll, so the next round again starts with items in the
        // service and an empty vault.
        for (const auto &[key, value] : m_items)
            runSync(m_old->write(key, value));
    }
}

} // namespace
