// Sealing and opening a 1 GiB file made here, in one run, against
//  - our raw XChaCha20-Poly1305 primitive over the same bytes in memory, on
//    one thread (target: seal and open each at least 0.8x, even on 2 cores:
//    `taskset -c 0,1 build/bin/cvf_bench`);
//  - age 1.x encrypting and decrypting the same file to an X25519 recipient
//    (a reference only, skipped where `age` is not installed; target: at
//    least 2x);
// and the peak resident memory of the process during sealing and during
// opening (target: at most 64 MiB whatever the file size). Every output is
// removed before its timed run, so each run writes a new file.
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

#include <optional>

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
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::encryptCvf(fixture->plain, std::nullopt, fixture->sealed, {fixture->bob.address()},
                                     fixture->alice));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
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
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::decryptCvf(fixture->sealed, fixture->opened, fixture->bob));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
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

    // Three runs each, wall time: every figure covers the same bytes.
    benchmark::RegisterBenchmark("BM_RawAeadOneThread", BM_RawAeadOneThread)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CvfSeal", BM_CvfSeal)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CvfOpen", BM_CvfOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    if (!data.agePublic.isEmpty()) {
        benchmark::RegisterBenchmark("BM_AgeEncrypt", BM_AgeEncrypt)
            ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_AgeDecrypt", BM_AgeDecrypt)
            ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nfile: %lld MiB, threads available: %d\n", fileMiB(), QThread::idealThreadCount());
    reporter.printRatio("seal vs raw AEAD on one thread (same bytes)", "BM_CvfSeal/iterations:3/manual_time",
                        "BM_RawAeadOneThread/iterations:3/manual_time");
    reporter.printRatio("open vs raw AEAD on one thread (same bytes)", "BM_CvfOpen/iterations:3/manual_time",
                        "BM_RawAeadOneThread/iterations:3/manual_time");
    if (data.agePublic.isEmpty()) {
        std::printf("age is not installed: no comparison with it\n");
    } else {
        reporter.printRatio("seal vs age encrypt", "BM_CvfSeal/iterations:3/manual_time",
                            "BM_AgeEncrypt/iterations:3/manual_time");
        reporter.printRatio("open vs age decrypt", "BM_CvfOpen/iterations:3/manual_time",
                            "BM_AgeDecrypt/iterations:3/manual_time");
        // The target is set against age's encryption rate for both directions.
        reporter.printRatio("open vs age encrypt", "BM_CvfOpen/iterations:3/manual_time",
                            "BM_AgeEncrypt/iterations:3/manual_time");
    }
    std::printf("%-58s  %lld MiB\n", "resident memory before (libraries, Qt)", baselineKiB / 1024);
    std::printf("%-58s  %lld MiB\n", "peak resident memory while sealing", data.sealPeakKiB / 1024);
    std::printf("%-58s  %lld MiB\n", "peak resident memory while opening", data.openPeakKiB / 1024);
    benchmark::Shutdown();
    return 0;
}
