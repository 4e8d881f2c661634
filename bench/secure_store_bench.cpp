// The keychain store rewrites a whole item on every list change. These put a
// number on that: upsertContact against 10, 100 and 1,000 stored contacts and
// addIpcClient against a growing list, on the in-memory keychain, next to the
// fixed costs every change pays (the backup counter's preference write) and
// the parse of the contact list alone.
//   build/bin/secure_store_bench
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"

#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using corvane::Contact;
using corvane::SecureStore;

// The in-memory keychain answers at once, so every task here has finished
// when it returns; the event loop is turned only as a safeguard.
template <typename T>
void finish(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents();
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();

    Fixture()
    {
        platform::Keychain::setInstance(keychain);
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        SecureStore::resetInstance();
    }
    ~Fixture()
    {
        SecureStore::resetInstance();
        platform::Preferences::setInstance(nullptr);
        platform::Keychain::setInstance(nullptr);
    }

    void fillContacts(int n)
    {
        QList<Contact> contacts;
        for (int i = 0; i < n; ++i)
            contacts.append(Contact{QStringLiteral("Contact %1").arg(i, 5, 10, QLatin1Char('0')),
                                    QStringLiteral("cv1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq%1").arg(i, 5, 10,
                                                                                                     QLatin1Char('0'))});
        finish(SecureStore::instance().saveContacts(contacts));
    }
};

void BM_UpsertContact(benchmark::State &state)
{
    Fixture fixture;
    const int n = int(state.range(0));
    fixture.fillContacts(n);
    int i = 0;
    for (auto _ : state) {
        // Renames an existing contact: the list keeps its size.
        const int index = i++ % n;
        finish(SecureStore::instance().upsertContact(
            Contact{QStringLiteral("Renamed %1").arg(i),
                    QStringLiteral("cv1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq%1").arg(index, 5, 10, QLatin1Char('0'))}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpsertContact)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LoadContacts(benchmark::State &state)
{
    Fixture fixture;
    fixture.fillContacts(int(state.range(0)));
    for (auto _ : state)
        finish(SecureStore::instance().loadContacts());
}
BENCHMARK(BM_LoadContacts)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What every contact change pays whatever the list size.
void BM_BackupChangeCount(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state)
        corvane::AppFlags::bumpBackupChange();
}
BENCHMARK(BM_BackupChangeCount)->Unit(benchmark::kMicrosecond);

void BM_AddIpcClient(benchmark::State &state)
{
    Fixture fixture;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i)
        finish(SecureStore::instance().addIpcClient(QStringLiteral("app.%1").arg(i), QStringLiteral("App")));
    int i = 0;
    for (auto _ : state) {
        // Pairs an application again: the list keeps its size.
        finish(SecureStore::instance().addIpcClient(QStringLiteral("app.%1").arg(i++ % n), QStringLiteral("App")));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddIpcClient)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
