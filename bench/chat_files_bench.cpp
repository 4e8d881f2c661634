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
#include "chat_file_bench.h"

#include "app/crypto/cvf.h"
#include "app/services/chat_store.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/shell/flow_wiring.h"

#include <QElapsedTimer>

#include <map>

namespace {

using bench_process::resetPeak;
using bench_process::runToEnd;
using chat_file_bench::kSizesMiB;
using chat_file_bench::nameOf;
using corvane::ArchiveStore;
using corvane::ChatStore;

struct Fixture : chat_file_bench::Fixture {
    // `other` is the peer the files are sealed for.
    std::map<qint64, QString> plain; // by size in MiB
    QString sealed = dir.filePath(QStringLiteral("plain.cvf"));

    Fixture() : chat_file_bench::Fixture(QStringLiteral("chat-files-bench"))
    {
        corvane::AppFlags::setSkipEncryptFileConfirm();
        for (qint64 mib : kSizesMiB) {
            plain[mib] = dir.filePath(QStringLiteral("plain-%1.bin").arg(mib));
            writeRandomFile(plain[mib], mib);
        }
    }
};

Fixture *fixture = nullptr;

// The interface thread's pulse under a benchmark's name.
class Pulse : public bench_process::Pulse {
public:
    explicit Pulse(const char *name) : bench_process::Pulse(fixture->gaps[name]) {}
};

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
        runToEnd(corvane::encryptCvf(input, std::nullopt, fixture->sealed, {fixture->other.address()}, fixture->own));
        if (digest)
            benchmark::DoNotOptimize(runToEnd(ArchiveStore::fileSha(fixture->sealed)));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->notePeak(state, digest ? "seal+digest" : "seal");
    }
    QFile::remove(fixture->sealed);
    state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_CvfSeal(benchmark::State &state) { containerCode(state, false); }
void BM_CvfSealThenDigest(benchmark::State &state) { containerCode(state, true); }

void BM_ChatEncryptFile(benchmark::State &state)
{
    const QString input = fixture->plain[state.range(0)];
    const QString peer = fixture->other.address();
    for (auto _ : state) {
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        {
            Pulse pulse("chat");
            runToEnd(corvane::encryptFileFor(fixture->page, fixture->own, peer, QStringLiteral("Bob"), input));
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->notePeak(state, "chat");
        // Untimed: the container goes again, so the disk holds one at a time.
        const QList<corvane::ChatMessage> messages = runToEnd(ChatStore::instance().messages(peer));
        for (const corvane::ChatMessage &message : messages) {
            if (message.cvfName)
                QFile::remove(runToEnd(ArchiveStore::instance().resolveCvf(peer, *message.cvfName)));
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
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
        {{"BM_CvfSeal", BM_CvfSeal},
         {"BM_CvfSealThenDigest", BM_CvfSealThenDigest},
         {"BM_ChatEncryptFile", BM_ChatEncryptFile}},
        [](const bench_ratios::Reporter &reporter) {
            for (qint64 mib : kSizesMiB) {
                const std::string label = std::to_string(mib) + " MiB: ";
                reporter.printRatio((label + "chat path vs seal + digest").c_str(), nameOf("BM_ChatEncryptFile", mib),
                                    nameOf("BM_CvfSealThenDigest", mib));
                reporter.printRatio((label + "chat path vs seal alone").c_str(), nameOf("BM_ChatEncryptFile", mib),
                                    nameOf("BM_CvfSeal", mib));
            }
        },
        {"seal", "seal+digest", "chat"});
    return 0;
}
