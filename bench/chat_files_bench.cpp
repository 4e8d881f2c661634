// Sealing a file for a chat as the drop and attach actions do it
// (encryptFileFor with the question turned off, the progress sheet on an
// offscreen window, the stores on the in-memory keychain) against, in the
// same run, the container code alone as cvf_bench runs it and the
// container code followed by the digest of the container that the chat
// stores. Targets: the chat path at least 0.9x of seal + digest; its peak
// resident memory within a few MiB of the container code's, at 256 MiB and
// at 1 GiB; the interface thread never more than 50 ms between two of its
// 16 ms timer ticks while the chat path runs.
//   build/bin/chat_files_bench            (TMPDIR=/dev/shm to take the disk out)
#include "bench_process.h"
#include "bench_ratios.h"
#include "store_bench_support.h"

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/ui/chat/chat_files.h"
#include "platform/core/private_files.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using bench_process::peakKiB;
using bench_process::resetPeak;
using bench_process::runToEnd;
using corvane::ArchiveStore;
using corvane::ChatStore;

const qint64 kSizesMiB[] = {256, 1024};

struct Fixture {
    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    QTemporaryDir dir{platform::privateTempRoot() + QStringLiteral("/chat-files-bench-XXXXXX")};
    QTemporaryDir stores;
    corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    corvane::IdentityKeys peer = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    std::map<qint64, QString> plain; // by size in MiB
    QString sealed = dir.filePath(QStringLiteral("plain.cvf"));
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    // Peak resident memory in KiB by benchmark and size.
    std::map<std::pair<std::string, qint64>, qint64> peaks;
    // The longest gap between the interface thread's ticks, by benchmark.
    std::map<std::string, qint64> gaps;

    Fixture()
    {
        store_bench::useScratchStores(stores, false);
        corvane::AppFlags::setArchiveMigrated();
        corvane::AppFlags::setSkipEncryptFileConfirm();
        runToEnd(ArchiveStore::instance().init(own));
        for (qint64 mib : kSizesMiB) {
            const QString path = dir.filePath(QStringLiteral("plain-%1.bin").arg(mib));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create the benchmark file");
            for (qint64 i = 0; i < mib; ++i)
                file.write(corvane::randomBytes(1 << 20));
            plain[mib] = path;
        }
        // The window the sheet opens over, as the chat's page in the program.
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
};

Fixture *fixture = nullptr;

// The interface thread's pulse under a benchmark's name.
class Pulse : public bench_process::Pulse {
public:
    explicit Pulse(const char *name) : bench_process::Pulse(fixture->gaps[name]) {}
};

void notePeak(const benchmark::State &state, const char *name)
{
    qint64 &peak = fixture->peaks[{name, state.range(0)}];
    peak = std::max(peak, peakKiB());
}

// The container code as cvf_bench runs it, and with the digest the chat
// stores of the container after it.
void containerCode(benchmark::State &state, bool digest)
{
    const QString input = fixture->plain[state.range(0)];
    for (auto _ : state) {
        QFile::remove(fixture->sealed);
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        Pulse pulse(digest ? "seal+digest" : "seal");
        runToEnd(corvane::encryptCvf(input, std::nullopt, fixture->sealed, {fixture->peer.address()}, fixture->own));
        if (digest)
            benchmark::DoNotOptimize(runToEnd(ArchiveStore::fileSha(fixture->sealed)));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        notePeak(state, digest ? "seal+digest" : "seal");
    }
    QFile::remove(fixture->sealed);
    state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_CvfSeal(benchmark::State &state) { containerCode(state, false); }
void BM_CvfSealThenDigest(benchmark::State &state) { containerCode(state, true); }

void BM_ChatEncryptFile(benchmark::State &state)
{
    const QString input = fixture->plain[state.range(0)];
    const QString peer = fixture->peer.address();
    for (auto _ : state) {
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        {
            Pulse pulse("chat");
            runToEnd(corvane::encryptFileFor(fixture->page, fixture->own, peer, QStringLiteral("Bob"), input));
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        notePeak(state, "chat");
        // Untimed: the container goes again, so the disk holds one at a time.
        const QList<corvane::ChatMessage> messages = runToEnd(ChatStore::instance().messages(peer));
        for (const corvane::ChatMessage &message : messages) {
            if (message.cvfName)
                QFile::remove(runToEnd(ArchiveStore::instance().resolveCvf(peer, *message.cvfName)));
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

std::string nameOf(const char *bench, qint64 mib)
{
    return std::string(bench) + "/" + std::to_string(mib) + "/iterations:3/manual_time";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture data;
    fixture = &data;

    using Bench = void (*)(benchmark::State &);
    const std::pair<const char *, Bench> benches[] = {{"BM_CvfSeal", BM_CvfSeal},
                                                      {"BM_CvfSealThenDigest", BM_CvfSealThenDigest},
                                                      {"BM_ChatEncryptFile", BM_ChatEncryptFile}};
    for (const auto &[name, fn] : benches) {
        auto *bench = benchmark::RegisterBenchmark(name, fn);
        for (qint64 mib : kSizesMiB)
            bench->Arg(mib);
        bench->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\ntime ratios, above 1 means the chat path is faster:\n");
    for (qint64 mib : kSizesMiB) {
        const std::string label = std::to_string(mib) + " MiB: ";
        reporter.printRatio((label + "chat path vs seal + digest").c_str(), nameOf("BM_ChatEncryptFile", mib),
                            nameOf("BM_CvfSealThenDigest", mib));
        reporter.printRatio((label + "chat path vs seal alone").c_str(), nameOf("BM_ChatEncryptFile", mib),
                            nameOf("BM_CvfSeal", mib));
    }
    std::printf("peak resident memory:\n");
    for (qint64 mib : kSizesMiB) {
        for (const char *name : {"seal", "seal+digest", "chat"})
            std::printf("  %4lld MiB %-12s %lld MiB\n", mib, name, data.peaks[{name, mib}] / 1024);
    }
    std::printf("longest gap between 16 ms ticks of the interface thread (the chat path; the others for the\n"
                "same machine load):\n");
    for (const char *name : {"seal", "seal+digest", "chat"})
        std::printf("  %-12s %lld ms\n", name, data.gaps[name]);
    return 0;
}
