/*
 * Opens a backup zip, decides from names, types and declared sizes which entries count, and turns
 * ledgers into message outcomes. The scan comes first: it walks the entry table against the
 * limits, reads the metadata once the walk has passed, and returns index and size pairs together
 * with the reader they belong to. The ledger read takes one such pair, streams the entry in
 * blocks, cuts them into lines and turns a line into an outcome, an error, a counted repeat or
 * nothing. A damaged zip or a broken limit ends the work with an exception, while a line that does
 * not parse costs only itself.
 */
#include "app/services/archive_zip_read.h"

#include "app/crypto/bech32.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unordered_set>

namespace corvane {

// Here rather than beside the store: the zip reader is built without it
// for fuzzing, and both sides name the entries by these.
const QString ArchiveStore::kLedgerName = QStringLiteral("messages.ndjson");
// Matched with its case and only at the top level of the zip, whereas the ledger name counts only
// one folder down.
const QString ArchiveStore::kMetaName = QStringLiteral("meta.cv1e");

} // namespace corvane

namespace corvane::zip_read {

using backup_json::LineOutcome;
using backup_json::lineError;
using backup_json::lineOutcomeNow;
using platform::FormatException;
using platform::Json;

ZipReader::ZipReader(QByteArray bytes) : m_bytes(std::move(bytes))
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to take over the buffer: it reads straight from m_bytes, which must
    // stay unchanged until the destructor has discarded the zip.
    zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        // Copied out before zip_error_fini, which frees the text the error owns.
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        // libzip takes over the source only when the open succeeds, so after a failed open it
        // still has to be freed here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw FormatException(QStringLiteral("Not a zip archive: ") + text);
    }
    zip_error_fini(&error);
}

namespace {

struct LineDigest {
    quint64 high = 0;
    quint64 low = 0;
    bool operator==(const LineDigest &) const = default;
};

struct LineDigestHash {
    // The digest bits are already evenly spread, so half of them serve as the hash; equality still
    // compares all 128.
    std::size_t operator()(const LineDigest &digest) const { return std::size_t(digest.low); }
};

// Keeps the first 16 of the 32 hash bytes. They are copied in the machine's own byte order, which
// is fine as long as digests are only compared within one run and never stored.
LineDigest digestOf(QByteArrayView line)
{
    const QByteArray hash = QCryptographicHash::hash(line, QCryptographicHash::Blake2b_256);
    LineDigest digest;
    std::memcpy(&digest.high, hash.constData(), sizeof digest.high);
    std::memcpy(&digest.low, hash.constData() + sizeof digest.high, sizeof digest.low);
    return digest;
}

// The decoder's exception is the "no" answer. Only platform exceptions are taken that way; others,
// such as running out of memory, pass through.
bool isAddress(const QString &text)
{
    try {
        decodeBech32(text);
        return true;
    } catch (const platform::Exception &) {
        return false;
    }
}

// A regular file entry: not a folder entry, and where the zip records Unix
// modes, not a link or any other kind.
bool isFileEntry(zip_t *zip, zip_uint64_t index, const QByteArray &rawName)
{
    if (rawName.endsWith('/'))
        return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return true;
    // The upper 16 bits hold the Unix mode. A link with 0xA1FF gives type 0xA000 and is refused, a
    // plain file with 0x81A4 gives 0x8000 and passes. Type 0 means the zip recorded permissions
    // without a kind, which is accepted.
    const zip_uint32_t type = (attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG;
}

} // namespace

ZipContents scanZipNow(std::shared_ptr<ZipReader> reader, const ArchiveZipLimits &limits)
{
    ZipContents contents;
    // The entry indexes kept below mean something only for this open zip, so the result shares
    // ownership of the reader.
    contents.reader = std::move(reader);
    zip_t *zip = contents.reader->get();
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > limits.maxEntries)
        throw FormatException(QStringLiteral("Zip has more than %1 entries").arg(limits.maxEntries));

    std::optional<EntryRef> meta;
    qint64 ledgerBytes = 0;
    for (zip_uint64_t index = 0; index < zip_uint64_t(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Asks for the name bytes as stored. Without the raw flag libzip may convert them from a
        // guessed character set, and the UTF-8 check below would judge the converted text.
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0)
            throw FormatException(QStringLiteral("Damaged zip entry: ") + QString::fromUtf8(zip_strerror(zip)));
        const QByteArray rawName = (stat.valid & ZIP_STAT_NAME) && stat.name ? QByteArray(stat.name) : QByteArray();
        if (rawName.size() > limits.maxNameBytes)
            throw FormatException(QStringLiteral("Zip entry name longer than %1 bytes").arg(limits.maxNameBytes));
        // Guards the conversion to a signed size below. Like the name check it comes before the
        // entry is sorted, so even an entry that would be skipped can refuse the zip.
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(std::numeric_limits<qint64>::max()))
            throw FormatException(QStringLiteral("Zip entry without a size"));
        if (!isFileEntry(zip, index, rawName))
            continue;
        const std::optional<QString> name = platform::tryDecodeUtf8(rawName);
        if (!name)
            continue;
        const EntryRef entry{index, qint64(stat.size)};
        // Empty parts are dropped, so "a//b" and "/a/b" both give the two segments a and b.
        const QStringList segments = name->split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (segments.size() == 1 && segments[0] == ArchiveStore::kMetaName) {
            if (entry.size > limits.maxMetaBytes)
                throw FormatException(QStringLiteral("Zip metadata larger than %1 bytes").arg(limits.maxMetaBytes));
            // A backup has one; copies would each be read whole, so a small zip
            // could demand any multiple of the cap.
            if (meta)
                throw FormatException(QStringLiteral("Zip has more than one metadata entry"));
            meta = entry;
            continue;
        }
        if (segments.size() != 2)
            continue;
        // Lower case makes folders that differ only in case one peer, for the ledgers and for the
        // duplicate check on files.
        const QString folder = segments[0].toLower();
        if (!isAddress(folder))
            continue;
        const QString &file = segments[1];
        if (file == ArchiveStore::kLedgerName) {
            // Counts each ledger entry, including one that a later entry for the same folder
            // replaces.
            ledgerBytes += entry.size;
            if (entry.size > limits.maxLedgerBytes)
                throw FormatException(QStringLiteral("Zip ledger larger than %1 bytes").arg(limits.maxLedgerBytes));
            if (ledgerBytes > limits.maxAllLedgerBytes)
                throw FormatException(
                    QStringLiteral("Zip ledgers larger than %1 bytes in all").arg(limits.maxAllLedgerBytes));
            // For a repeated ledger the last entry wins but keeps the first one's place in the
            // list, unlike the .cvf files below, where the first wins.
            auto kept = std::find_if(contents.ledgers.begin(), contents.ledgers.end(),
                                     [&](const auto &l) { return l.first == folder; });
            if (kept != contents.ledgers.end())
                kept->second = entry;
            else
                contents.ledgers.append({folder, entry});
            continue;
        }
        // The name becomes a file in the peer's folder: it must already be
        // one safe segment that the file system can hold, never a way out
        // of the folder. The first entry of a name counts.
        if (file.endsWith(QLatin1String(".cvf")) && !file.contains(QLatin1String(".."))
            && platform::sanitizeFileName(file, QString()) == file && file.toUtf8().size() <= kMaxFileNameBytes
            && std::none_of(contents.candidates.cbegin(), contents.candidates.cend(),
                            [&](const RestoreEntry &r) { return r.folder == folder && r.name == file; }))
            contents.candidates.append({folder, file, entry});
    }

    // Inflated only after the whole walk, so a zip that breaks a limit at its last entry is
    // refused before any content is read.
    if (meta)
        contents.metaText = platform::decodeUtf8(contents.reader->read(meta->index, meta->size),
                                                 QStringLiteral("Zip metadata is not valid UTF-8"));
    return contents;
}



LedgerRead readLedgerNow(const ZipReader &reader, const EntryRef &entry, const IdentityKeys &keys,
                         const std::function<bool(const QString &)> &mayHaveFile)
{
    LedgerRead read;
    int keptErrors = 0;
    auto fail = [&](QString error) {
        if (keptErrors >= kMaxKeptLineErrors) {
            ++read.moreErrors;
            return;
        }
        ++keptErrors;
        LineOutcome failed;
        failed.error = std::move(error);
        read.outcomes.append(std::move(failed));
    };
    // Digests of the lines taken so far, 128 bits of each kept.
    std::unordered_set<LineDigest, LineDigestHash> taken;
    bool overlong = false;
    auto take = [&](QByteArrayView bytes) {
        // The line buffer was emptied when the limit was passed, so there is nothing to parse. The
        // flag is cleared first so that the next line is judged afresh.
        if (overlong) {
            overlong = false;
            fail(QStringLiteral("Ledger line longer than %1 bytes").arg(kMaxLedgerLineBytes));
            return;
        }
        const std::optional<QString> text = platform::tryDecodeUtf8(bytes);
        // Thrown outside the try below, so it leaves through the stream and ends the whole ledger
        // instead of becoming one line's error.
        if (!text)
            throw FormatException(QStringLiteral("Zip ledger is not valid UTF-8"));
        if (text->trimmed().isEmpty())
            return;
        // Taken over the raw bytes: the same JSON with different spacing counts as another line.
        const LineDigest digest = digestOf(bytes);
        if (taken.contains(digest)) {
            ++read.repeats;
            return;
        }
        try {
            const Json json = platform::parseJson(bytes, QStringLiteral("Ledger line is not JSON"));
            if (!json.is_object())
                lineError(QStringLiteral("Ledger line is not a JSON object"));
            LineOutcome outcome = lineOutcomeNow(json, keys);
            // A line that names no file is kept without asking mayHaveFile.
            if (outcome.cvfName) {
                if (!mayHaveFile(*outcome.cvfName))
                    return;
                read.cvfNames.insert(*outcome.cvfName);
            }
            read.outcomes.append(std::move(outcome));
            // Entered only once the line is taken. A failing line that occurs three times is
            // therefore three failures and no repeats.
            taken.insert(digest);
        } catch (...) {
            fail(platform::describe(std::current_exception()));
        }
    };
    QByteArray line;
    // Lives outside the block callback because a CRLF may be split: the CR ends one block and the
    // LF opens the next, which must not count as another line end.
    bool afterCr = false;
    reader.stream(entry.index, entry.size, [&](const char *data, qint64 length) {
        const char *end = data + length;
        while (data < end) {
            if (afterCr && *data == '\n')
                ++data; // the second half of a CRLF
            afterCr = false;
            const char *stop = data;
            // Searching bytes is enough, since in UTF-8 no byte of a multi-byte character can
            // equal LF or CR.
            while (stop < end && *stop != '\n' && *stop != '\r')
                ++stop;
            // Checked before appending, so the buffer never grows past 16777216 bytes. Once the
            // flag is set, the rest of the line is passed over up to its end, where take() reports
            // it.
            if (!overlong && line.size() + (stop - data) > kMaxLedgerLineBytes) {
                overlong = true;
                line.clear();
            }
            if (!overlong)
                line.append(data, qsizetype(stop - data));
            // No line end in what is left of the block: the partial line stays in the buffer and
            // the next block continues it.
            if (stop == end)
                break;
            take(line);
            // Unlike clear(), this keeps the allocated memory for the next line.
            line.resize(0);
            afterCr = *stop == '\r';
            data = stop + 1;
        }
    });
    // Takes a last line that has no line end. After a closing newline the buffer is empty and is
    // skipped as blank.
    take(line);
    return read;
}

} // namespace corvane::zip_read
