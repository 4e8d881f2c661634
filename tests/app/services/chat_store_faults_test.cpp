// The chat store under kills and failing writes: an add answers what it
// stored, and the next start brings the archive's ledger and the chat
// summary in line with the stored list, never doubling a line.
#include "app/crypto/test_identities.h"
#include "app/services/chat_store_internal.h"
#include "platform/core/codecs.h"
#include "vault_test_support.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <csignal>

using corvane::AppFlags;
using corvane::ArchiveStore;
using corvane::ChatMessage;
using corvane::ChatStore;
using corvane::ChatSummary;
using corvane::chat_store_internal::Index;
using platform::Json;
using test_identities::alice;
using vault_test::run;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString armorFor(const QString &text)
{
    return QStringLiteral("ARMOR ") + text;
}

class ChatStoreFaultsTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        AppFlags::setArchiveMigrated();
        run(ArchiveStore::instance().init(alice()));
    }

    QString ledgerPath() const
    {
        return dir.filePath(QStringLiteral("support/archive/")) + peer.toLower() + QStringLiteral("/messages.ndjson");
    }
    QStringList ledgerShas() const
    {
        QStringList out;
        for (const QByteArray &line : vault_test::readFile(ledgerPath()).split('\n')) {
            const Json json = Json::parse(line.begin(), line.end(), nullptr, false);
            if (json.is_object())
                out.append(QString::fromStdString(json.value("sha", std::string())));
        }
        return out;
    }
    // The texts of the stored list, in order.
    QStringList stored() const
    {
        QStringList out;
        for (const ChatMessage &m : run(ChatStore::instance().messages(peer)))
            out.append(m.text);
        return out;
    }
    std::optional<ChatSummary> summary() const
    {
        std::optional<ChatSummary> found;
        for (const ChatSummary &s : run(ChatStore::instance().chats(alice().address()))) {
            if (s.peer == peer)
                found = s;
        }
        return found;
    }
    void add(const QString &text) { run(ChatStore::instance().addOutgoing(armorFor(text), peer, text)); }

    // The program started again on the same data.
    void restart()
    {
        ChatStore::resetInstance();
        ArchiveStore::resetInstance();
        run(ArchiveStore::instance().init(alice()));
    }

    // Every stored message stands in the ledger exactly once, nothing else
    // does, and the summary shows the last message.
    void expectInLine(const QStringList &texts)
    {
        EXPECT_EQ(stored(), texts);
        QStringList shas;
        for (const QString &text : texts)
            shas.append(ChatStore::armorSha(armorFor(text)));
        EXPECT_EQ(sorted(ledgerShas()), sorted(shas));
        const std::optional<ChatSummary> s = summary();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->lastText, texts.isEmpty() ? QString() : texts.constLast());
    }

    const QString peer = test_identities::bob().address();
    QByteArray m_ledgerBefore;
};

TEST_F(ChatStoreFaultsTest, EachFailingStepOfAnAddIsAnsweredAsStoredAndMendedByTheNextStart)
{
    const QString listKey = ChatStore::kMessagesPrefix + peer;
    const struct Row {
        const char *step;
        std::function<void()> fail;
        std::function<void()> heal;
        bool stored; // whether "two" is in the keychain, and so the add succeeded
        // Changes counted for the next backup from "two" to "three": none is
        // lost; a start that mends a summary counts the add it finishes.
        int counted;
    } rows[] = {
        {"the list write",
         [&] {
             keychain->beforeWrite = [&](const QString &key) {
                 if (key == listKey)
                     throw platform::PlatformException(QStringLiteral("keychain_error"), QStringLiteral("full"));
             };
         },
         [&] { keychain->beforeWrite = nullptr; }, false, 1},
        {"the ledger append (a full data folder)",
         [&] {
             QFile::remove(ledgerPath());
             QDir().mkpath(ledgerPath()); // a folder in its place: every append fails
         },
         [&] {
             QDir(ledgerPath()).removeRecursively();
             // What the ledger held before the fault.
             vault_test::writeFile(ledgerPath(), m_ledgerBefore);
         },
         true, 2},
        {"the index write",
         [&] {
             keychain->beforeWrite = [&](const QString &key) {
                 if (key == ChatStore::kIndexKey)
                     throw platform::PlatformException(QStringLiteral("keychain_error"), QStringLiteral("full"));
             };
         },
         [&] { keychain->beforeWrite = nullptr; }, true, 3},
        {"the backup counter",
         [&] {
             vault_test::writeFile(dir.filePath(QStringLiteral("blocked")), "a file, not a folder");
             platform::Preferences::setInstance(std::make_shared<platform::Preferences>(
                 dir.filePath(QStringLiteral("blocked/prefs.ini"))));
         },
         [&] { platform::Preferences::setInstance(prefs); }, true, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.step);
        run(ChatStore::instance().clearHistory(peer));
        add(QStringLiteral("one"));
        m_ledgerBefore = vault_test::readFile(ledgerPath());
        const qint64 counted = AppFlags::backupChangeCount();

        row.fail();
        vault_test::LogCapture log;
        if (row.stored) {
            EXPECT_NO_THROW(add(QStringLiteral("two")));
            EXPECT_TRUE(log.text().contains(QStringLiteral("failed"))) << qPrintable(log.text());
        } else {
            EXPECT_THROW(add(QStringLiteral("two")), platform::PlatformException);
        }
        row.heal();
        const QStringList expected =
            row.stored ? QStringList{QStringLiteral("one"), QStringLiteral("two")} : QStringList{QStringLiteral("one")};
        EXPECT_EQ(stored(), expected);

        restart();
        expectInLine(expected);
        // Later adds and starts neither lose nor double anything.
        add(QStringLiteral("three"));
        restart();
        expectInLine(expected + QStringList{QStringLiteral("three")});
        // A count that could not be written is added with the next one.
        EXPECT_EQ(AppFlags::backupChangeCount() - counted, row.counted);
    }
}

TEST_F(ChatStoreFaultsTest, AFailedLedgerAppendIsMendedByTheNextAddWithoutAStart)
{
    add(QStringLiteral("one"));
    const QByteArray before = vault_test::readFile(ledgerPath());
    QFile::remove(ledgerPath());
    QDir().mkpath(ledgerPath());
    add(QStringLiteral("two"));
    QDir(ledgerPath()).removeRecursively();
    vault_test::writeFile(ledgerPath(), before);
    add(QStringLiteral("three"));
    expectInLine({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
}

TEST_F(ChatStoreFaultsTest, AFirstMessageToANewChatIsNeverStoredOutOfSight)
{
    // The list write fails for a chat the index does not know yet: the chat
    // does not appear.
    keychain->beforeWrite = [&](const QString &key) {
        if (key.startsWith(ChatStore::kMessagesPrefix))
            throw platform::PlatformException(QStringLiteral("keychain_error"), QStringLiteral("full"));
    };
    EXPECT_THROW(add(QStringLiteral("one")), platform::PlatformException);
    keychain->beforeWrite = nullptr;
    EXPECT_EQ(summary(), std::nullopt);
    // When it succeeds but the index after it fails, the chat is listed
    // already and the next start completes it.
    int indexWrites = 0;
    keychain->beforeWrite = [&](const QString &key) {
        if (key == ChatStore::kIndexKey && ++indexWrites == 2)
            throw platform::PlatformException(QStringLiteral("keychain_error"), QStringLiteral("full"));
    };
    add(QStringLiteral("one"));
    keychain->beforeWrite = nullptr;
    restart();
    expectInLine({QStringLiteral("one")});
}

// --- killed processes -----------------------------------------------------------------

// The vault as the program uses it, its key fixed so a child process and
// the test open the same items.
std::shared_ptr<platform::Keychain> sharedVault(const QString &folder)
{
    const QString service = QStringLiteral("CorvaneKillTest");
    auto secrets = std::make_shared<platform::MemoryKeychain>();
    testing_support::runSync(secrets->write(service.toLower() + QStringLiteral(".keychain.vault"),
                                            QString::fromLatin1(platform::encodeBase64(QByteArray(32, '\x5a')))));
    return std::make_shared<platform::VaultKeychain>(service, folder, secrets);
}

// Kills the process at one step of the add in progress once armed.
class KillingKeychain final : public platform::Keychain {
public:
    KillingKeychain(std::shared_ptr<platform::Keychain> inner, QString step) : m_inner(std::move(inner)), m_step(step) {}
    bool armed = false;

    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await m_inner->read(key); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        const bool list = key.startsWith(ChatStore::kMessagesPrefix);
        if (armed && !list && m_step == QLatin1String("beforeIndex") && m_listWritten)
            ::raise(SIGKILL); // the ledger line is on disk, the index is not
        co_await m_inner->write(key, value);
        if (armed && list && m_step == QLatin1String("afterList"))
            ::raise(SIGKILL);
        if (armed && !list && m_step == QLatin1String("afterIndex") && m_listWritten)
            ::raise(SIGKILL); // before the backup counter
        m_listWritten = m_listWritten || (armed && list);
    }
    QCoro::Task<void> remove(QString key) override { co_await m_inner->remove(key); }
    QCoro::Task<void> removeAll() override { co_await m_inner->removeAll(); }

private:
    std::shared_ptr<platform::Keychain> m_inner;
    QString m_step;
    bool m_listWritten = false;
};

// The child's half: three adds, then a fourth killed at the given step.
TEST(ChatStoreKillChild, AddsUntilKilled)
{
    const QString base = qEnvironmentVariable("CORVANE_CHAT_KILL_DIR");
    if (base.isEmpty())
        GTEST_SKIP() << "started by ChatStoreFaultsTest.AKillAtEachStepOfAnAddIsMendedByTheNextStart";
    auto killing = std::make_shared<KillingKeychain>(sharedVault(base + QStringLiteral("/keychain")),
                                                     qEnvironmentVariable("CORVANE_CHAT_KILL_STEP"));
    platform::Keychain::setInstance(killing);
    platform::Preferences::setInstance(std::make_shared<platform::Preferences>(base + QStringLiteral("/prefs.ini")));
    platform::StandardDirs::setApplicationSupport(base + QStringLiteral("/support"));
    AppFlags::setArchiveMigrated();
    run(ArchiveStore::instance().init(alice()));
    const QString peer = test_identities::bob().address();
    for (const char *text : {"one", "two", "three", "four"}) {
        killing->armed = QLatin1String(text) == QLatin1String("four");
        run(ChatStore::instance().addOutgoing(armorFor(QLatin1String(text)), peer, QLatin1String(text)));
    }
}

TEST_F(ChatStoreFaultsTest, AKillAtEachStepOfAnAddIsMendedByTheNextStart)
{
    for (const char *step : {"afterList", "beforeIndex", "afterIndex"}) {
        SCOPED_TRACE(step);
        const QString base = dir.filePath(QStringLiteral("killed-") + QLatin1String(step));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_CHAT_KILL_DIR"), base);
        env.insert(QStringLiteral("CORVANE_CHAT_KILL_STEP"), QLatin1String(step));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChatStoreKillChild.AddsUntilKilled")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().constData();

        platform::Keychain::setInstance(sharedVault(base + QStringLiteral("/keychain")));
        platform::StandardDirs::setApplicationSupport(base + QStringLiteral("/support"));
        const QString ledger = base + QStringLiteral("/support/archive/") + peer.toLower() + QStringLiteral("/messages.ndjson");
        auto ledgerCount = [&] { return vault_test::readFile(ledger).count('\n'); };
        EXPECT_EQ(ledgerCount(), QString::fromLatin1(step) == QLatin1String("afterList") ? 3 : 4);
        restart();
        const QStringList all{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")};
        EXPECT_EQ(stored(), all);
        EXPECT_EQ(ledgerCount(), 4);
        EXPECT_EQ(summary().value_or(ChatSummary{}).lastText, QStringLiteral("four"));
        restart();
        EXPECT_EQ(ledgerCount(), 4);
    }
}

} // namespace
