#pragma once

// What the chat's file benches share: scratch stores with the archive of
// the own identity, a second identity, files of random bytes, the
// offscreen window whose page the sheets open over, each benchmark's peak
// memory and longest interface-thread gap, and the run of every benchmark
// at 256 MiB and 1 GiB with those figures printed after the ratios.

#include "bench_process.h"
#include "bench_ratios.h"
#include "store_bench_support.h"

#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "platform/core/private_files.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

namespace chat_file_bench {

inline constexpr qint64 kSizesMiB[] = {256, 1024};

struct Fixture {
    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    QTemporaryDir dir;
    QTemporaryDir stores;
    corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    corvane::IdentityKeys other = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    // Peak resident memory in KiB by benchmark and size.
    std::map<std::pair<std::string, qint64>, qint64> peaks;
    // The longest gap between the interface thread's ticks, by benchmark.
    std::map<std::string, qint64> gaps;

    // `name` names the private scratch folder.
    explicit Fixture(const QString &name)
        : dir(platform::privateTempRoot() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"))
    {
        store_bench::useScratchStores(stores, false);
        corvane::AppFlags::setArchiveMigrated();
        bench_process::runToEnd(corvane::ArchiveStore::instance().init(own));
        // The window the sheets open over, as the chat's page in the program.
        platform::ui::Navigator::setAnimationsEnabled(false);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        auto *root = new platform::ui::Navigator;
        layout->addWidget(root);
        page = new QWidget;
        root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
        window->resize(800, 600);
        window->show();
    }
    ~Fixture()
    {
        window.reset();
        store_bench::resetStores();
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    static void writeRandomFile(const QString &path, qint64 mib)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create the benchmark file");
        for (qint64 i = 0; i < mib; ++i)
            file.write(corvane::randomBytes(1 << 20));
    }

    void notePeak(const benchmark::State &state, const char *name)
    {
        qint64 &peak = peaks[{name, state.range(0)}];
        peak = std::max(peak, bench_process::peakKiB());
    }
};

// A benchmark's name in the reporter for one size.
inline std::string nameOf(const char *bench, qint64 mib)
{
    return std::string(bench) + "/" + std::to_string(mib) + "/iterations:3/manual_time";
}

using Bench = void (*)(benchmark::State &);

// The interface thread's longest gap between 16 ms ticks over `ms` in which
// it does nothing at all: what the machine's load alone costs it.
inline qint64 idleGap(qint64 ms)
{
    qint64 longest = 0;
    {
        bench_process::Pulse pulse(longest);
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return longest;
}

// Runs every benchmark at each size, three timed rounds each, then prints
// `ratios` and, for the `figures` named, the peaks and the gaps.
inline void runAndReport(Fixture &fixture, std::initializer_list<std::pair<const char *, Bench>> benches,
                         const std::function<void(const bench_ratios::Reporter &)> &ratios,
                         std::initializer_list<const char *> figures)
{
    for (const auto &[name, fn] : benches) {
        auto *bench = benchmark::RegisterBenchmark(name, fn);
        for (qint64 mib : kSizesMiB)
            bench->Arg(mib);
        bench->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    // The setup's files reach the disk first: their write-back would
    // otherwise land on whichever benchmark runs first.
    ::sync();
    const qint64 idleBefore = idleGap(3000);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const qint64 idleAfter = idleGap(3000);

    std::printf("\ntime ratios, above 1 means the chat path is faster:\n");
    ratios(reporter);
    std::printf("peak resident memory:\n");
    for (qint64 mib : kSizesMiB) {
        for (const char *name : figures)
            std::printf("  %4lld MiB %-12s %lld MiB\n", mib, name, fixture.peaks[{name, mib}] / 1024);
    }
    std::printf("longest gap between 16 ms ticks of the interface thread (the chat paths; the others, and the\n"
                "idle thread before and after the benchmarks, for the same machine load):\n");
    for (const char *name : figures)
        std::printf("  %-12s %lld ms\n", name, fixture.gaps[name]);
    std::printf("  %-12s %lld ms, %lld ms (3 s each)\n", "idle", idleBefore, idleAfter);
}

} // namespace chat_file_bench
