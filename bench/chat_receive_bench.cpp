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
#include "chat_file_bench.h"

#include "app/crypto/cvf.h"
#include "app/facetkit/sheets.h"
#include "app/services/chat_store.h"
#include "app/services/cvf_intake.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shell/flow_wiring.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>

namespace {

using bench_process::resetPeak;
using bench_process::runToEnd;
using chat_file_bench::kSizesMiB;
using chat_file_bench::nameOf;
using corvane::ChatStore;

struct Fixture : chat_file_bench::Fixture {
    // `other` is the sender.
    std::map<qint64, QString> containers; // by size in MiB, sealed by `other` for `own`
    std::map<qint64, corvane::CvfInfo> infos;
    QString output = dir.filePath(QStringLiteral("saved.bin"));

    Fixture() : chat_file_bench::Fixture(QStringLiteral("chat-receive-bench"))
    {
        const QString plain = dir.filePath(QStringLiteral("plain.bin"));
        for (qint64 mib : kSizesMiB) {
            writeRandomFile(plain, mib);
            const QString container = dir.filePath(QStringLiteral("in-%1.cvf").arg(mib));
            runToEnd(corvane::encryptCvf(plain, std::nullopt, container, {own.address()}, other));
            QFile::remove(plain);
            containers[mib] = container;
            infos[mib] = runToEnd(corvane::readCvfInfo(container, own));
        }
        // The save panel answered at once: its own time is not the chat's.
        corvane::setSaveLocationStub([this](const QString &) { return std::optional<QString>(output); });
    }
    ~Fixture() { corvane::setSaveLocationStub({}); }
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
        fixture->notePeak(state, name);
        // Untimed: the next round must be new again, and the disk holds one
        // copy at a time.
        QFile::remove(fixture->output);
        runToEnd(ChatStore::instance().deleteChat(fixture->other.address()));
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    corvane::installFeatureFlows();
    benchmark::Initialize(&argc, argv);
    Fixture data;
    fixture = &data;
    chat_file_bench::runAndReport(
        data,
        {{"BM_CvfOpen", BM_CvfOpen},
         {"BM_ChatSaveDecrypted", BM_ChatSaveDecrypted},
         {"BM_Intake", BM_Intake},
         {"BM_ChatImportCvf", BM_ChatImportCvf}},
        [](const bench_ratios::Reporter &reporter) {
            for (qint64 mib : kSizesMiB) {
                const std::string label = std::to_string(mib) + " MiB: ";
                reporter.printRatio((label + "save (deliverDecrypted) vs decryptCvf").c_str(),
                                    nameOf("BM_ChatSaveDecrypted", mib), nameOf("BM_CvfOpen", mib));
                reporter.printRatio((label + "importCvf vs the intake").c_str(), nameOf("BM_ChatImportCvf", mib),
                                    nameOf("BM_Intake", mib));
            }
        },
        {"open", "chat save", "intake", "chat import"});
    return 0;
}
