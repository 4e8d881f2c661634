// Sealing and opening a 1 GiB file made here, in one run, against
//  - each other (target: opening takes at most 1.2x the time of sealing);
//  - our raw XChaCha20-Poly1305 primitive over the same bytes in memory, on
//    one thread (target: seal and open each at least 0.8x, even on 2 cores:
//    `taskset -c 0,1 build/bin/cvf_bench`);
//  - age 1.x encrypting and decrypting the same file to an X25519 recipient
//    (a reference only, skipped where `age` is not installed; target: both
//    at least 3x age's time);
// and the peak resident memory of the process during sealing and during
// opening (target: at most 64 MiB whatever the file size), and the CPU time
// of all threads, which still compares on a busy machine. Every output is
// removed before its timed run, so each run writes a new file; the
// operations take turns, round after round.
//   build/bin/cvf_bench            (CVF_BENCH_MIB=256 for a smaller file;
//   TMPDIR=/dev/shm to take the disk out of the figures)
#include "bench_process.h"
#include "bench_ratios.h"

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "platform/core/private_files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

qint64 fileMiB()
{
    const qint64 mib = qEnvironmentVariableIntValue("CVF_BENCH_MIB");
    return mib > 0 ? mib : 1024;
}

struct Fixture {
    QTemporaryDir dir{platform::privateTempRoot() + QStringLiteral("/cvf-bench-XXXXXX")};
    QString plain = dir.filePath(QStringLiteral("plain.bin"));
    QString sealed = dir.filePath(QStringLiteral("plain.cvf"));
    QString opened = dir.filePath(QStringLiteral("opened.bin"));
    QString ageKey = dir.filePath(QStringLiteral("age.key"));
    QString ageSealed = dir.filePath(QStringLiteral("plain.age"));
    QString ageOpened = dir.filePath(QStringLiteral("opened-age.bin"));
    QString agePublic;
    corvane::IdentityKeys alice = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    corvane::IdentityKeys bob = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    qint64 sealPeakKiB = 0;
    qint64 openPeakKiB = 0;
    double sealCpuSeconds = 0;
    double openCpuSeconds = 0;

    Fixture()
    {
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create the benchmark file");
        for (qint64 i = 0; i < fileMiB(); ++i)
            file.write(corvane::randomBytes(1 << 20));
    }
};

Fixture *fixture = nullptr;

// CPU time of every thread of the process: on a busy machine the wall time
// of one run says little, the work done in it still compares.
double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench_process::peakKiB;
using bench_process::resetPeak;
using bench_process::runToEnd;
using bench_process::statusKiB;

// Flushes what earlier runs left dirty in the page cache, outside the timed
// part, so no run pays for another's write-back.
void settleDisk()
{
    ::sync();
}

void BM_RawAeadOneThread(benchmark::State &state)
{
    const QByteArray key = corvane::randomBytes(32);
    const QByteArray nonce = corvane::randomBytes(24);
    QByteArray buffer = corvane::randomBytes((1 << 20) + 16);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (qint64 i = 0; i < fileMiB(); ++i)
            corvane::xchacha20Poly1305SealInto(key, nonce, QByteArrayView(buffer.constData(), 1 << 20), buffer.data());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

void BM_CvfSeal(benchmark::State &state)
{
    for (auto _ : state) {
        QFile::remove(fixture->sealed);
        settleDisk();
        resetPeak();
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::encryptCvf(fixture->plain, std::nullopt, fixture->sealed, {fixture->bob.address()},
                                     fixture->alice));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->sealCpuSeconds += processCpuSeconds() - cpuBefore;
        fixture->sealPeakKiB = std::max(fixture->sealPeakKiB, peakKiB());
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

void BM_CvfOpen(benchmark::State &state)
{
    for (auto _ : state) {
        QFile::remove(fixture->opened);
        settleDisk();
        resetPeak();
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::decryptCvf(fixture->sealed, fixture->opened, fixture->bob));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->openCpuSeconds += processCpuSeconds() - cpuBefore;
        fixture->openPeakKiB = std::max(fixture->openPeakKiB, peakKiB());
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

bool runAge(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("age"), arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

void BM_AgeEncrypt(benchmark::State &state)
{
    for (auto _ : state) {
        QFile::remove(fixture->ageSealed);
        settleDisk();
        QElapsedTimer timer;
        timer.start();
        if (!runAge({QStringLiteral("-r"), fixture->agePublic, QStringLiteral("-o"), fixture->ageSealed,
                     fixture->plain})) {
            state.SkipWithError("age failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

void BM_AgeDecrypt(benchmark::State &state)
{
    for (auto _ : state) {
        QFile::remove(fixture->ageOpened);
        settleDisk();
        QElapsedTimer timer;
        timer.start();
        if (!runAge({QStringLiteral("-d"), QStringLiteral("-i"), fixture->ageKey, QStringLiteral("-o"),
                     fixture->ageOpened, fixture->ageSealed})) {
            state.SkipWithError("age failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * fileMiB() << 20);
}

QString makeAgeKey(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("age")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("age-keygen")).isEmpty())
        return {};
    QProcess keygen;
    keygen.start(QStringLiteral("age-keygen"), {QStringLiteral("-o"), path});
    if (!keygen.waitForFinished(-1) || keygen.exitCode() != 0)
        return {};
    // age-keygen names the public key on standard error: "Public key: age1…".
    for (const QByteArray &line : (keygen.readAllStandardError() + keygen.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("Public key: "))
            return QString::fromLatin1(line.mid(12).trimmed());
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture data;
    fixture = &data;
    const qint64 baselineKiB = statusKiB("VmRSS:");
    data.agePublic = makeAgeKey(data.ageKey);

    // Three rounds, each one run of every operation in turn, wall time; the
    // figures are the medians. Interleaving keeps a drift of the machine
    // (other work, the page cache filling up) from favouring whichever
    // operation ran first: earlier versions ran all seals before all opens.
    constexpr int kRounds = 3;
    const bool withAge = !data.agePublic.isEmpty();
    std::vector<std::pair<std::string, void (*)(benchmark::State &)>> operations = {
        {"BM_RawAeadOneThread", BM_RawAeadOneThread}, {"BM_CvfSeal", BM_CvfSeal}, {"BM_CvfOpen", BM_CvfOpen}};
    if (withAge) {
        operations.emplace_back("BM_AgeEncrypt", BM_AgeEncrypt);
        operations.emplace_back("BM_AgeDecrypt", BM_AgeDecrypt);
    }
    for (int round = 1; round <= kRounds; ++round) {
        for (const auto &[name, function] : operations) {
            benchmark::RegisterBenchmark((name + "/round:" + std::to_string(round)).c_str(), function)
                ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        }
    }
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto median = [&](const std::string &name) {
        std::vector<double> seconds;
        for (int round = 1; round <= kRounds; ++round) {
            const double s = reporter.timeOf(name + "/round:" + std::to_string(round) + "/iterations:1/manual_time");
            if (s > 0)
                seconds.push_back(s);
        }
        if (seconds.empty())
            return 0.0;
        std::sort(seconds.begin(), seconds.end());
        return seconds[seconds.size() / 2];
    };
    // reference / subject: above 1 means the subject is faster.
    const auto ratio = [&](const char *label, const std::string &subject, const std::string &reference) {
        const double s = median(subject);
        const double r = median(reference);
        if (s <= 0 || r <= 0)
            std::printf("%-58s  (not measured)\n", label);
        else
            std::printf("%-58s  %.2fx\n", label, r / s);
    };
    std::printf("\nfile: %lld MiB, threads available: %d; medians of %d rounds\n", fileMiB(),
                QThread::idealThreadCount(), kRounds);
    std::printf("%-58s  %.0f ms / %.0f ms\n", "seal / open", median("BM_CvfSeal") * 1e3, median("BM_CvfOpen") * 1e3);
    ratio("open vs seal (target: at least 0.83x, i.e. within 1.2x)", "BM_CvfOpen", "BM_CvfSeal");
    ratio("seal vs raw AEAD on one thread (same bytes)", "BM_CvfSeal", "BM_RawAeadOneThread");
    ratio("open vs raw AEAD on one thread (same bytes)", "BM_CvfOpen", "BM_RawAeadOneThread");
    if (!withAge) {
        std::printf("age is not installed: no comparison with it\n");
    } else {
        ratio("seal vs age encrypt", "BM_CvfSeal", "BM_AgeEncrypt");
        ratio("open vs age decrypt", "BM_CvfOpen", "BM_AgeDecrypt");
        // The target is set against age's encryption rate for both directions.
        ratio("open vs age encrypt", "BM_CvfOpen", "BM_AgeEncrypt");
    }
    std::printf("%-58s  %.2fs / %.2fs = %.2fx\n", "CPU of all threads, open / seal (all rounds)",
                data.openCpuSeconds, data.sealCpuSeconds,
                data.sealCpuSeconds > 0 ? data.openCpuSeconds / data.sealCpuSeconds : 0.0);
    std::printf("%-58s  %lld MiB\n", "resident memory before (libraries, Qt)", baselineKiB / 1024);
    std::printf("%-58s  %lld MiB\n", "peak resident memory while sealing", data.sealPeakKiB / 1024);
    std::printf("%-58s  %lld MiB\n", "peak resident memory while opening", data.openPeakKiB / 1024);
    benchmark::Shutdown();
    return 0;
}
