#pragma once

// Reading an archive zip without writing anything: the entry scan with its
// limits and the ledgers as streams. Apart from the store so the fuzz build
// reaches them. Blocking: call from a worker.

#include "app/crypto/identity_keys.h"
#include "app/services/archive_store.h"
#include "app/services/backup_json.h"

#include "platform/core/errors.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QScopeGuard>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <zip.h>

namespace corvane::zip_read {

// One open zip, used by one worker at a time.
class ZipReader {
public:
    explicit ZipReader(const QString &path) : m_path(path)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString text = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT)
                throw platform::FileSystemException(QStringLiteral("Cannot open zip: ") + text, path);
            throw platform::FormatException(QStringLiteral("Not a zip archive: ") + text);
        }
    }
    // A zip held in memory (the fuzz target's input).
    explicit ZipReader(QByteArray bytes);
    ~ZipReader() { zip_discard(m_zip); }
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    zip_t *get() const { return m_zip; }

    // Calls sink with the entry's bytes in blocks; the inflated bytes may
    // never exceed the size the zip declares for the entry, nor fall short.
    template <typename Sink>
    void stream(zip_uint64_t index, qint64 declared, Sink sink) const
    {
        zip_file_t *file = zip_fopen_index(m_zip, index, 0);
        if (!file)
            throw platform::FormatException(QStringLiteral("Cannot open zip entry: ") + QString::fromUtf8(zip_strerror(m_zip)));
        auto closing = qScopeGuard([&] { zip_fclose(file); });
        static constexpr qint64 kBlock = qint64(1) << 20;
        QByteArray block(kBlock, Qt::Uninitialized);
        qint64 done = 0;
        for (;;) {
            // One byte more than is left, so an entry longer than declared
            // shows itself without inflating the rest.
            const qint64 want = std::min(kBlock, declared - done + 1);
            const zip_int64_t got = zip_fread(file, block.data(), zip_uint64_t(want));
            if (got < 0)
                throw platform::FormatException(QStringLiteral("Damaged zip entry: ") +
                                      QString::fromUtf8(zip_error_strerror(zip_file_get_error(file))));
            if (got == 0)
                break;
            done += got;
            if (done > declared)
                throw platform::FormatException(QStringLiteral("Zip entry is larger than the zip declares"));
            sink(block.constData(), qint64(got));
        }
        if (done != declared)
            throw platform::FormatException(QStringLiteral("Zip entry is shorter than the zip declares"));
    }

    QByteArray read(zip_uint64_t index, qint64 declared) const
    {
        QByteArray bytes;
        bytes.reserve(qsizetype(declared));
        stream(index, declared, [&](const char *data, qint64 length) { bytes.append(data, qsizetype(length)); });
        return bytes;
    }

private:
    QString m_path;
    QByteArray m_bytes;
    zip_t *m_zip = nullptr;
};

// The longest file name the file systems in use take.
inline constexpr qsizetype kMaxFileNameBytes = 255;
// A ledger line is one message; a longer one is skipped without being held.
inline constexpr qsizetype kMaxLedgerLineBytes = qsizetype(16) << 20;


struct EntryRef {
    zip_uint64_t index = 0;
    qint64 size = 0;
};

struct RestoreEntry {
    QString folder; // the peer's address in lower case
    QString name;
    EntryRef entry;
};

// What the walk keeps: every entry checked before anything is restored, so
// a bad zip restores nothing.
struct ZipContents {
    std::shared_ptr<ZipReader> reader;
    std::optional<QString> metaText;
    QList<std::pair<QString, EntryRef>> ledgers; // peer folder -> its ledger, first-seen order
    // The .cvf entries that may be restored: only those a ledger line of the
    // same peer names are.
    QList<RestoreEntry> candidates;
};

// How many failed lines of one ledger are kept with their errors; the rest
// are only counted.
inline constexpr int kMaxKeptLineErrors = 100;

struct LedgerRead {
    QList<backup_json::LineOutcome> outcomes;
    QSet<QString> cvfNames; // the files its lines name
    qint64 moreErrors = 0;  // failed lines beyond kMaxKeptLineErrors
    qint64 repeats = 0;     // lines skipped as exact copies of an earlier one
};

// Every entry's name, type and size checked against the limits before
// anything is read; the metadata read whole (within its cap). The .cvf
// entries that may be restored are listed, first of each name only.
// FormatException for a damaged zip or one that breaks a limit.
ZipContents scanZipNow(std::shared_ptr<ZipReader> reader, const ArchiveZipLimits &limits);

// Every line of a ledger entry in order, read as a stream so memory holds
// one line at a time besides what the lines give: LF, CRLF or a lone CR
// ends a line, blank lines are skipped, a line that fails is kept as its
// error. A ledger that is not UTF-8 fails as a whole. `mayHaveFile` answers
// whether a named file can be there after the restore (in the zip or on
// disk already): a line naming any other file is dropped at once, so a
// ledger of such lines costs nothing to hold. A line that repeats an
// earlier taken one byte for byte is the same message again and is only
// counted; so are failed lines beyond kMaxKeptLineErrors. Memory thus
// follows the messages the ledger gives, not its number of lines.
LedgerRead readLedgerNow(const ZipReader &reader, const EntryRef &entry, const IdentityKeys &keys,
                         const std::function<bool(const QString &)> &mayHaveFile);

} // namespace corvane::zip_read
