#include "platform/storage/vault_keychain.h"

#include "platform/core/codecs.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "platform/core/serial_queue.h"
#include "platform/core/worker.h"
#include "platform/storage/vault_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

using vault::VaultKeys;
using vault::FileIdentity;

// Keychain failures are PlatformExceptions; a file failure names its file.
template <typename Fn>
auto onDisk(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn &>>
{
    auto wrapped = [fn = std::move(fn)]() mutable {
        try {
            return fn();
        } catch (const FileSystemException &e) {
            throw PlatformException(QStringLiteral("file_error"), e.message() + QStringLiteral(": ") + e.path());
        }
    };
    return runInWorker(std::move(wrapped));
}

[[noreturn]] void damaged(const QString &key)
{
    throw PlatformException(QStringLiteral("item_damaged"),
                            QStringLiteral("Keychain item \"%1\" cannot be opened: its file is damaged or "
                                           "belongs to another item or vault")
                                .arg(key));
}

// Holds the folder's lock while the vault key is made, so two instances on
// one folder never make two keys.
class FolderLock {
public:
    explicit FolderLock(const QString &folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw FileSystemException(QStringLiteral("Cannot open keychain folder"), folder);
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                throw FileSystemException(QStringLiteral("Cannot lock keychain folder"), folder);
            }
        }
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};

void makeVaultFolder(const QString &folder)
{
    makeFolderDurably(folder);
    ensurePrivateDir(folder);
}


// An item on disk: its file, the nonce its pieces are bound to, and how many
// pieces follow it with how many characters in all.
struct ItemShape {
    vault::FileIdentity identity;
    QByteArray nonce;
    int pieces = 0;
    qsizetype pieceChars = 0;
};

// Values this long grow by pieces; shorter ones are rewritten whole, which
// costs about as much as a piece.
constexpr qsizetype kPieceMinChars = 64 * 1024;
// A rewrite folds the pieces in once they are this many, or hold this share
// of the value, so a read never gathers more than a few.
constexpr int kMaxPieces = 64;
constexpr qsizetype kMaxPieceShare = 4;

// Where two values first differ, never inside a surrogate pair.
qsizetype commonPrefix(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    constexpr qsizetype kBlock = 4096;
    qsizetype at = 0;
    while (at + kBlock <= n && std::memcmp(x + at, y + at, kBlock * sizeof(QChar)) == 0)
        at += kBlock;
    at = std::mismatch(x + at, x + n, y + at).first - x;
    if (at > 0 && at < b.size() && QChar::isLowSurrogate(b[at].unicode()))
        --at;
    return at;
}

struct ItemRead {
    std::optional<QString> value;
    ItemShape shape;
};

// The item's whole value: its file, then its pieces in order.
ItemRead readWhole(const VaultKeys &keys, const QString &service, const QString &folder, const QString &key)
{
    const QString name = vault::itemFileName(keys, key);
    const QDir dir(folder);
    const std::optional<vault::ItemFile> file = vault::readItemFile(dir.filePath(name));
    if (!file)
        return {};
    const std::optional<QByteArray> plain = vault::openItem(keys, service, name, file->bytes);
    if (!plain)
        damaged(key);
    ItemRead read{QString::fromUtf8(*plain), ItemShape{file->identity, vault::nonceOf(file->bytes)}};
    for (int n = 1;; ++n) {
        const std::optional<vault::ItemFile> piece = vault::readItemFile(dir.filePath(vault::pieceFileName(name, n)));
        if (!piece)
            break;
        const vault::Piece opened = vault::openPiece(keys, service, name, n, read.shape.nonce, piece->bytes);
        if (opened.state == vault::Piece::State::stale)
            break; // left by a rewrite that was cut short
        if (opened.state == vault::Piece::State::damaged || opened.keep > quint64(read.value->size()))
            damaged(key);
        const QString tail = QString::fromUtf8(opened.tail);
        read.value->truncate(qsizetype(opened.keep));
        read.value->append(tail);
        read.shape.pieces = n;
        read.shape.pieceChars += tail.size();
    }
    return read;
}

// Whether the item's files are still those the shape describes.
bool unchanged(const QString &folder, const QString &name, const ItemShape &shape)
{
    const QDir dir(folder);
    return vault::identityOf(dir.filePath(name)) == shape.identity &&
           !vault::identityOf(dir.filePath(vault::pieceFileName(name, shape.pieces + 1)));
}

} // namespace

namespace detail {

struct VaultState {
    QString service;
    QString folder;
    std::shared_ptr<Keychain> secrets;
    SerialQueue queue;
    std::optional<VaultKeys> keys;
    bool opened = false;

    // The values last read or written, each with what its files were then.
    // A long chat is one item of megabytes that its store reads back before
    // every append; an item file whose identity has not changed, and that
    // has no piece beyond the known ones, holds the same value, so it is not
    // read, opened and decoded again. Another instance's write makes a new
    // file, and so a new identity, or adds a piece.
    struct Cached {
        QString value;
        ItemShape shape;
        quint64 used = 0;
    };
    std::map<QString, Cached> cache;
    qsizetype cachedChars = 0;
    quint64 uses = 0;
    static constexpr qsizetype kCacheChars = qsizetype(16) << 20;

    void remember(const QString &key, const QString &value, const ItemShape &shape)
    {
        forget(key);
        if (value.size() > kCacheChars)
            return;
        while (cachedChars + value.size() > kCacheChars) {
            auto oldest = std::min_element(cache.begin(), cache.end(),
                                           [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
            forget(oldest->first);
        }
        cache[key] = Cached{value, shape, ++uses};
        cachedChars += value.size();
    }
    void forget(const QString &key)
    {
        auto it = cache.find(key);
        if (it == cache.end())
            return;
        cachedChars -= it->second.value.size();
        cache.erase(it);
    }
    void forgetAll()
    {
        cache.clear();
        cachedChars = 0;
    }

    QString keyItemName() const { return service.toLower() + QStringLiteral(".keychain.vault"); }
};

} // namespace detail

namespace {

using State = detail::VaultState;

QCoro::Task<void> loadKey(std::shared_ptr<State> s, bool create)
{
    if (s->keys)
        co_return;
    const QString name = s->keyItemName();
    std::optional<QString> text = co_await s->secrets->read(name);
    std::shared_ptr<FolderLock> lock;
    if (!text && create) {
        auto locked = onDisk([folder = s->folder] {
            makeVaultFolder(folder);
            return std::make_shared<FolderLock>(folder);
        });
        lock = co_await std::move(locked);
        // Another instance may have made the key while this one waited.
        text = co_await s->secrets->read(name);
        if (!text) {
            QByteArray key(vault::kVaultKeyBytes, Qt::Uninitialized);
            randombytes_buf(key.data(), size_t(key.size()));
            const QString encoded = QString::fromLatin1(encodeBase64(key));
            sodium_memzero(key.data(), size_t(key.size()));
            co_await s->secrets->write(name, encoded);
            text = co_await s->secrets->read(name);
            if (text != encoded)
                throw PlatformException(QStringLiteral("keychain_error"),
                                        QStringLiteral("The keychain's vault key was not stored"));
        }
    }
    if (!text)
        co_return;
    std::optional<QByteArray> key = tryDecodeBase64(text->toLatin1());
    if (!key || key->size() != vault::kVaultKeyBytes)
        throw PlatformException(QStringLiteral("vault_key_damaged"), QStringLiteral("The keychain's vault key is damaged"));
    s->keys = vault::deriveKeys(*key);
    sodium_memzero(key->data(), size_t(key->size()));
}

QCoro::Task<std::optional<QString>> readItem(std::shared_ptr<State> s, QString key)
{
    if (!s->keys)
        co_return std::nullopt; // no key, so nothing was ever stored
    std::optional<ItemShape> known;
    if (auto it = s->cache.find(key); it != s->cache.end())
        known = it->second.shape;
    struct Outcome {
        bool cached = false;
        ItemRead read;
    };
    auto opened = onDisk([keys = *s->keys, service = s->service, folder = s->folder, key, known]() -> Outcome {
        if (known && unchanged(folder, vault::itemFileName(keys, key), *known))
            return Outcome{true, ItemRead{std::nullopt, *known}};
        return Outcome{false, readWhole(keys, service, folder, key)};
    });
    const Outcome outcome = co_await std::move(opened);
    if (outcome.cached) {
        auto it = s->cache.find(key);
        if (it != s->cache.end() && it->second.shape.identity == outcome.read.shape.identity &&
            it->second.shape.pieces == outcome.read.shape.pieces) {
            it->second.used = ++s->uses;
            // A local copy first: returned straight from the map, the cached
            // string itself was moved out (g++ 12, QCoro 0.8).
            std::optional<QString> value = it->second.value;
            co_return value;
        }
        // Changed meanwhile (a removeAll): read it whole.
        co_return co_await readItem(s, key);
    }
    if (outcome.read.value)
        s->remember(key, *outcome.read.value, outcome.read.shape);
    else
        s->forget(key);
    co_return outcome.read.value;
}

// A value that keeps most of the one known to be on disk is stored as a
// piece holding only what changed; anything else replaces the item's file
// and drops its pieces. Either way the old or the new value is on disk at
// every moment: a piece appears by one rename, and pieces of a replaced file
// name its old nonce, so they no longer count.
QCoro::Task<void> writeItem(std::shared_ptr<State> s, QString key, QString value)
{
    co_await loadKey(s, true);
    std::optional<State::Cached> known;
    if (auto it = s->cache.find(key); it != s->cache.end() && value.size() >= kPieceMinChars)
        known = it->second;
    s->forget(key);
    auto written = onDisk([keys = *s->keys, service = s->service, folder = s->folder, key, value, known] {
        const QString name = vault::itemFileName(keys, key);
        makeVaultFolder(folder);
        if (known && known->shape.pieces < kMaxPieces && unchanged(folder, name, known->shape)) {
            const qsizetype keep = commonPrefix(known->value, value);
            const qsizetype tail = value.size() - keep;
            if ((known->shape.pieceChars + tail) * kMaxPieceShare <= value.size()) {
                ItemShape shape = known->shape;
                ++shape.pieces;
                shape.pieceChars += tail;
                vault::writeItemFile(folder, vault::pieceFileName(name, shape.pieces),
                                     vault::sealPiece(keys, service, name, shape.pieces, shape.nonce, quint64(keep),
                                                      QStringView(value).sliced(keep).toUtf8()));
                return shape;
            }
        }
        const QByteArray sealed = vault::sealItem(keys, service, name, value.toUtf8());
        ItemShape shape{vault::writeItemFile(folder, name, sealed), vault::nonceOf(sealed)};
        vault::removePieces(folder, name);
        return shape;
    });
    const ItemShape shape = co_await std::move(written);
    s->remember(key, value, shape);
}

QCoro::Task<void> moveIn(std::shared_ptr<State> s)
{
    const QString indexName = SecretServiceKeychain::indexKeyOf(s->service);
    const std::optional<QString> index = co_await s->secrets->read(indexName);
    if (!index)
        co_return;
    for (const QString &key : SecretServiceKeychain::keysInIndex(index)) {
        if (key == s->keyItemName() || key == indexName)
            continue;
        const std::optional<QString> value = co_await s->secrets->read(key);
        if (value) {
            co_await writeItem(s, key, *value);
            const std::optional<QString> moved = co_await readItem(s, key);
            if (moved != value)
                throw PlatformException(QStringLiteral("keychain_error"),
                                        QStringLiteral("Keychain item \"%1\" did not move into the vault").arg(key));
        }
        co_await s->secrets->remove(key);
    }
    co_await s->secrets->remove(indexName);
}

// Once per instance, before its first operation: sweep what killed writes
// left, learn the vault key when there is one, and move in the items an
// earlier build kept in the Secret Service. Until this succeeds it is tried
// again by every operation.
QCoro::Task<void> openVault(std::shared_ptr<State> s)
{
    if (s->opened)
        co_return;
    auto swept = onDisk([folder = s->folder] {
        if (QFileInfo(folder).isDir())
            vault::removeStrayWrites(folder);
    });
    co_await std::move(swept);
    co_await loadKey(s, false);
    co_await moveIn(s);
    s->opened = true;
}

} // namespace

VaultKeychain::VaultKeychain(QString service, QString folder, std::shared_ptr<Keychain> secrets)
    : m_state(std::make_shared<detail::VaultState>())
{
    if (sodium_init() < 0)
        throw StateError(QStringLiteral("libsodium cannot start"));
    m_state->service = std::move(service);
    m_state->folder = std::move(folder);
    m_state->secrets = std::move(secrets);
}

VaultKeychain::~VaultKeychain() = default;

const QString &VaultKeychain::service() const { return m_state->service; }
const QString &VaultKeychain::folder() const { return m_state->folder; }
QString VaultKeychain::keyItemName() const { return m_state->keyItemName(); }

QCoro::Task<std::optional<QString>> VaultKeychain::read(QString key)
{
    auto done = m_state->queue.run([s = m_state, key]() -> QCoro::Task<std::optional<QString>> {
        co_await openVault(s);
        co_return co_await readItem(s, key);
    });
    co_return co_await std::move(done);
}

QCoro::Task<void> VaultKeychain::write(QString key, QString value)
{
    auto done = m_state->queue.run([s = m_state, key, value]() -> QCoro::Task<void> {
        co_await openVault(s);
        co_await writeItem(s, key, value);
    });
    co_await std::move(done);
}

QCoro::Task<void> VaultKeychain::remove(QString key)
{
    auto done = m_state->queue.run([s = m_state, key]() -> QCoro::Task<void> {
        co_await openVault(s);
        s->forget(key);
        if (!s->keys)
            co_return;
        auto removed = onDisk([keys = *s->keys, folder = s->folder, key] {
            const QString name = vault::itemFileName(keys, key);
            removeFileDurably(QDir(folder).filePath(name));
            vault::removePieces(folder, name);
        });
        co_await std::move(removed);
    });
    co_await std::move(done);
}

// The wipe does not depend on opening: a vault whose key or move-in fails
// can still be erased.
QCoro::Task<void> VaultKeychain::removeAll()
{
    auto done = m_state->queue.run([s = m_state]() -> QCoro::Task<void> {
        auto emptied = onDisk([folder = s->folder] {
            QDir dir(folder);
            if (!dir.exists())
                return;
            for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                ::unlink(QFile::encodeName(dir.filePath(name)).constData());
            syncFolder(folder);
        });
        co_await std::move(emptied);
        // Even when a file stayed, the key goes: without it no file opens.
        s->keys.reset();
        s->forgetAll();
        co_await s->secrets->removeAll();
        auto left = onDisk([folder = s->folder] {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size();
        });
        const qsizetype count = co_await std::move(left);
        if (count > 0)
            throw PlatformException(QStringLiteral("delete_failed"),
                                    QStringLiteral("%1 keychain items could not be deleted").arg(count));
        s->opened = true;
    });
    co_await std::move(done);
}

} // namespace platform
