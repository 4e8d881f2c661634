// What sending costs in a long chat. The chat store keeps a chat's whole
// message list in one keychain item, so an append must not parse and
// re-encode a list it did not change: addOutgoing of one more message to a
// chat of 10,000 (about 6.5 MB of JSON) should stay within 20 ms. Shown
// beside it: the archive's share (one line appended and synced to disk), the
// same append when the store has not seen the list (a whole parse), loading
// the chat, and the ratios to a chat of 100. The program's vault keychain
// runs the same sends and loads beside the in-memory keychain: its figures
// are meant to stay within 3x (a send) and 2x (a load) of the in-memory ones.
//   build/bin/chat_store_bench
//   dbus-run-session scripts/with-test-keyring build/bin/chat_store_bench   (adds the Secret Service)
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "platform/core/codecs.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"

#include "bench_ratios.h"
#include "store_bench_support.h"
#include "../tests/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using corvane::ArchiveStore;
using store_bench::armorOf;
using corvane::ChatMessage;
using corvane::ChatStore;
using store_bench::Backend;

// The Secret Service takes its time with a list of 10,000.
template <typename T>
T finish(QCoro::Task<T> task)
{
    return testing_support::runSync(std::move(task), 600000);
}

bool secretServiceAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<platform::Keychain> keychain;
    const QString peer = corvane::identityKeysFromSeed(QByteArray(64, 'b')).address();

    explicit Fixture(Backend backend)
    {
        keychain = store_bench::useScratchStores(dir, backend);
        ArchiveStore::resetInstance();
        corvane::AppFlags::setArchiveMigrated();
        finish(ArchiveStore::instance().init(corvane::identityKeysFromSeed(QByteArray(64, 'a'))));
    }
    ~Fixture()
    {
        try {
            finish(platform::Keychain::instance().removeAll());
        } catch (...) {
        }
        store_bench::resetStores();
    }

    ChatMessage ordinary(int i) const
    {
        ChatMessage m;
        m.id = QStringLiteral("17180000%1-%2").arg(i, 5, 10, QLatin1Char('0')).arg(1000000 + i);
        m.text = QStringLiteral("An ordinary message of a few words, number %1.").arg(i);
        m.outgoing = i % 2 == 0;
        m.at = QDateTime::fromMSecsSinceEpoch(1718000000000 + i * 60000);
        m.armored = armorOf(i);
        m.armorSha = ChatStore::armorSha(m.armored);
        return m;
    }

    // A chat of n messages, stored as one item, as the store would keep it.
    void fill(int n)
    {
        platform::Json list = platform::Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back(ordinary(i).toJson());
        finish(keychain->write(ChatStore::kMessagesPrefix + peer, QString::fromUtf8(platform::jsonBytes(list))));
    }
};

int g_next = 0;

void addOutgoing(benchmark::State &state, Backend backend)
{
    Fixture fixture(backend);
    fixture.fill(int(state.range(0)));
    // The chat screen has the chat open: the store has read the list.
    finish(ChatStore::instance().messages(fixture.peer));
    for (auto _ : state) {
        const int i = ++g_next;
        finish(ChatStore::instance().addOutgoing(armorOf(i), fixture.peer, QStringLiteral("Sent %1").arg(i)));
    }
}

// What the store pays when it has not seen the list: a whole parse and
// re-encode (the first send after start, or after another writer).
void addOutgoingUnseen(benchmark::State &state)
{
    Fixture fixture(Backend::memory);
    fixture.fill(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ChatStore::resetInstance();
        const int i = ++g_next;
        const QString armor = armorOf(i);
        state.ResumeTiming();
        finish(ChatStore::instance().addOutgoing(armor, fixture.peer, QStringLiteral("Sent %1").arg(i)));
    }
}

void archiveAppend(benchmark::State &state)
{
    Fixture fixture(Backend::memory);
    for (auto _ : state) {
        state.PauseTiming();
        const ChatMessage m = fixture.ordinary(++g_next);
        state.ResumeTiming();
        finish(ArchiveStore::instance().appendMessage(fixture.peer, m));
    }
}

// The other fixed cost of every stored change: the backup counter's
// preference write, which reaches the disk before it returns.
void backupChange(benchmark::State &state)
{
    Fixture fixture(Backend::memory);
    for (auto _ : state)
        corvane::AppFlags::bumpBackupChange();
}

void loadMessages(benchmark::State &state, Backend backend)
{
    Fixture fixture(backend);
    fixture.fill(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(finish(ChatStore::instance().messages(fixture.peer)));
}

void BM_AddOutgoing(benchmark::State &state) { addOutgoing(state, Backend::memory); }
void BM_AddOutgoingVault(benchmark::State &state) { addOutgoing(state, Backend::vault); }
void BM_AddOutgoingUnseen(benchmark::State &state) { addOutgoingUnseen(state); }
void BM_ArchiveAppend(benchmark::State &state) { archiveAppend(state); }
void BM_BackupChange(benchmark::State &state) { backupChange(state); }
void BM_Messages(benchmark::State &state) { loadMessages(state, Backend::memory); }
void BM_MessagesVault(benchmark::State &state) { loadMessages(state, Backend::vault); }
void BM_AddOutgoingSecretService(benchmark::State &state) { addOutgoing(state, Backend::secretService); }
void BM_MessagesSecretService(benchmark::State &state) { loadMessages(state, Backend::secretService); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_AddOutgoing", BM_AddOutgoing)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ArchiveAppend", BM_ArchiveAppend)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BackupChange", BM_BackupChange)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AddOutgoingUnseen", BM_AddOutgoingUnseen)
        ->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Messages", BM_Messages)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AddOutgoingVault", BM_AddOutgoingVault)
        ->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MessagesVault", BM_MessagesVault)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
    if (secretServiceAvailable()) {
        benchmark::RegisterBenchmark("BM_AddOutgoingSecretService", BM_AddOutgoingSecretService)
            ->Arg(100)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_MessagesSecretService", BM_MessagesSecretService)
            ->Arg(100)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
    }
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ms = [&](const char *name) { return reporter.timeOf(name) * 1000; };
    std::printf("\n");
    std::printf("%-58s  %.2f ms (target 20 ms)\n", "addOutgoing, 10,001st message, in memory",
                ms("BM_AddOutgoing/10000"));
    const double total = std::max(ms("BM_AddOutgoing/10000"), 1e-9);
    std::printf("%-58s  %.2f ms (%.0f%%)\n", "  of which the archive's append and fsync", ms("BM_ArchiveAppend"),
                100 * ms("BM_ArchiveAppend") / total);
    std::printf("%-58s  %.2f ms (%.0f%%)\n", "  of which the backup counter's preference write",
                ms("BM_BackupChange"), 100 * ms("BM_BackupChange") / total);
    std::printf("%-58s  %.2f ms\n", "  the rest: keychain items, splice, index, queue",
                total - ms("BM_ArchiveAppend") - ms("BM_BackupChange"));
    reporter.printRatio("addOutgoing: chat of 10,000 vs 100 (time ratio, >1 slower)", "BM_AddOutgoing/100",
                        "BM_AddOutgoing/10000");
    reporter.printRatio("addOutgoing of 10,000: unseen list vs spliced", "BM_AddOutgoing/10000",
                        "BM_AddOutgoingUnseen/10000");
    reporter.printRatio("messages: chat of 10,000 vs 100", "BM_Messages/100", "BM_Messages/10000");
    std::printf("%-58s  %.2f ms\n", "addOutgoing, 10,001st message, vault", ms("BM_AddOutgoingVault/10000"));
    std::printf("%-58s  %.2f ms\n", "messages of 10,000, in memory", ms("BM_Messages/10000"));
    std::printf("%-58s  %.2f ms\n", "messages of 10,000, vault", ms("BM_MessagesVault/10000"));
    reporter.printRatio("addOutgoing of 10,000: vault vs in memory (target < 3x)", "BM_AddOutgoing/10000",
                        "BM_AddOutgoingVault/10000");
    reporter.printRatio("messages of 10,000: vault vs in memory (target < 2x)", "BM_Messages/10000",
                        "BM_MessagesVault/10000");
    if (secretServiceAvailable()) {
        std::printf("%-58s  %.2f ms\n", "addOutgoing, 10,001st message, Secret Service",
                    ms("BM_AddOutgoingSecretService/10000/iterations:20"));
        std::printf("%-58s  %.2f ms\n", "messages of 10,000, Secret Service",
                    ms("BM_MessagesSecretService/10000/iterations:5"));
        reporter.printRatio("addOutgoing of 10,000: Secret Service vs in memory", "BM_AddOutgoing/10000",
                            "BM_AddOutgoingSecretService/10000/iterations:20");
        reporter.printRatio("messages of 10,000: Secret Service vs in memory", "BM_Messages/10000",
                            "BM_MessagesSecretService/10000/iterations:5");
        reporter.printRatio("Secret Service addOutgoing: 10,000 vs 100", "BM_AddOutgoingSecretService/100/iterations:20",
                            "BM_AddOutgoingSecretService/10000/iterations:20");
        reporter.printRatio("Secret Service messages: 10,000 vs 100", "BM_MessagesSecretService/100/iterations:5",
                            "BM_MessagesSecretService/10000/iterations:5");
    }
    return 0;
}
