// A backup of an archive holding 1 GiB of .cvf files (64 files of 16 MiB),
// and reading it back (open the .cvb, then restore the zip into an empty
// archive), each against sealing one 1 GiB file in the same run; and the
// peak resident memory of both (target: tens of MiB, whatever the archive's
// size, and whatever its ledger's: a ledger of 128 MiB rides along). All of
// it runs off the event loop, in workers. Also the peak while reading a zip
// whose ledger repeats one line 2.1 million times (BM_ReadRepeatedLedger).
//   build/bin/backup_bench        (BACKUP_BENCH_MIB=256 for a smaller archive;
//   TMPDIR=/dev/shm to take the disk out of the figures)
#include "bench_process.h"
#include "bench_ratios.h"
#include "store_bench_support.h"

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "app/services/archive_store.h"
#include "app/services/backup_store.h"
#include "app/services/secure_store.h"
#include "platform/core/json.h"
#include "platform/core/private_files.h"
#include "platform/storage/keychain.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// One Fixture builds the data every benchmark uses: a scratch archive with its ledger, plus a
// plain file made of the same random bytes as the archive's files. The BM_ functions reach it
// through a global pointer, time just the awaited operations by hand and leave their memory peaks
// in it. Main prints those peaks after the run, next to the time ratios kept by the reporter. The
// benchmarks depend on order: reading back opens the backup that BM_Backup left, and each
// benchmark that moves the archive store to another folder returns it to the first.
constexpr qint64 kFileMiB = 16;

qint64 archiveMiB()
{
    // An unset or non-numeric variable reads as 0, so it takes the default just as a negative
    // number does.
    const qint64 mib = qEnvironmentVariableIntValue("BACKUP_BENCH_MIB");
    return mib > 0 ? mib : 1024;
}

// The ledger beside the files: a line for each file, then lines of files
// that are gone, up to this size (BACKUP_BENCH_LEDGER_MIB).
qint64 ledgerMiB()
{
    const qint64 mib = qEnvironmentVariableIntValue("BACKUP_BENCH_LEDGER_MIB");
    return mib > 0 ? mib : 128;
}

using bench_process::peakKiB;
using bench_process::resetPeak;
using bench_process::runToEnd;
using bench_process::statusKiB;

struct Fixture {
    // Declared first because the paths below are built from it while the members initialize; for
    // the same reason it is destroyed last, after the destructor body has let go of the stores.
    QTemporaryDir dir{platform::privateTempRoot() + QStringLiteral("/backup-bench-XXXXXX")};
    corvane::IdentityKeys own = corvane::identityKeysFromSeed(QByteArray(64, 'a'));
    corvane::IdentityKeys peer = corvane::identityKeysFromSeed(QByteArray(64, 'b'));
    QString plain = dir.filePath(QStringLiteral("one.bin"));
    QString sealed = dir.filePath(QStringLiteral("one.cvf"));
    QString backup = dir.filePath(QStringLiteral("bench.cvb"));
    QString opened = dir.filePath(QStringLiteral("opened.zip"));
    // The peaks keep the largest value over all iterations, in KiB; 0 means the benchmark did not
    // run.
    qint64 backupPeakKiB = 0;
    qint64 readPeakKiB = 0;
    qint64 repeatedPeakKiB = 0;
    qint64 repeatedLedgerMiB = 0;
    qint64 repeatedZipKiB = 0;
    qint64 repeatedMessages = 0;
    std::shared_ptr<platform::Keychain> keychain = std::make_shared<platform::MemoryKeychain>();

    Fixture()
    {
        // The in-memory keychain, the preferences and the support folder must be in place before
        // the archive store is initialized, so that the run stays within the scratch folder.
        platform::Keychain::setInstance(keychain);
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        platform::StandardDirs::setApplicationSupport(dir.filePath(QStringLiteral("support")));
        // The identity is also put in the keychain, since BM_Backup passes no keys to writeTo.
        runToEnd(keychain->write(corvane::SecureStore::kIdentityKeys,
                                 QString::fromUtf8(platform::jsonBytes(own.toJson()))));
        runToEnd(corvane::ArchiveStore::instance().init(own));
        QFile one(plain);
        if (!one.open(QIODevice::WriteOnly))
            qFatal("cannot create the benchmark file");
        QByteArray ledger;
        // Appends one JSON object. The first arg fills %1, then the two-argument arg fills %2 and
        // %3 together, so f = 0 gives at 1718000000000, a sha of 64 times 'e' and the name
        // bench-0.cvf.
        auto line = [&](const QString &name, qint64 at) {
            ledger += QStringLiteral(R"({"at":%1,"out":true,"sha":"%2","cvf":"%3"})")
                          .arg(at)
                          .arg(QString(64, QLatin1Char('e')), name)
                          .toUtf8();
            ledger += '\n';
        };
        // The division drops any remainder: 1024 gives 64 files, 250 gives 15 files (240 MiB), and
        // less than 16 gives none. Sizes that are multiples of 16 keep the printed archive size
        // exact.
        for (qint64 f = 0; f < archiveMiB() / kFileMiB; ++f) {
            // The ledger line must carry the same name as the file resolved below, or it would
            // count as a line of a file that is gone.
            line(QStringLiteral("bench-%1.cvf").arg(f), 1718000000000 + f);
            const QString path = runToEnd(corvane::ArchiveStore::instance().resolveCvf(
                peer.address(), QStringLiteral("bench-%1.cvf").arg(f)));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create an archive file");
            for (qint64 i = 0; i < kFileMiB; ++i) {
                // Each block goes to both files, so one.bin ends up with exactly as many bytes as
                // the archive's files and the ratios compare equal amounts of data.
                const QByteArray block = corvane::randomBytes(1 << 20);
                file.write(block);
                one.write(block);
            }
        }
        // The shift binds before the comparison: 128 << 20 is 134,217,728 bytes. The loop stops at
        // the first line that reaches it, so the ledger may run over by part of a line.
        for (qint64 n = 0; ledger.size() < ledgerMiB() << 20; ++n)
            line(QStringLiteral("gone-%1.cvf").arg(n), 1718000000000 + n);
        // The name x.cvf serves just to learn the peer's folder; nothing is written under it here.
        const QString folder = QFileInfo(runToEnd(corvane::ArchiveStore::instance().resolveCvf(
                                              peer.address(), QStringLiteral("x.cvf"))))
                                   .absolutePath();
        QFile ledgerFile(QDir(folder).filePath(corvane::ArchiveStore::kLedgerName));
        if (!ledgerFile.open(QIODevice::WriteOnly) || ledgerFile.write(ledger) != ledger.size())
            qFatal("cannot write the ledger");
    }
    ~Fixture()
    {
        corvane::ArchiveStore::resetInstance();
        store_bench::resetStores();
    }
};

// Benchmark functions receive nothing but the state, so main points this at its Fixture before any
// of them runs.
Fixture *fixture = nullptr;

void BM_SealOneFile(benchmark::State &state)
{
    for (auto _ : state) {
        // Removing the old output and flushing pending writes stay outside the timer, so one pass
        // does not pay for the disk work of the one before.
        QFile::remove(fixture->sealed);
        ::sync();
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::encryptCvf(fixture->plain, std::nullopt, fixture->sealed, {fixture->own.address()},
                                     fixture->own));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_Backup(benchmark::State &state)
{
    for (auto _ : state) {
        QFile::remove(fixture->backup);
        ::sync();
        // Reset in every pass, after the flush, so the peak covers this backup and not the setup
        // or an earlier benchmark.
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::BackupStore::writeTo(fixture->backup, QStringLiteral("bench.cvb")));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->backupPeakKiB = std::max(fixture->backupPeakKiB, peakKiB());
    }
}

// Opens the backup and restores every file into an archive that lacks them.
void BM_ReadBack(benchmark::State &state)
{
    const QString restoredRoot = fixture->dir.filePath(QStringLiteral("support2"));
    for (auto _ : state) {
        // The store is dropped before its folder is deleted, and the new root is set before init,
        // so each pass starts from an empty archive and the source archive stays untouched.
        corvane::ArchiveStore::resetInstance();
        QDir(restoredRoot).removeRecursively();
        platform::StandardDirs::setApplicationSupport(restoredRoot);
        runToEnd(corvane::ArchiveStore::instance().init(fixture->own));
        QFile::remove(fixture->opened);
        ::sync();
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        runToEnd(corvane::decryptCvf(fixture->backup, fixture->opened, fixture->own));
        runToEnd(corvane::ArchiveStore::instance().readZip(fixture->opened));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->readPeakKiB = std::max(fixture->readPeakKiB, peakKiB());
    }
    // Back to the source archive, which whatever runs next expects to find.
    corvane::ArchiveStore::resetInstance();
    platform::StandardDirs::setApplicationSupport(fixture->dir.filePath(QStringLiteral("support")));
    runToEnd(corvane::ArchiveStore::instance().init(fixture->own));
}

// A ledger of one valid line repeated 2.1 million times (about 245 MiB,
// packed into a zip of a few MiB) read into an empty archive: its memory
// must follow the one message it gives, not its number of lines.
constexpr qint64 kRepeatedLines = 2'100'000;

// The source ledger and its zip are made once, untimed; the loop measures readZip alone.
void BM_ReadRepeatedLedger(benchmark::State &state)
{
    const QString sourceRoot = fixture->dir.filePath(QStringLiteral("support-repeated"));
    const QString zip = fixture->dir.filePath(QStringLiteral("repeated.zip"));
    const QString restoredRoot = fixture->dir.filePath(QStringLiteral("support3"));
    {
        // This scope frees the line buffers and closes the files before the memory peak is
        // measured.
        corvane::ArchiveStore::resetInstance();
        platform::StandardDirs::setApplicationSupport(sourceRoot);
        runToEnd(corvane::ArchiveStore::instance().init(fixture->own));
        const QString small = fixture->dir.filePath(QStringLiteral("small.bin"));
        QFile plain(small);
        if (!plain.open(QIODevice::WriteOnly) || plain.write(QByteArray(1000, 's')) != 1000)
            qFatal("cannot write the small file");
        plain.close();
        const QString path = runToEnd(
            corvane::ArchiveStore::instance().resolveCvf(fixture->peer.address(), QStringLiteral("repeated.cvf")));
        // A real container stands at the path the repeated line names, so the line refers to a
        // file that exists.
        runToEnd(corvane::encryptCvf(small, std::nullopt, path, {fixture->own.address()}, fixture->own));
        const QByteArray line = QStringLiteral(R"({"at":1718000000000,"out":true,"sha":"%1","cvf":"repeated.cvf"})")
                                    .arg(QString(64, QLatin1Char('e')))
                                    .toUtf8() +
                                '\n';
        QFile ledger(QFileInfo(path).dir().filePath(corvane::ArchiveStore::kLedgerName));
        if (!ledger.open(QIODevice::WriteOnly))
            qFatal("cannot write the repeated ledger");
        const QByteArray block = line.repeated(10'000);
        // The line count must stay a multiple of the block's 10,000 lines, or the last write
        // overshoots it; here it takes 210 writes.
        for (qint64 n = 0; n < kRepeatedLines; n += 10'000)
            ledger.write(block);
        // Closing flushes the buffered tail, which both the size below and the export depend on.
        ledger.close();
        // A line is 126 bytes with its newline, so 2,100,000 of them make 264,600,000 bytes, shown
        // as 252 MiB.
        fixture->repeatedLedgerMiB = ledger.size() >> 20;
        QFile::remove(zip);
        runToEnd(corvane::ArchiveStore::instance().exportZip(zip));
        fixture->repeatedZipKiB = QFileInfo(zip).size() >> 10;
    }
    for (auto _ : state) {
        corvane::ArchiveStore::resetInstance();
        QDir(restoredRoot).removeRecursively();
        platform::StandardDirs::setApplicationSupport(restoredRoot);
        runToEnd(corvane::ArchiveStore::instance().init(fixture->own));
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        const corvane::ArchiveZipData data = runToEnd(corvane::ArchiveStore::instance().readZip(zip));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fixture->repeatedPeakKiB = std::max(fixture->repeatedPeakKiB, peakKiB());
        // The source archive was given a single peer, so the first entry holds all its messages.
        fixture->repeatedMessages = data.messagesByPeer.empty() ? 0 : data.messagesByPeer.front().second.size();
    }
    corvane::ArchiveStore::resetInstance();
    platform::StandardDirs::setApplicationSupport(fixture->dir.filePath(QStringLiteral("support")));
    runToEnd(corvane::ArchiveStore::instance().init(fixture->own));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built after the application object, whose event loop runToEnd drives, and therefore
    // destroyed before it.
    Fixture data;
    fixture = &data;
    // Read once the fixture exists, so memory its setup left resident is counted too.
    const qint64 baselineKiB = statusKiB("VmRSS:");

    // The iteration count becomes part of the reported name; changing it here without changing the
    // strings given to printRatio makes the ratio print as not measured.
    benchmark::RegisterBenchmark("BM_SealOneFile", BM_SealOneFile)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Backup", BM_Backup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    // Registered after BM_Backup because it decrypts the file that one leaves; a filter that
    // selects this benchmark alone leaves it without input.
    benchmark::RegisterBenchmark("BM_ReadBack", BM_ReadBack)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReadRepeatedLedger", BM_ReadRepeatedLedger)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\narchive: %lld MiB in %lld files and a ledger of %lld MiB, threads available: %d\n", archiveMiB(),
                archiveMiB() / kFileMiB, ledgerMiB(), QThread::idealThreadCount());
    // Times as long as sealing one file of the same size (printRatio gives reference / subject).
    reporter.printRatio("backup, times sealing one file of the same size", "BM_SealOneFile/iterations:3/manual_time",
                        "BM_Backup/iterations:3/manual_time");
    // With sealing at 2 s and reading back at 5 s this prints 2.50x, so lower is better here.
    reporter.printRatio("read back, times sealing one file of the same size", "BM_SealOneFile/iterations:3/manual_time",
                        "BM_ReadBack/iterations:3/manual_time");
    std::printf("%-58s  %lld MiB\n", "resident memory before (libraries, Qt)", baselineKiB / 1024);
    std::printf("%-58s  %lld MiB\n", "peak resident memory while backing up", data.backupPeakKiB / 1024);
    std::printf("%-58s  %lld MiB\n", "peak resident memory while reading back", data.readPeakKiB / 1024);
    // Still 0 when a filter left BM_ReadRepeatedLedger out, and then its figures are skipped.
    if (data.repeatedLedgerMiB > 0) {
        std::printf("\none line repeated %lld times: a ledger of %lld MiB in a zip of %lld KiB, giving %lld message(s)\n",
                    kRepeatedLines, data.repeatedLedgerMiB, data.repeatedZipKiB, data.repeatedMessages);
        std::printf("%-58s  %lld MiB\n", "peak resident memory while reading it", data.repeatedPeakKiB / 1024);
    }
    benchmark::Shutdown();
    return 0;
}
