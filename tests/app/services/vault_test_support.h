#pragma once

#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"
#include "platform/storage/vault_keychain.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/app_flags.h"
#include "app/services/local_api_service.h"
#include "app/services/pin_guard.h"
#include "app/services/secure_store.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFuture>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotimer.h>

#include <functional>
#include <memory>

namespace vault_test {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file, making its folder first.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Collects the debug log while it lives.
class LogCapture {
public:
    LogCapture() { previous() = qInstallMessageHandler(&LogCapture::take); text().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    static QString &text()
    {
        static QString log;
        return log;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void take(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        text() += message + QLatin1Char('\n');
    }
};

// The in-memory keychain with counters, an optional turn of the event loop
// before every call (so overlapping store operations really interleave, as
// they do against the Secret Service), and failures scripted per call.
class ScriptedKeychain final : public platform::Keychain {
public:
    platform::MemoryKeychain backend;
    bool yieldEachCall = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;
    QMap<QString, int> writesByKey;
    // Called before each write with its key; may throw to make it fail.
    std::function<void(const QString &key)> beforeWrite;
    // Called before removeAll; may throw to make it fail.
    std::function<void()> beforeRemoveAll;

    // When set, the next read fetches its value and then waits for this
    // future before it answers.
    std::optional<QFuture<void>> readGate;

    // Calls begun and not yet answered.
    int pending = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const Pending counted(pending);
        co_await pause();
        ++reads;
        std::optional<QString> value = co_await backend.read(key);
        if (readGate) {
            QFuture<void> gate = *readGate;
            readGate.reset();
            co_await gate;
        }
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        const Pending counted(pending);
        co_await pause();
        if (beforeWrite)
            beforeWrite(key);
        ++writes;
        ++writesByKey[key];
        co_await backend.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        const Pending counted(pending);
        co_await pause();
        ++removes;
        co_await backend.remove(key);
    }
    QCoro::Task<void> removeAll() override
    {
        const Pending counted(pending);
        co_await pause();
        if (beforeRemoveAll)
            beforeRemoveAll();
        co_await backend.removeAll();
    }

    const QMap<QString, QString> &items() const { return backend.items(); }
    void put(const QString &key, const QString &value) { testing_support::runSync(backend.write(key, value)); }

private:
    struct Pending {
        explicit Pending(int &count) : count(count) { ++count; }
        ~Pending() { --count; }
        int &count;
    };

    QCoro::Task<void> pause()
    {
        if (!yieldEachCall)
            co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
};

// Every vault test runs against its own keychain, preference file, data
// folder and clock, and leaves the process's instances as it found them.
class VaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keychain = std::make_shared<ScriptedKeychain>();
        // The stores, the local API and the lock run once more in CI with a
        // keychain that answers on a later turn, as the Secret Service does.
        if (qEnvironmentVariable("CORVANE_TEST_KEYCHAIN") == QLatin1String("later"))
            keychain->backend.setAnswer(platform::MemoryKeychain::Answer::laterTurn);
        platform::Keychain::setInstance(keychain);
        prefs = std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        platform::Preferences::setInstance(prefs);
        platform::StandardDirs::setGenericData(dir.filePath(QStringLiteral("data")));
        platform::StandardDirs::setApplicationSupport(dir.filePath(QStringLiteral("support")));
        platform::Clock::setInstance(&clock);
        qunsetenv("CV_IPC_SOCKET");
        corvane::SecureStore::resetInstance();
        corvane::ChatStore::resetInstance();
        corvane::ChatStore::setArchive(nullptr);
        corvane::ArchiveStore::resetInstance();
        corvane::LocalApiService::resetInstance();
        corvane::AppFlags::resetState();
        corvane::setApiUnlocked(false);
        corvane::setPinWipeAction({});
        corvane::setLastAttemptWarning({});
    }

    void TearDown() override
    {
        // A keychain that answers on a later turn may still owe answers to
        // pages the test has closed (a card's avatar): let them arrive
        // before the keychain goes.
        for (int turn = 0; keychain && keychain->pending > 0 && turn < 200; ++turn)
            testing_support::pumpEvents(10);
        corvane::setPinWipeAction({});
        corvane::setLastAttemptWarning({});
        corvane::setApiUnlocked(false);
        corvane::LocalApiService::resetInstance();
        corvane::ArchiveStore::resetInstance();
        corvane::ChatStore::setArchive(nullptr);
        corvane::ChatStore::resetInstance();
        corvane::SecureStore::resetInstance();
        platform::Clock::setInstance(nullptr);
        platform::StandardDirs::setApplicationSupport({});
        platform::StandardDirs::setGenericData({});
        platform::Preferences::setInstance(nullptr);
        platform::Keychain::setInstance(nullptr);
        qunsetenv("CV_IPC_SOCKET");
    }

    corvane::SecureStore &store() { return corvane::SecureStore::instance(); }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedKeychain> keychain;
    std::shared_ptr<platform::Preferences> prefs;
    platform::FakeClock clock{1'765'000'000'000};
};

template <typename T>
T run(QCoro::Task<T> task)
{
    return testing_support::runSync(std::move(task));
}

// The desktop's real Secret Service, in an account of its own so a
// developer's keyring is never touched. scripts/test runs the tests inside a
// private D-Bus session with a throw-away unlocked keyring; without a session
// bus there is nothing to talk to, so these skip.
class KeyringTest : public VaultTest {
protected:
    static bool hasSessionBus() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

    void SetUp() override
    {
        VaultTest::SetUp();
        if (!hasSessionBus())
            GTEST_SKIP() << "no D-Bus session: run through scripts/test";
        // The program's own path: the vault, its key in the Secret Service.
        const QString service = QStringLiteral("CorvaneTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        platform::Keychain::setInstance(std::make_shared<platform::VaultKeychain>(
            service, dir.filePath(QStringLiteral("keychain")), std::make_shared<platform::SecretServiceKeychain>(service)));
    }
    void TearDown() override
    {
        if (hasSessionBus()) {
            try {
                run(platform::Keychain::instance().removeAll());
            } catch (...) {
            }
        }
        VaultTest::TearDown();
    }
};

} // namespace vault_test
