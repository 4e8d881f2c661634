/*
 * Seals values with libsodium and stores them as files that are replaced whole. A caller derives
 * two subkeys, hashes an item's key into a file name, seals the value and hands the bytes to
 * writeItemFile; reading goes back through readItemFile and openItem. Pieces carry the nonce of
 * the item file they extend, so a rewrite of that file, which draws a new nonce, makes them stale
 * without touching them. The step hook is the one piece of state kept between calls. Nothing here
 * calls sodium_init, so the caller must do that first.
 */
#include "platform/storage/vault_files.h"

#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/unique_fd.h"
#include "platform/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::vault {

namespace {

constexpr char kMagic[] = {'K', 'C', 'V'};
constexpr char kVersion = 1;
constexpr qsizetype kHeaderBytes = sizeof(kMagic) + 1;
constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr char kPieceMagic[] = {'K', 'C', 'D'};
constexpr char kPieceVersion = 1;
// Magic and version, the item's nonce, the sequence (4 bytes) and keep (8
// bytes), all big-endian.
constexpr qsizetype kPieceHeaderBytes = sizeof(kPieceMagic) + 1 + kNonceBytes + 4 + 8;
// Part of the derivation: another text gives other subkeys, and files already stored would neither
// be found nor open. The extra array element holds the terminating zero, which is not part of the
// context.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "keyvault";
// Shared by writeItemFile, which builds names with it, and isWriteSibling, which recognises them;
// the two must agree or the sweep misses leftovers.
const QLatin1StringView kSiblingSuffix(".tmp");

// A function-local static, so the slot is constructed on first use and does not depend on the
// initialisation order of other globals.
std::function<void(WriteStep)> &hookSlot()
{
    static std::function<void(WriteStep)> hook;
    return hook;
}

void reached(WriteStep step)
{
    if (const auto &hook = hookSlot())
        hook(step);
}


QByteArray header()
{
    QByteArray h(kMagic, sizeof(kMagic));
    h.append(kVersion);
    return h;
}

// Writes the lowest `bytes` bytes of the value, highest first: 258 in 4 bytes becomes 00 00 01 02.
// Higher bits are dropped.
void appendBigEndian(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

quint64 bigEndian(const char *at, int bytes)
{
    quint64 value = 0;
    // The uchar cast matters where char is signed: a byte of 0x80 would otherwise be sign-extended
    // and set all the bits above it.
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | uchar(at[i]);
    return value;
}

QByteArray additionalData(QByteArray head, const QString &service, const QString &fileName)
{
    // The service is length-prefixed so no service and name pair can be
    // read as another.
    const QByteArray s = service.toUtf8();
    // Without the length, service "ab" with name "c" and service "a" with name "bc" would both
    // give "abc".
    appendBigEndian(head, quint64(s.size()), 4);
    // Names from itemFileName and pieceFileName hold hexadecimal digits, '-' and decimal digits,
    // so Latin-1 keeps them exactly.
    head.append(s).append(fileName.toLatin1());
    return head;
}

QByteArray additionalData(const QString &service, const QString &fileName)
{
    return additionalData(header(), service, fileName);
}

const uchar *bytes(QByteArrayView v) { return reinterpret_cast<const uchar *>(v.data()); }

} // namespace

VaultKeys deriveKeys(QByteArrayView vaultKey)
{
    if (vaultKey.size() != kVaultKeyBytes)
        throw ArgumentError(QStringLiteral("A vault key has 32 bytes"));
    VaultKeys keys{QByteArray(32, Qt::Uninitialized), QByteArray(32, Qt::Uninitialized)};
    // The subkey numbers 1 and 2 are what makes the two keys differ. Swapping or renumbering them
    // would make existing files unreachable.
    crypto_kdf_derive_from_key(reinterpret_cast<uchar *>(keys.names.data()), 32, 1, kKdfContext, bytes(vaultKey));
    crypto_kdf_derive_from_key(reinterpret_cast<uchar *>(keys.seal.data()), 32, 2, kKdfContext, bytes(vaultKey));
    return keys;
}

// The same keys and item key give the same name each time, so an item is found without an index.
// The 32 hash bytes become 64 digits.
QString itemFileName(const VaultKeys &keys, const QString &itemKey)
{
    const QByteArray key = itemKey.toUtf8();
    uchar hash[32];
    crypto_generichash(hash, sizeof hash, bytes(key), size_t(key.size()), bytes(keys.names), size_t(keys.names.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex());
}

namespace {

// `head`, then a fresh nonce and the sealing of `plain` bound to `ad`.
QByteArray sealBehind(QByteArray head, const QByteArray &ad, QByteArrayView plain, const VaultKeys &keys)
{
    const qsizetype at = head.size();
    // The final size is set before any pointer is taken, because resize may move the buffer. With
    // a 4-byte head and 10 bytes of plain text this is 4 + 24 + 10 + 16 = 54 bytes.
    head.resize(at + kNonceBytes + plain.size() + kTagBytes);
    uchar *nonce = reinterpret_cast<uchar *>(head.data()) + at;
    randombytes_buf(nonce, size_t(kNonceBytes));
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &written, bytes(plain),
                                               (unsigned long long)plain.size(), bytes(ad),
                                               (unsigned long long)ad.size(), nullptr, nonce, bytes(keys.seal));
    return head;
}

// What sealBehind sealed after the first `headBytes` of `sealed`, or nothing
// when it does not open. The caller checked that a nonce and a tag fit.
std::optional<QByteArray> openBehind(QByteArrayView sealed, qsizetype headBytes, const QByteArray &ad,
                                     const VaultKeys &keys)
{
    const uchar *nonce = bytes(sealed) + headBytes;
    // Undoes the sum in sealBehind: 54 bytes behind a 4-byte head leave 54 - 4 - 24 = 26 of cipher
    // text, of which 16 are the tag and 10 the value.
    const qsizetype cipherBytes = sealed.size() - headBytes - kNonceBytes;
    QByteArray plain(cipherBytes - kTagBytes, Qt::Uninitialized);
    unsigned long long plainBytes = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<uchar *>(plain.data()), &plainBytes, nullptr,
                                                   nonce + kNonceBytes, (unsigned long long)cipherBytes, bytes(ad),
                                                   (unsigned long long)ad.size(), nonce, bytes(keys.seal)) != 0)
        return std::nullopt;
    return plain;
}

} // namespace

QByteArray sealItem(const VaultKeys &keys, const QString &service, const QString &fileName, QByteArrayView plain)
{
    return sealBehind(header(), additionalData(service, fileName), plain, keys);
}

std::optional<QByteArray> openItem(const VaultKeys &keys, const QString &service, const QString &fileName,
                                   QByteArrayView sealed)
{
    // The shortest valid file seals an empty value: 4 + 24 + 16 = 44 bytes. This check also keeps
    // the sizes in openBehind from going negative.
    if (sealed.size() < kHeaderBytes + kNonceBytes + kTagBytes || !sealed.startsWith(QByteArrayView(header())))
        return std::nullopt;
    return openBehind(sealed, kHeaderBytes, additionalData(service, fileName), keys);
}

// Checks the length but neither magic nor tag, so call it on bytes that openItem accepted or
// sealItem just made.
QByteArray nonceOf(QByteArrayView sealed)
{
    if (sealed.size() < kHeaderBytes + kNonceBytes)
        return {};
    return sealed.sliced(kHeaderBytes, kNonceBytes).toByteArray();
}

QString pieceFileName(const QString &itemFileName, int sequence)
{
    return itemFileName + QLatin1Char('-') + QString::number(sequence);
}

namespace {

// The result serves twice: as the clear start of the file and as the start of the additional data.
// A change to a field's order or width must be matched in kPieceHeaderBytes and openPiece.
QByteArray pieceHeader(int sequence, QByteArrayView itemNonce, quint64 keep)
{
    QByteArray head(kPieceMagic, sizeof(kPieceMagic));
    head.append(kPieceVersion).append(itemNonce);
    appendBigEndian(head, quint64(sequence), 4);
    appendBigEndian(head, keep, 8);
    return head;
}

QByteArray pieceData(const QString &service, const QString &itemFileName, int sequence, const QByteArray &head)
{
    // Both names: the piece belongs to this item file and to this place in
    // its run.
    return additionalData(head, service, itemFileName + QLatin1Char('/') + pieceFileName(itemFileName, sequence));
}

} // namespace

QByteArray sealPiece(const VaultKeys &keys, const QString &service, const QString &itemFileName, int sequence,
                     QByteArrayView itemNonce, quint64 keep, QByteArrayView tail)
{
    // The nonce has no length field in the header, so another size would shift sequence and keep
    // away from the offsets where openPiece reads them.
    if (itemNonce.size() != kNonceBytes)
        throw ArgumentError(QStringLiteral("A piece needs its item's nonce"));
    const QByteArray head = pieceHeader(sequence, itemNonce, keep);
    return sealBehind(head, pieceData(service, itemFileName, sequence, head), tail, keys);
}

Piece openPiece(const VaultKeys &keys, const QString &service, const QString &itemFileName, int sequence,
                QByteArrayView itemNonce, QByteArrayView sealed)
{
    const QByteArrayView magic(kPieceMagic, sizeof(kPieceMagic));
    // Failures up to here answer the default state, damaged. The smallest piece has an empty tail:
    // 40 header bytes, 24 of nonce and 16 of tag, 80 in all.
    if (sealed.size() < kPieceHeaderBytes + kNonceBytes + kTagBytes || !sealed.startsWith(magic) ||
        sealed[sizeof(kPieceMagic)] != kPieceVersion)
        return Piece{};
    const QByteArrayView named = sealed.sliced(sizeof(kPieceMagic) + 1, kNonceBytes);
    // Compared before decryption, so that a leftover of a rewrite is told apart from a broken
    // piece: readWhole ends the run quietly on stale but throws on damaged.
    if (named != itemNonce)
        return Piece{Piece::State::stale};
    const char *fields = sealed.data() + sizeof(kPieceMagic) + 1 + kNonceBytes;
    if (bigEndian(fields, 4) != quint64(sequence))
        return Piece{};
    // Read from the clear header, but handed out only after the tag has verified, since the header
    // is in the additional data. Whether keep fits the value so far is for the caller to check.
    const quint64 keep = bigEndian(fields + 4, 8);
    const std::optional<QByteArray> tail = openBehind(
        sealed, kPieceHeaderBytes, pieceData(service, itemFileName, sequence, sealed.first(kPieceHeaderBytes).toByteArray()),
        keys);
    if (!tail)
        return Piece{};
    return Piece{Piece::State::opened, keep, *tail};
}

namespace {

FileIdentity identityFrom(const struct stat &st)
{
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    // lstat describes a link itself rather than its target, in line with readItemFile, which
    // refuses links. Only a missing file counts as nothing; other errors are reported, so they are
    // not mistaken for an absent item.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throwFileError(QStringLiteral("Cannot inspect keychain item"), path);
    }
    return identityFrom(st);
}

std::optional<ItemFile> readItemFile(const QString &path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throwFileError(QStringLiteral("Cannot open keychain item"), path);
    }
    // Asked of the descriptor, not the path: if another write renames a new file over the name
    // meanwhile, identity and bytes still come from the same file.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throwFileError(QStringLiteral("Cannot inspect keychain item"), path);
    if (!S_ISREG(st.st_mode))
        throw FileSystemException(QStringLiteral("A keychain item is not a file"), path);
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < data.size()) {
        // read may deliver less than asked, so the loop goes on from `have`.
        const ssize_t n = ::read(fd.get(), data.data() + have, size_t(data.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError(QStringLiteral("Cannot read keychain item"), path);
        if (n == 0)
            break; // shorter than it was a moment ago: opening it will say so
        have += n;
    }
    data.truncate(have);
    return ItemFile{data, identityFrom(st)};
}

int removePieces(const QString &folder, const QString &itemFileName)
{
    int count = 0;
    // Counts up to the first gap: with pieces 1, 2 and 4 present the count is 2, and piece 4
    // stays.
    while (identityOf(QDir(folder).filePath(pieceFileName(itemFileName, count + 1))))
        ++count;
    // Going downwards keeps the remaining run free of gaps, so a later call finds whatever an
    // interrupted one left.
    for (int n = count; n >= 1; --n) {
        const QString path = QDir(folder).filePath(pieceFileName(itemFileName, n));
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throwFileError(QStringLiteral("Cannot remove keychain item"), path);
    }
    if (count > 0)
        syncFolder(folder);
    return count;
}

bool isWriteSibling(const QString &name)
{
    // Item names start with a hexadecimal digit, so the leading dot is enough to keep items out of
    // the sweep.
    return name.startsWith(QLatin1Char('.')) && name.endsWith(kSiblingSuffix);
}

FileIdentity writeItemFile(const QString &folder, const QString &fileName, QByteArrayView data)
{
    char random[8];
    randombytes_buf(random, sizeof random);
    // For file "ab" this gives ".ab.", 16 random hexadecimal digits and ".tmp". It lies in the
    // same folder because rename cannot cross file systems.
    const QString sibling = QDir(folder).filePath(QStringLiteral(".") + fileName + QLatin1Char('.') +
                                                  QString::fromLatin1(QByteArray(random, sizeof random).toHex()) +
                                                  kSiblingSuffix);
    const QByteArray siblingNative = QFile::encodeName(sibling);
    UniqueFd fd(createExclusiveFile(sibling));
    if (fd.get() < 0)
        throwFileError(QStringLiteral("Cannot create keychain item"), sibling);
    // Declared after fd and so run before it closes: on failure the sibling is unlinked while its
    // lock is still held.
    auto discard = qScopeGuard([&] { ::unlink(siblingNative.constData()); });
    // The lock tells removeStrayWrites of another instance that this write
    // is alive; it ends with the descriptor, or with the process.
    if (::flock(fd.get(), LOCK_EX) != 0)
        throwFileError(QStringLiteral("Cannot lock keychain item"), sibling);
    reached(WriteStep::created);

    const char *at = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        // write may take only part of the data, so position and remainder advance by what it
        // accepted.
        const ssize_t n = ::write(fd.get(), at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError(QStringLiteral("Cannot write keychain item"), sibling);
        at += n;
        left -= n;
    }
    reached(WriteStep::written);
    // Must come before the rename; otherwise a power loss could leave the new name on a file whose
    // data never reached the disk.
    while (::fdatasync(fd.get()) != 0) {
        if (errno != EINTR)
            throwFileError(QStringLiteral("Cannot sync keychain item"), sibling);
    }
    reached(WriteStep::synced);
    struct stat st {};
    // Taken before the rename, which keeps inode, size and modification time, so it also describes
    // the file under its final name. A stat of the target afterwards could see another instance's
    // file.
    if (::fstat(fd.get(), &st) != 0)
        throwFileError(QStringLiteral("Cannot inspect keychain item"), sibling);
    const QString target = QDir(folder).filePath(fileName);
    if (::rename(siblingNative.constData(), QFile::encodeName(target).constData()) != 0)
        throwFileError(QStringLiteral("Cannot replace keychain item"), target);
    // The sibling's name is gone now. If syncFolder throws below, the new content is nevertheless
    // already in place.
    discard.dismiss();
    reached(WriteStep::renamed);
    syncFolder(folder);
    return identityFrom(st);
}

int removeStrayWrites(const QString &folder)
{
    int removed = 0;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isWriteSibling(name))
            continue;
        const QString path = QDir(folder).filePath(name);
        UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0)
            continue; // renamed or removed by its write meanwhile
        // Does not wait: a lock held elsewhere means a living write, whose file must stay. Once a
        // writer has died its lock is gone, and this succeeds.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a write in progress
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        syncFolder(folder);
    return removed;
}

// Replaces the hook for the whole process. The slot has no lock, so set it while no write is
// running.
void setWriteStepHook(std::function<void(WriteStep)> hook) { hookSlot() = std::move(hook); }

} // namespace platform::vault
