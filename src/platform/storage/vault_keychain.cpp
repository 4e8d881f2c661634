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
#include <map>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

using vault::VaultKeys;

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

} // namespace

namespace detail {

struct VaultState {
    QString service;
    QString folder;
    std::shared_ptr<Keychain> secrets;
    SerialQueue queue;
    std::optional<VaultKeys> keys;
    bool opened = false;

    // The values last read or written, each with the identity of the file it
    // came from. A long chat is one item of megabytes that its store reads
    // back before every append; a file whose identity has not changed holds
    // the same sealing, so it is not read, opened and decoded again. Another
    // instance's write makes a new file, and so a new identity.
    struct Cached {
        QString value;
        vault::FileIdentity identity;
        quint64 used = 0;
    };
    std::map<QString, Cached> cache;
    qsizetype cachedChars = 0;
    quint64 uses = 0;
    static constexpr qsizetype kCacheChars = qsizetype(16) << 20;

    void remember(const QString &key, const QString &value, const vault::FileIdentity &identity)
    {
        forget(key);
        if (value.size() > kCacheChars)
            return;
        while (cachedChars + value.size() > kCacheChars) {
            auto oldest = std::min_element(cache.begin(), cache.end(),
                                           [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
            forget(oldest->first);
        }
        cache[key] = Cached{value, identity, ++uses};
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
    std::optional<vault::FileIdentity> known;
    if (auto it = s->cache.find(key); it != s->cache.end())
        known = it->second.identity;
    struct Outcome {
        bool cached = false;
        std::optional<QString> value;
        vault::FileIdentity identity;
    };
    auto opened = onDisk([keys = *s->keys, service = s->service, folder = s->folder, key, known]() -> Outcome {
        const QString name = vault::itemFileName(keys, key);
        const QString path = QDir(folder).filePath(name);
        if (known && vault::identityOf(path) == known)
            return Outcome{true, std::nullopt, *known};
        const std::optional<vault::ItemFile> file = vault::readItemFile(path);
        if (!file)
            return Outcome{};
        const std::optional<QByteArray> plain = vault::openItem(keys, service, name, file->bytes);
        if (!plain)
            damaged(key);
        return Outcome{false, QString::fromUtf8(*plain), file->identity};
    });
    const Outcome outcome = co_await std::move(opened);
    if (outcome.cached) {
        auto it = s->cache.find(key);
        if (it != s->cache.end() && it->second.identity == outcome.identity) {
            it->second.used = ++s->uses;
            // A local copy first: returned straight from the map, the cached
            // string itself was moved out (g++ 12, QCoro 0.8).
            std::optional<QString> value = it->second.value;
            co_return value;
        }
        // Changed meanwhile (a removeAll): read it whole.
        co_return co_await readItem(s, key);
    }
    if (outcome.value)
        s->remember(key, *outcome.value, outcome.identity);
    else
        s->forget(key);
    co_return outcome.value;
}

QCoro::Task<void> writeItem(std::shared_ptr<State> s, QString key, QString value)
{
    co_await loadKey(s, true);
    s->forget(key);
    auto written = onDisk([keys = *s->keys, service = s->service, folder = s->folder, key, value] {
        const QString name = vault::itemFileName(keys, key);
        makeVaultFolder(folder);
        return vault::writeItemFile(folder, name, vault::sealItem(keys, service, name, value.toUtf8()));
    });
    const vault::FileIdentity identity = co_await std::move(written);
    s->remember(key, value, identity);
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
            if (co_await readItem(s, key) != value)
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
            removeFileDurably(QDir(folder).filePath(vault::itemFileName(keys, key)));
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
