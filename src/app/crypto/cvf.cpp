#include "app/crypto/cvf.h"

#include "app/crypto/bech32.h"
#include "app/crypto/big_endian.h"
#include "app/crypto/envelope.h"
#include "app/crypto/primitives.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/worker.h"
#include "platform/storage/standard_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <qcoro6/qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

using platform::FileSystemException;
using platform::FormatException;

constexpr char kMagic[4] = {'C', 'V', 'F', '1'};
constexpr quint8 kVersion = 1;
constexpr qsizetype kNoncePrefixBytes = 19;
constexpr qint64 kMaxPieces = qint64(1) << 32; // the piece index is 32 bits
// Pieces in flight at once are bounded by count and by bytes, so memory stays
// a few MiB whatever the file or its header claim.
constexpr qint64 kWindowBytes = qint64(10) << 20;

// ---- Files -----------------------------------------------------------------

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// What the readers read a container from: a file, or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `length` bytes at `offset`; fewer only at the end.
    virtual qint64 readAt(char *buffer, qint64 length, qint64 offset) const = 0;
    virtual qint64 length() const = 0;
    // For error messages; empty for bytes in memory.
    virtual QString path() const { return {}; }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 readAt(char *buffer, qint64 length, qint64 offset) const override
    {
        if (offset >= m_bytes.size())
            return 0;
        const qint64 count = std::min(length, qint64(m_bytes.size()) - offset);
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(count));
        return count;
    }
    qint64 length() const override { return m_bytes.size(); }

private:
    QByteArrayView m_bytes;
};

// One open file descriptor, shared by the piece workers of one call; the
// last holder closes it.
class Fd final : public ByteSource {
public:
    Fd(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int fd() const { return m_fd; }
    QString path() const override { return m_path; }

    qint64 readAt(char *buffer, qint64 length, qint64 offset) const override
    {
        return transferAt(::pread, buffer, length, offset, QStringLiteral("Cannot read file"));
    }

    void writeAt(const char *buffer, qint64 length, qint64 offset) const
    {
        if (transferAt(::pwrite, buffer, length, offset, QStringLiteral("Cannot write file")) != length)
            throw FileSystemException(QStringLiteral("Cannot write file: nothing written"), m_path);
    }

    qint64 length() const override
    {
        struct stat info {};
        if (::fstat(m_fd, &info) != 0)
            throw FileSystemException(systemError(QStringLiteral("Cannot read file status")), m_path);
        return qint64(info.st_size);
    }

private:
    // The one loop over pread and pwrite: either may move fewer bytes than
    // asked, or be interrupted by a signal. Stops early only when nothing
    // moves (the end of the file).
    template <typename Call, typename Buffer>
    qint64 transferAt(Call call, Buffer buffer, qint64 length, qint64 offset, const QString &failure) const
    {
        qint64 done = 0;
        while (done < length) {
            const ssize_t moved = call(m_fd, buffer + done, size_t(length - done), off_t(offset + done));
            if (moved < 0) {
                if (errno == EINTR)
                    continue;
                throw FileSystemException(systemError(failure), m_path);
            }
            if (moved == 0)
                break;
            done += moved;
        }
        return done;
    }

    int m_fd;
    QString m_path;
};

std::shared_ptr<Fd> openForReading(const QString &path)
{
    // Opening a FIFO for reading waits for a writer, and a device may block
    // too: open without waiting, refuse anything but a regular file, and only
    // then go back to ordinary reads.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileSystemException(systemError(QStringLiteral("Cannot open file")), path);
    auto file = std::make_shared<Fd>(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw FileSystemException(QStringLiteral("Not a regular file"), path);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw FileSystemException(systemError(QStringLiteral("Cannot open file")), path);
    return file;
}

// ---- Outputs in progress -------------------------------------------------------

// An output is written under a hidden name beside its target and renamed at
// the end. A run killed on the way, or cut off by a power failure, would
// leave verified plaintext there that nothing knows of. So each output in
// progress is listed, one small file per output naming it, in a private
// folder of the program's data (temporary folders are emptied at boot, the
// partial files beside their targets are not), and a later start or a wipe
// removes what runs that ended without cleaning up have listed. A live run
// holds a lock on its partial file for as long as it is open: a partial file
// that can be locked belongs to nobody.

constexpr char kPartPrefix[] = ".cvf-part-";
constexpr char kLedgerEntryPrefix[] = "part-";

QString ledgerFolder()
{
    return QDir(platform::StandardDirs::applicationSupport()).filePath(QStringLiteral("outputs-in-progress"));
}

// Lists `partPath` and answers the entry's path; empty when the list can not
// be written (logged: the output itself still works, only a later cleanup
// would miss it).
QString listOutput(const QString &partPath)
{
    try {
        const QString folder = ledgerFolder();
        platform::makeFolderDurably(folder);
        QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QLatin1String(kLedgerEntryPrefix) + "XXXXXX"));
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            throw FileSystemException(systemError(QStringLiteral("Cannot create file")), folder);
        const Fd entry(fd, QFile::decodeName(pattern));
        // Held until the name is written: a sweep meanwhile leaves it be.
        ::flock(fd, LOCK_EX);
        const QByteArray name = QFile::encodeName(partPath);
        entry.writeAt(name.constData(), name.size(), 0);
        while (::fdatasync(fd) != 0) {
            if (errno != EINTR)
                throw FileSystemException(systemError(QStringLiteral("Cannot sync file")), entry.path());
        }
        platform::syncFolder(folder);
        return entry.path();
    } catch (...) {
        platform::logFailure(QStringLiteral("[Cvf] list output in progress"), std::current_exception());
        return {};
    }
}

void unlistOutput(const QString &entryPath)
{
    if (!entryPath.isEmpty())
        ::unlink(QFile::encodeName(entryPath).constData());
}

// Removes the partial file an entry names unless a live run holds it; answers
// whether the entry is done with (the file removed or already gone).
bool removeAbandoned(const QString &partPath)
{
    if (!QDir::isAbsolutePath(partPath) || !QFileInfo(partPath).fileName().startsWith(QLatin1String(kPartPrefix)))
        return true; // not an entry of ours: nothing to remove
    const QByteArray native = QFile::encodeName(partPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        throw FileSystemException(systemError(QStringLiteral("Cannot open file")), partPath);
    }
    const Fd file(fd, partPath);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false; // still being written
        throw FileSystemException(systemError(QStringLiteral("Cannot lock file")), partPath);
    }
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw FileSystemException(systemError(QStringLiteral("Cannot delete file")), partPath);
    return true;
}

// Goes through the list once: removes every partial file that no live run
// holds, and the entries of those and of files already gone.
int sweepAbandonedOutputs()
{
    const QDir folder(ledgerFolder());
    if (!folder.exists())
        return 0;
    int removed = 0;
    const QStringList names = folder.entryList({QLatin1String(kLedgerEntryPrefix) + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString entryPath = folder.filePath(name);
        try {
            const int fd = ::open(QFile::encodeName(entryPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;
                throw FileSystemException(systemError(QStringLiteral("Cannot open file")), entryPath);
            }
            const Fd entry(fd, entryPath);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                continue; // being written by a live run
            QByteArray partName(4096, Qt::Uninitialized);
            partName.truncate(entry.readAt(partName.data(), partName.size(), 0));
            const QString partPath = QFile::decodeName(partName);
            const bool existed = !partPath.isEmpty() && QFileInfo::exists(partPath);
            if (!removeAbandoned(partPath))
                continue;
            unlistOutput(entryPath);
            if (existed)
                ++removed;
        } catch (...) {
            platform::logFailure(QStringLiteral("[Cvf] remove abandoned output"), std::current_exception());
        }
    }
    return removed;
}

// The output is written to a new private file beside the target and renamed
// over it only on success: a failure never leaves a partial output, and an
// earlier file at the target stays as it was until the new one is complete.
// Created in a worker: listing it syncs a file and a folder.
class PendingOutput {
public:
    explicit PendingOutput(const QString &target) : m_target(target)
    {
        const QFileInfo info(target);
        if (info.isDir())
            throw FileSystemException(QStringLiteral("Output path is a folder"), target);
        QByteArray pattern =
            QFile::encodeName(info.absolutePath() + QLatin1Char('/') + QLatin1String(kPartPrefix) + "XXXXXX");
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            throw FileSystemException(systemError(QStringLiteral("Cannot create file")), target);
        m_tempPath = QFile::decodeName(pattern);
        m_file = std::make_shared<Fd>(fd, target);
        // A new file nobody else has opened: the lock is ours at once.
        ::flock(fd, LOCK_EX | LOCK_NB);
        m_entry = listOutput(m_tempPath);
    }
    ~PendingOutput()
    {
        if (!m_committed) {
            ::unlink(QFile::encodeName(m_tempPath).constData());
            unlistOutput(m_entry);
        }
    }
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    static QCoro::Task<std::shared_ptr<PendingOutput>> create(QString target)
    {
        auto creating = [target] { return std::make_shared<PendingOutput>(target); };
        QCoro::Task<std::shared_ptr<PendingOutput>> created = platform::runInWorker(std::move(creating));
        co_return co_await std::move(created);
    }

    const std::shared_ptr<Fd> &file() const { return m_file; }

    // Renames the new file over the target, or removes it, in a worker:
    // dropping a large earlier file at the target, or a large partial
    // output, takes the file system a while. A durable commit puts the new
    // file on disk before the rename and the new name after it, so a crash
    // or power cut never leaves a torn file where a whole one stood.
    QCoro::Task<void> commit(bool durable)
    {
        auto rename = [temp = m_tempPath, target = m_target, file = m_file, entry = m_entry, durable] {
            if (durable) {
                while (::fdatasync(file->fd()) != 0) {
                    if (errno != EINTR)
                        throw FileSystemException(systemError(QStringLiteral("Cannot sync file")), target);
                }
            }
            if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
                throw FileSystemException(systemError(QStringLiteral("Cannot replace file")), target);
            if (durable)
                platform::syncFolder(QFileInfo(target).absolutePath());
            unlistOutput(entry);
        };
        QCoro::Task<void> renaming = platform::runInWorker(std::move(rename));
        co_await std::move(renaming);
        m_committed = true;
    }

    QCoro::Task<void> discard()
    {
        auto remove = [temp = m_tempPath, entry = m_entry] {
            ::unlink(QFile::encodeName(temp).constData());
            unlistOutput(entry);
        };
        QCoro::Task<void> removing = platform::runInWorker(std::move(remove));
        co_await std::move(removing);
        m_committed = true;
    }

private:
    QString m_target;
    QString m_tempPath;
    QString m_entry; // in the list of outputs in progress
    std::shared_ptr<Fd> m_file;
    bool m_committed = false;
};

// ---- Pieces ------------------------------------------------------------------

QThreadPool &piecePool()
{
    // Kept for the life of the process: its threads must not be torn down
    // while a late piece still runs during shutdown.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

struct PieceLayout {
    qint64 size = 0;  // plaintext bytes in all
    qint64 chunk = 0; // plaintext bytes per full piece
    qint64 count = 0;

    qint64 plainLength(qint64 index) const { return std::min(chunk, size - index * chunk); }
};

qint64 pieceCount(qint64 size, qint64 chunk) { return size == 0 ? 1 : (size - 1) / chunk + 1; }

QByteArray pieceNonce(const QByteArray &prefix, qint64 index, qint64 count)
{
    QByteArray nonce = prefix;
    appendBigEndian(nonce, quint32(index));
    nonce.append(char(index == count - 1 ? 1 : 0));
    return nonce;
}

// What a call shares with its piece workers. The content key is wiped when
// the last of them lets go.
struct PieceContext {
    SecretBytes key;
    QByteArray noncePrefix;
    PieceLayout layout;
    std::shared_ptr<const ByteSource> input;
    std::shared_ptr<Fd> output;
    qint64 sealedBase = 0;  // where the sealed pieces begin in the container
    qint64 inputLength = 0; // the container's length, taken once when opening
};

struct PieceResult {
    QByteArray bytes;  // what goes to the output
    qint64 offset = 0; // and where
    std::exception_ptr error;
};

// Seals or opens one piece into `buffer` (a spare one from an earlier
// piece, or empty), which comes back as the result's bytes.
using PieceWork = PieceResult (*)(const PieceContext &, qint64 index, QByteArray buffer);

// Carries progress from the piece workers to the caller's thread. Workers
// queue fractions and wake the caller; the task delivers whatever is still
// queued before it completes and then closes the relay, so no progress call
// ever runs after the task has ended (the callback's captured state, a dialog
// for instance, may be gone by then). Deleted on the caller's thread,
// whichever thread lets go of it last.
class ProgressRelay : public QObject {
public:
    explicit ProgressRelay(CvfProgress onProgress) : m_onProgress(std::move(onProgress)) {}

    static std::shared_ptr<ProgressRelay> create(CvfProgress onProgress)
    {
        if (!onProgress)
            return nullptr;
        return std::shared_ptr<ProgressRelay>(new ProgressRelay(std::move(onProgress)),
                                              [](ProgressRelay *relay) { relay->deleteLater(); });
    }

    // Any thread.
    void post(double fraction)
    {
        QMutexLocker lock(&m_mutex);
        m_pending.push_back(fraction);
        if (m_wakePosted)
            return;
        m_wakePosted = true;
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }

    // The caller's thread: delivers what is queued, in order.
    void deliver()
    {
        std::vector<double> fractions;
        {
            QMutexLocker lock(&m_mutex);
            fractions.swap(m_pending);
            m_wakePosted = false;
        }
        if (m_closed)
            return;
        for (double fraction : fractions)
            m_onProgress(fraction);
    }

    // The caller's thread, when the task ends: nothing is delivered after this.
    void close()
    {
        deliver();
        m_closed = true;
    }

private:
    CvfProgress m_onProgress;
    QMutex m_mutex;
    std::vector<double> m_pending;
    bool m_wakePosted = false;
    bool m_closed = false;
};

// Seals or opens the pieces on the piece pool with a bounded window of them
// in flight, and writes them in order as they become ready, all off the
// event loop: whichever worker finishes the next piece to write takes the
// writer's turn and also writes the pieces that finished before it. Each
// write starts one more piece. Progress is posted to the caller's thread
// once per piece written. After a failure no piece starts; the run ends when
// the pieces already running have finished, with the first failure in piece
// order.
class PiecePipeline : public std::enable_shared_from_this<PiecePipeline> {
public:
    PiecePipeline(std::shared_ptr<const PieceContext> context, PieceWork work, std::shared_ptr<ProgressRelay> progress)
        : m_context(std::move(context)), m_work(work), m_progress(std::move(progress))
    {
        const qint64 pieceBytes = m_context->layout.chunk + kAeadTagBytes;
        m_window = std::max<qint64>(
            1, std::min<qint64>(std::clamp(QThread::idealThreadCount() + 2, 4, 10), kWindowBytes / pieceBytes));
    }

    QFuture<void> start()
    {
        QMutexLocker lock(&m_mutex);
        m_done.start();
        submitLocked();
        return m_done.future();
    }

    std::exception_ptr failure() const
    {
        QMutexLocker lock(&m_mutex);
        return m_failure;
    }

    ~PiecePipeline() { dropBuffersLocked(); }

private:
    // Opened pieces are plaintext: their buffers are wiped before they go.
    void dropBuffersLocked()
    {
        for (auto &[index, piece] : m_ready)
            secureWipe(piece.bytes);
        m_ready.clear();
        for (QByteArray &buffer : m_spare)
            secureWipe(buffer);
        m_spare.clear();
    }

    void submitLocked()
    {
        while (!m_failure && m_nextToStart < m_context->layout.count && m_nextToStart - m_nextToWrite < m_window) {
            const qint64 index = m_nextToStart++;
            ++m_running;
            QByteArray buffer;
            if (!m_spare.empty()) {
                buffer = std::move(m_spare.back());
                m_spare.pop_back();
            }
            piecePool().start([self = shared_from_this(), index, buffer = std::move(buffer)]() mutable {
                PieceResult result;
                try {
                    result = self->m_work(*self->m_context, index, std::move(buffer));
                } catch (...) {
                    result.error = std::current_exception();
                }
                self->pieceDone(index, std::move(result));
            });
        }
    }

    void pieceDone(qint64 index, PieceResult result)
    {
        QMutexLocker lock(&m_mutex);
        --m_running;
        if (!m_failure)
            m_ready.emplace(index, std::move(result));
        if (!m_writing) {
            m_writing = true;
            writeReadyLocked(lock);
            m_writing = false;
        }
        if (m_failure)
            dropBuffersLocked();
        if (!m_finished && m_running == 0 && !m_writing
            && (m_failure || m_nextToWrite == m_context->layout.count)) {
            m_finished = true;
            m_done.finish();
        }
    }

    void writeReadyLocked(QMutexLocker<QMutex> &lock)
    {
        const PieceLayout &layout = m_context->layout;
        while (!m_failure) {
            const auto it = m_ready.find(m_nextToWrite);
            if (it == m_ready.end())
                return;
            PieceResult piece = std::move(it->second);
            m_ready.erase(it);
            if (piece.error) {
                m_failure = piece.error;
                secureWipe(piece.bytes);
                return;
            }
            lock.unlock();
            std::exception_ptr error;
            try {
                m_context->output->writeAt(piece.bytes.constData(), piece.bytes.size(), piece.offset);
            } catch (...) {
                error = std::current_exception();
            }
            if (!error && m_progress) {
                const qint64 done = std::min(layout.size, (m_nextToWrite + 1) * layout.chunk);
                m_progress->post(layout.size == 0 ? 1.0 : double(done) / double(layout.size));
            }
            lock.relock();
            if (error) {
                m_failure = error;
                secureWipe(piece.bytes);
                return;
            }
            // Buffers go round instead of back to the allocator: no page
            // faults for fresh memory, and no more than the window in use.
            m_spare.push_back(std::move(piece.bytes));
            ++m_nextToWrite;
            submitLocked();
        }
    }

    const std::shared_ptr<const PieceContext> m_context;
    const PieceWork m_work;
    const std::shared_ptr<ProgressRelay> m_progress;
    qint64 m_window = 1;

    mutable QMutex m_mutex;
    std::map<qint64, PieceResult> m_ready;
    std::vector<QByteArray> m_spare;
    qint64 m_nextToStart = 0;
    qint64 m_nextToWrite = 0; // also the count of pieces written
    qint64 m_running = 0;
    bool m_writing = false;
    bool m_finished = false;
    std::exception_ptr m_failure;
    QPromise<void> m_done;
};

QCoro::Task<void> runPieces(std::shared_ptr<const PieceContext> context, PieceWork work, CvfProgress onProgress)
{
    const std::shared_ptr<ProgressRelay> progress = ProgressRelay::create(std::move(onProgress));
    auto pipeline = std::make_shared<PiecePipeline>(std::move(context), work, progress);
    QFuture<void> done = pipeline->start();
    co_await done;
    // The workers have posted their last fraction before the future finished.
    if (progress)
        progress->close();
    if (const std::exception_ptr failure = pipeline->failure())
        std::rethrow_exception(failure);
}

// ---- Header ------------------------------------------------------------------

struct ParsedHeader {
    CvfInfo info;
    SecretBytes key;
    QByteArray noncePrefix;
    qint64 bodyOffset = 0;
};

[[noreturn]] void badHeader() { throw FormatException(QStringLiteral("Invalid .cvf header")); }

class HeaderReader {
public:
    explicit HeaderReader(const ByteSource &file) : m_file(file) {}

    QByteArray read(qint64 length)
    {
        QByteArray bytes(length, Qt::Uninitialized);
        if (m_file.readAt(bytes.data(), length, m_offset) != length)
            throw FormatException(QStringLiteral("Truncated .cvf"));
        m_offset += length;
        return bytes;
    }
    qint64 offset() const { return m_offset; }

private:
    const ByteSource &m_file;
    qint64 m_offset = 0;
};

qint64 readInteger(const platform::Json &value)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<quint64>();
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(v);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    badHeader();
}

QString readText(const platform::Json &value)
{
    if (!value.is_string())
        badHeader();
    return platform::fromStd(value.get<std::string>());
}

ParsedHeader readHeader(const ByteSource &file, const SlotKekSource &kekFor)
{
    HeaderReader reader(file);
    const QByteArray start = reader.read(5);
    if (std::memcmp(start.constData(), kMagic, 4) != 0)
        throw FormatException(QStringLiteral("Not a .cvf file"));
    if (quint8(start[4]) != kVersion)
        throw FormatException(QStringLiteral("Unsupported .cvf version: %1").arg(quint8(start[4])));
    const QByteArray fixed = reader.read(KeySlotHeader::kFixedBytes);
    const int slotCount = KeySlotHeader::slotCountIn(fixed);
    if (slotCount == 0)
        throw FormatException(QStringLiteral("No slots in .cvf"));
    const KeySlotHeader slots = KeySlotHeader::read(fixed + reader.read(qint64(slotCount) * kKeySlotBytes));
    ParsedHeader header;
    header.noncePrefix = reader.read(kNoncePrefixBytes);
    const quint32 sealedLength = readBigEndian<quint32>(reader.read(4), 0);
    if (sealedLength < kAeadTagBytes || sealedLength > kCvfMaxSealedHeaderBytes)
        throw FormatException(QStringLiteral("Bad .cvf header length"));
    const QByteArray headerNonce = reader.read(kAeadNonceBytes);
    const QByteArray sealedHeader = reader.read(sealedLength);
    header.bodyOffset = reader.offset();

    header.key = openSlotHeader(slots, kekFor);
    const std::optional<QByteArray> plain = xchacha20Poly1305Open(header.key, headerNonce, sealedHeader);
    if (!plain)
        throw AuthenticationFailure();

    const platform::Json json = platform::parseJson(*plain, QStringLiteral("Invalid .cvf header"));
    if (!json.is_object())
        badHeader();
    CvfInfo &info = header.info;
    const auto field = [&](const char *name) -> const platform::Json & {
        const auto it = json.find(name);
        if (it == json.end())
            badHeader();
        return *it;
    };
    const platform::Json &size = field("size");
    if (!size.is_number_integer())
        badHeader();
    if (size.is_number_unsigned() ? size.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                                  : size.get<qint64>() < 0)
        throw FormatException(QStringLiteral("Bad .cvf size"));
    info.size = readInteger(size);
    info.name = readText(field("name"));
    info.chunk = readInteger(field("chunk"));
    info.sentAt = epochMsToTime(readInteger(field("sentAt")));
    if (const auto note = json.find("note"); note != json.end() && !note->is_null())
        info.note = readText(*note);
    if (const auto to = json.find("to"); to != json.end() && !to->is_null()) {
        if (!to->is_array())
            badHeader();
        QStringList list;
        for (const platform::Json &address : *to)
            list.append(readText(address));
        info.to = list;
    }
    info.sender = encodeIdentityAddress(slots.senderPub);
    return header;
}

ParsedHeader readHeader(const ByteSource &file, const IdentityKeys &own)
{
    return readHeader(file, [&own](QByteArrayView ephPub, QByteArrayView senderPub) {
        return slotKekNow(ephPub, own, senderPub);
    });
}

// The pieces the header promises, refused when a reader must not try them.
PieceLayout bodyLayout(const CvfInfo &info)
{
    if (info.chunk < 1 || info.chunk > kCvfMaxChunkBytes)
        throw FormatException(QStringLiteral("Bad chunk size"));
    const qint64 count = pieceCount(info.size, info.chunk);
    // No writer makes more pieces than the 32-bit index counts; the body of
    // such a header can only be cut short.
    if (count > kMaxPieces)
        throw FormatException(QStringLiteral("Truncated .cvf body"));
    return {info.size, info.chunk, count};
}

void checkBodyEnd(const ByteSource &input, qint64 bodyOffset, const PieceLayout &layout)
{
    // count * (chunk + 16) <= 2^32 * (64 MiB + 16): no overflow in 64 bits.
    if (input.length() != bodyOffset + layout.size + layout.count * kAeadTagBytes)
        throw FormatException(QStringLiteral("Trailing data after .cvf body"));
}

// ---- Sealing and opening of one piece ------------------------------------------

// Wipes a piece's buffer when the piece fails: a buffer that goes round holds
// an earlier piece.
class WipeUnlessKept {
public:
    explicit WipeUnlessKept(QByteArray &buffer) : m_buffer(buffer) {}
    ~WipeUnlessKept()
    {
        if (!m_kept)
            secureWipe(m_buffer);
    }
    WipeUnlessKept(const WipeUnlessKept &) = delete;
    WipeUnlessKept &operator=(const WipeUnlessKept &) = delete;
    QByteArray keep()
    {
        m_kept = true;
        return std::move(m_buffer);
    }

private:
    QByteArray &m_buffer;
    bool m_kept = false;
};

// Sizes a piece buffer for `bytes`. A buffer is made at the size it is first
// needed (a whole sealed piece, but for the last) and then goes round: never
// grown by Qt's doubling, which would double what the final wipe touches,
// and never moved while it holds an earlier piece.
void sizePieceBuffer(QByteArray &buffer, qint64 bytes)
{
    if (buffer.capacity() < bytes) {
        secureWipe(buffer);
        buffer.reserve(bytes);
    }
    buffer.resize(bytes);
}

PieceResult sealPiece(const PieceContext &context, qint64 index, QByteArray buffer)
{
    WipeUnlessKept guard(buffer);
    const qint64 length = context.layout.plainLength(index);
    sizePieceBuffer(buffer, length + kAeadTagBytes);
    if (context.input->readAt(buffer.data(), length, index * context.layout.chunk) != length)
        throw FileSystemException(QStringLiteral("Input file changed during encryption"), context.input->path());
    xchacha20Poly1305SealInto(context.key, pieceNonce(context.noncePrefix, index, context.layout.count),
                              QByteArrayView(buffer.constData(), length), buffer.data());
    return {guard.keep(), context.sealedBase + index * (context.layout.chunk + kAeadTagBytes), nullptr};
}

PieceResult openPiece(const PieceContext &context, qint64 index, QByteArray buffer)
{
    WipeUnlessKept guard(buffer);
    const qint64 length = context.layout.plainLength(index);
    const qint64 offset = context.sealedBase + index * (context.layout.chunk + kAeadTagBytes);
    // The header may promise a piece the file does not hold: refuse it before
    // taking memory for it.
    if (context.inputLength - offset < length + kAeadTagBytes)
        throw FormatException(QStringLiteral("Truncated .cvf body"));
    sizePieceBuffer(buffer, length + kAeadTagBytes);
    if (context.input->readAt(buffer.data(), buffer.size(), offset) != buffer.size())
        throw FormatException(QStringLiteral("Truncated .cvf body"));
    if (!xchacha20Poly1305OpenInto(context.key, pieceNonce(context.noncePrefix, index, context.layout.count), buffer,
                                   buffer.data()))
        throw AuthenticationFailure();
    buffer.truncate(length);
    return {guard.keep(), index * context.layout.chunk, nullptr};
}

} // namespace

// ---- Public operations -----------------------------------------------------------

QCoro::Task<void> encryptCvf(QString inputPath, std::optional<QString> nameOverride, QString outputPath,
                             QStringList recipients, IdentityKeys sender, std::optional<QString> note,
                             CvfProgress onProgress)
{
    const QList<QByteArray> slotKeys = collectSlotPubs(recipients, sender);
    const QStringList listed = listedRecipients(recipients, sender);

    std::shared_ptr<Fd> input = openForReading(inputPath);
    const qint64 size = input->length();
    // Files of the kernel's pseudo file systems (/proc/self/environ) say
    // they are empty and still hold text: sealing them by their size would
    // give an empty container and claim success.
    if (size == 0) {
        char probe = 0;
        if (input->readAt(&probe, 1, 0) != 0)
            throw FileSystemException(QStringLiteral("Cannot seal a file that holds more than its size says"), inputPath);
    }
    const qint64 count = pieceCount(size, kCvfChunkBytes);
    if (count > kMaxPieces)
        throw platform::ArgumentError(QStringLiteral("File too large"));

    platform::Json header = platform::Json::object();
    header["name"] = platform::toStd(nameOverride ? *nameOverride : inputPath.section(QLatin1Char('/'), -1));
    header["size"] = size;
    header["chunk"] = kCvfChunkBytes;
    header["sentAt"] = platform::Clock::instance().nowMs();
    if (note && !note->isEmpty())
        header["note"] = platform::toStd(*note);
    if (!listed.isEmpty()) {
        platform::Json to = platform::Json::array();
        for (const QString &address : listed)
            to.push_back(platform::toStd(address));
        header["to"] = to;
    }
    const QByteArray headerBytes = platform::jsonBytes(header);
    if (headerBytes.size() + kAeadTagBytes > kCvfMaxSealedHeaderBytes)
        throw platform::ArgumentError(note && !note->isEmpty() ? QStringLiteral("Note too long")
                                                               : QStringLiteral("File header too large"));

    const QByteArray senderPub = sender.x25519Public();
    auto context = std::make_shared<PieceContext>();
    context->key = SecretBytes::random(32);
    // Up to 255 slots cost two X25519 each: made in a worker.
    auto wrap = [context, slotKeys, sender = std::move(sender)] {
        return wrapKeySlotsNow(context->key, slotKeys, sender);
    };
    QCoro::Task<WrappedKeySlots> wrapping = platform::runInWorker(std::move(wrap));
    const WrappedKeySlots wrapped = co_await std::move(wrapping);
    const QByteArray headerNonce = randomBytes(kAeadNonceBytes);
    const QByteArray sealedHeader = xchacha20Poly1305Seal(context->key, headerNonce, headerBytes);
    context->noncePrefix = randomBytes(kNoncePrefixBytes);
    context->layout = {size, kCvfChunkBytes, count};
    context->input = input;

    QByteArray start;
    start.append(kMagic, 4);
    start.append(char(kVersion));
    KeySlotHeader{senderPub, wrapped.ephPub, wrapped.slots}.appendTo(start);
    start.append(context->noncePrefix);
    appendBigEndian(start, quint32(sealedHeader.size()));
    start.append(headerNonce);
    start.append(sealedHeader);
    context->sealedBase = start.size();

    QCoro::Task<std::shared_ptr<PendingOutput>> creating = PendingOutput::create(outputPath);
    const std::shared_ptr<PendingOutput> output = co_await std::move(creating);
    context->output = output->file();
    std::exception_ptr failure;
    try {
        auto writeStart = [file = output->file(), start] { file->writeAt(start.constData(), start.size(), 0); };
        QCoro::Task<void> writing = platform::runInWorker(std::move(writeStart));
        co_await std::move(writing);
        QCoro::Task<void> pieces = runPieces(context, sealPiece, std::move(onProgress));
        co_await std::move(pieces);
        // A file cut short after its pieces were read has still shrunk while
        // it was sealed; one that grew is sealed at its length when sealing
        // began.
        if (input->length() < size)
            throw FileSystemException(QStringLiteral("Input file changed during encryption"), inputPath);
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<void> settling = failure ? output->discard() : output->commit(true);
    co_await std::move(settling);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<CvfInfo> decryptCvf(QString inputPath, QString outputPath, IdentityKeys own, CvfProgress onProgress)
{
    std::shared_ptr<Fd> input = openForReading(inputPath);
    auto read = [input, own = std::move(own)] { return readHeader(*input, own); };
    QCoro::Task<ParsedHeader> reading = platform::runInWorker(std::move(read));
    ParsedHeader header = co_await std::move(reading);

    auto context = std::make_shared<PieceContext>();
    context->key = std::move(header.key);
    context->noncePrefix = header.noncePrefix;
    context->input = input;
    context->inputLength = input->length();
    context->sealedBase = header.bodyOffset;
    context->layout = bodyLayout(header.info);

    QCoro::Task<std::shared_ptr<PendingOutput>> creating = PendingOutput::create(outputPath);
    const std::shared_ptr<PendingOutput> output = co_await std::move(creating);
    context->output = output->file();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> pieces = runPieces(context, openPiece, std::move(onProgress));
        co_await std::move(pieces);
        checkBodyEnd(*input, header.bodyOffset, context->layout);
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<void> settling = failure ? output->discard() : output->commit(false);
    co_await std::move(settling);
    if (failure)
        std::rethrow_exception(failure);
    co_return header.info;
}

QCoro::Task<CvfInfo> readCvfInfo(QString path, IdentityKeys own)
{
    std::shared_ptr<Fd> input = openForReading(path);
    auto read = [input, own = std::move(own)] { return readHeader(*input, own); };
    QCoro::Task<ParsedHeader> reading = platform::runInWorker(std::move(read));
    const ParsedHeader header = co_await std::move(reading);
    co_return header.info;
}

CvfInfo readCvfInfoBytes(QByteArrayView container, const SlotKekSource &kekFor)
{
    const MemorySource source(container);
    return readHeader(source, kekFor).info;
}

CvfOpened openCvfBytes(QByteArrayView container, const SlotKekSource &kekFor)
{
    // The source lives on this stack frame; the context only borrows it.
    const MemorySource source(container);
    ParsedHeader header = readHeader(source, kekFor);
    PieceContext context;
    context.key = std::move(header.key);
    context.noncePrefix = header.noncePrefix;
    context.input = std::shared_ptr<const ByteSource>(&source, [](const ByteSource *) {});
    context.inputLength = source.length();
    context.sealedBase = header.bodyOffset;
    context.layout = bodyLayout(header.info);
    CvfOpened opened{header.info, {}};
    for (qint64 index = 0; index < context.layout.count; ++index) {
        PieceResult piece = openPiece(context, index, {});
        opened.content.append(piece.bytes);
        secureWipe(piece.bytes);
    }
    checkBodyEnd(source, header.bodyOffset, context.layout);
    return opened;
}

QCoro::Task<int> removeAbandonedCvfOutputs()
{
    auto sweeping = [] { return sweepAbandonedOutputs(); };
    QCoro::Task<int> swept = platform::runInWorker(std::move(sweeping));
    co_return co_await std::move(swept);
}

QCoro::Task<bool> looksLikeCvf(QString path)
{
    const std::shared_ptr<Fd> input = openForReading(path);
    char start[4];
    co_return input->readAt(start, 4, 0) == 4 && std::memcmp(start, kMagic, 4) == 0;
}

} // namespace corvane
