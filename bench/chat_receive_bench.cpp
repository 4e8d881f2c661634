// Receiving a file as the chat does it, against the work underneath in the
// same run:
//   - saving a received file (deliverDecrypted in save mode: the save location
//     stubbed, the progress sheet on an offscreen window) against
//     decryptCvf alone;
//   - taking in a dropped container (importCvf, its sheet closed as soon as
//     it shows) against the intake alone as intake_bench runs it.
// Targets: each chat path at least 0.9x of its reference; peak resident
// memory flat from 256 MiB to 1 GiB; the interface thread never more than
// 50 ms between two of its 16 ms timer ticks while a chat path runs.
//   build/bin/chat_receive_bench            (TMPDIR=/dev/shm to take the disk out)
#include "bench_process.h"
#include "bench_ratios.h"
#include "store_bench_support.h"

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "app/facetkit/sheets.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/cvf_intake.h"
#include "app/ui/chat/chat_files.h"
#include "app/ui/file_dialogs.h"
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
using corvane::ChatStore;

const qint64 kSizesMiB[] = {256, 1024};

struct Fixture {
    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    QTemporaryDir dir{platform::privateTempRoot() + QStringLiteral("/chat-receive-bench-XXXXXX")};
    QTemporaryDir stores;
    corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    corvane::IdentityKeys sender = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    std::map<qint64, QString> containers; // by size in MiB, sealed by `sender` for `own`
    std::map<qint64, corvane::CvfInfo> infos;
    QString output = dir.filePath(QStringLiteral("saved.bin"));
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
    std::map<std::pair<std::string, qint64>, qint64> peaks; // KiB, by benchmark and size
    std::map<std::string, qint64> gaps;                     // ms, by benchmark

    Fixture()
    {
        store_bench::useScratchStores(stores, false);
        corvane::AppFlags::setArchiveMigrated();
        runToEnd(corvane::ArchiveStore::instance().init(own));
        const QString plain = dir.filePath(QStringLiteral("plain.bin"));
        for (qint64 mib : kSizesMiB) {
            {
                QFile file(plain);
                if (!file.open(QIODevice::WriteOnly))
                    qFatal("cannot create the benchmark file");
                for (qint64 i = 0; i < mib; ++i)
                    file.write(corvane::randomBytes(1 << 20));
            }
            const QString container = dir.filePath(QStringLiteral("in-%1.cvf").arg(mib));
            runToEnd(corvane::encryptCvf(plain, std::nullopt, container, {own.address()}, sender));
            QFile::remove(plain);
            containers[mib] = container;
            infos[mib] = runToEnd(corvane::readCvfInfo(container, own));
        }
        platform::ui::Navigator::setAnimationsEnabled(false);
        // The save panel answered at once: its own time is not the chat's.
        corvane::setSaveLocationStub([this](const QString &) { return std::optional<QString>(output); });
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
        corvane::setSaveLocationStub({});
        window.reset();
        store_bench::resetStores();
    }
};

Fixture *fixture = nullptr;

// Closes the intake sheet of the chat path as soon as it shows.
class SheetCloser {
public:
    SheetCloser()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *rows = fixture->window->findChild<QWidget *>(QStringLiteral("intakeRows")))
                facetkit::closeSheet(rows);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

void notePeak(const benchmark::State &state, const char *name)
{
    qint64 &peak = fixture->peaks[{name, state.range(0)}];
    peak = std::max(peak, peakKiB());
}

template <typename Run>
void measure(benchmark::State &state, const char *name, Run run)
{
    for (auto _ : state) {
        QFile::remove(fixture->output);
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        {
            bench_process::Pulse pulse(fixture->gaps[name]);
            run();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        notePeak(state, name);
        // Untimed: the next round must be new again, and the disk holds one
        // copy at a time.
        QFile::remove(fixture->output);
        runToEnd(ChatStore::instance().deleteChat(fixture->sender.address()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_CvfOpen(benchmark::State &state)
{
    const QString container = fixture->containers[state.range(0)];
    measure(state, "open", [&] { runToEnd(corvane::decryptCvf(container, fixture->output, fixture->own)); });
}

void BM_ChatSaveDecrypted(benchmark::State &state)
{
    const QString container = fixture->containers[state.range(0)];
    measure(state, "chat save", [&] {
        runToEnd(corvane::deliverDecrypted(fixture->page, std::nullopt, fixture->own, container));
        if (!QFile::exists(fixture->output))
            qFatal("the chat path saved nothing");
    });
}

void BM_Intake(benchmark::State &state)
{
    const qint64 mib = state.range(0);
    measure(state, "intake", [&] {
        runToEnd(corvane::intakeIncomingCvf(fixture->infos[mib], fixture->own.address(), fixture->containers[mib]));
    });
}

void BM_ChatImportCvf(benchmark::State &state)
{
    const QString container = fixture->containers[state.range(0)];
    measure(state, "chat import", [&] {
        SheetCloser closing;
        runToEnd(corvane::importCvf(fixture->page, fixture->own, container));
    });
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
    const std::pair<const char *, Bench> benches[] = {{"BM_CvfOpen", BM_CvfOpen},
                                                      {"BM_ChatSaveDecrypted", BM_ChatSaveDecrypted},
                                                      {"BM_Intake", BM_Intake},
                                                      {"BM_ChatImportCvf", BM_ChatImportCvf}};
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
        reporter.printRatio((label + "save (deliverDecrypted) vs decryptCvf").c_str(),
                            nameOf("BM_ChatSaveDecrypted", mib), nameOf("BM_CvfOpen", mib));
        reporter.printRatio((label + "importCvf vs the intake").c_str(), nameOf("BM_ChatImportCvf", mib),
                            nameOf("BM_Intake", mib));
    }
    std::printf("peak resident memory:\n");
    for (qint64 mib : kSizesMiB) {
        for (const char *name : {"open", "chat save", "intake", "chat import"})
            std::printf("  %4lld MiB %-12s %lld MiB\n", mib, name, data.peaks[{name, mib}] / 1024);
    }
    std::printf("longest gap between 16 ms ticks of the interface thread (the chat paths; the others for the\n"
                "same machine load):\n");
    for (const char *name : {"open", "chat save", "intake", "chat import"})
        std::printf("  %-12s %lld ms\n", name, data.gaps[name]);
    return 0;
}
