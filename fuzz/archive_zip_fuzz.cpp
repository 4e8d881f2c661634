// A backup's zip as the import reads it, from memory and under small
// limits: the entry scan, then every ledger as a stream. Nothing is written.
// Every refusal is a platform::Exception; what is accepted keeps the rules
// the restore relies on.

#include "app/services/archive_zip_read.h"
#include "fuzz_support.h"

#include "platform/core/private_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    corvane::ArchiveZipLimits limits;
    limits.maxEntries = 64;
    limits.maxNameBytes = 512;
    limits.maxMetaBytes = 1 << 20;
    limits.maxLedgerBytes = 1 << 20;
    limits.maxAllLedgerBytes = 2 << 20;
    fuzz_support::expectRefusalOr([&] {
        auto reader = std::make_shared<corvane::zip_read::ZipReader>(
            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        const corvane::zip_read::ZipContents contents = corvane::zip_read::scanZipNow(reader, limits);
        FUZZ_CHECK(contents.ledgers.size() <= limits.maxEntries);
        QSet<QString> named;
        for (const corvane::zip_read::RestoreEntry &candidate : contents.candidates) {
            // The name becomes a file in the peer's folder.
            FUZZ_CHECK(candidate.name.endsWith(QLatin1String(".cvf")));
            FUZZ_CHECK(platform::sanitizeFileName(candidate.name, QString()) == candidate.name);
            FUZZ_CHECK(!candidate.name.contains(QLatin1Char('/')));
            FUZZ_CHECK(candidate.folder == candidate.folder.toLower());
            named.insert(candidate.name);
        }
        for (const auto &[folder, entry] : contents.ledgers) {
            FUZZ_CHECK(entry.size <= limits.maxLedgerBytes);
            const corvane::zip_read::LedgerRead read = corvane::zip_read::readLedgerNow(
                *reader, entry, fuzz_support::recipient(), [&](const QString &name) { return named.contains(name); });
            for (const QString &name : read.cvfNames)
                FUZZ_CHECK(named.contains(name));
        }
    });
    return 0;
}
