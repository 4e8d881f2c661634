// What taking in a large .cvf costs against copying the file. The intake
// hashes the container, copies it into the archive beside the live name,
// syncs and renames it, and stores the file message; the reference is a
// plain file copy of the same container in the same run, once without and
// once with a sync to disk. All of the file work runs in a worker, so the
// window goes on meanwhile: the figure is how long the file takes to appear
// in the chat.
//   build/bin/intake_bench                       (1 GiB)
//   CORVANE_BENCH_INTAKE_MIB=64 build/bin/intake_bench
#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/cvf_intake.h"
#include "app/services/secure_store.h"
#include "platform/core/durable_files.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"

#include "bench_ratios.h"
#include "store_bench_support.h"
#include "../tests/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace {

using corvane::ArchiveStore;
using corvane::ChatStore;

template <typename T>
T finish(QCoro::Task<T> task)
{
    return testing_support::runSync(std::move(task), 3'600'000);
}

qint64 fileMiB()
{
    bool ok = false;
    const qint64 mib = qEnvironmentVariableIntValue("CORVANE_BENCH_INTAKE_MIB", &ok);
    return ok && mib > 0 ? mib : 1024;
}

struct Fixture {
    QTemporaryDir dir;
    const corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    const corvane::IdentityKeys sender = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    QString container;
    corvane::CvfInfo info;

    Fixture()
    {
        platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        platform::StandardDirs::setApplicationSupport(dir.filePath(QStringLiteral("support")));
        corvane::AppFlags::setArchiveMigrated();
        finish(ArchiveStore::instance().init(own));

        // A real container: a file of random bytes sealed to the user.
        const QString plain = dir.filePath(QStringLiteral("video.bin"));
        {
            QFile file(plain);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write the input");
            const QByteArray block = corvane::randomBytes(1 << 20);
            for (qint64 i = 0; i < fileMiB(); ++i)
                file.write(block);
        }
        container = dir.filePath(QStringLiteral("video.bin.cvf"));
        finish(corvane::encryptCvf(plain, std::nullopt, container, {own.address()}, sender));
        QFile::remove(plain);
        info = finish(corvane::readCvfInfo(container, own));
    }
    ~Fixture()
    {
        store_bench::resetStores();
    }
};

Fixture *fixture = nullptr;

void BM_Intake(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const corvane::ChatIntakeResult result =
            finish(corvane::intakeIncomingCvf(fixture->info, fixture->own.address(), fixture->container));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!result.isNew) {
            state.SkipWithError("taken as a repeat");
            return;
        }
        // Untimed: the next round must be new again.
        finish(ChatStore::instance().deleteChat(result.peer));
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

void plainCopy(benchmark::State &state, bool synced)
{
    const std::string target = fixture->dir.filePath(QStringLiteral("plain-copy.cvf")).toStdString();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::filesystem::copy_file(fixture->container.toStdString(), target,
                                   std::filesystem::copy_options::overwrite_existing);
        if (synced) {
            const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            ::fdatasync(fd);
            ::close(fd);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        std::filesystem::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

void BM_PlainCopy(benchmark::State &state) { plainCopy(state, false); }
void BM_PlainCopySynced(benchmark::State &state) { plainCopy(state, true); }

// The hash alone, to show its share.
void BM_Hash(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(finish(ArchiveStore::fileSha(fixture->container)));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture data;
    fixture = &data;

    // Three runs each, wall time, the same container throughout.
    using Bench = void (*)(benchmark::State &);
    const std::pair<const char *, Bench> benches[] = {{"BM_PlainCopy", BM_PlainCopy},
                                                      {"BM_PlainCopySynced", BM_PlainCopySynced},
                                                      {"BM_Hash", BM_Hash},
                                                      {"BM_Intake", BM_Intake}};
    for (const auto &[name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\ncontainer: %lld MiB\n", fileMiB());
    std::printf("time ratios, above 1 means the intake is faster:\n");
    reporter.printRatio("intake (hash, copy, sync, store) vs plain copy", "BM_Intake/iterations:3/manual_time",
                        "BM_PlainCopy/iterations:3/manual_time");
    reporter.printRatio("intake vs plain copy synced to disk", "BM_Intake/iterations:3/manual_time",
                        "BM_PlainCopySynced/iterations:3/manual_time");
    reporter.printRatio("intake vs its hash alone", "BM_Intake/iterations:3/manual_time",
                        "BM_Hash/iterations:3/manual_time");
    return 0;
}
