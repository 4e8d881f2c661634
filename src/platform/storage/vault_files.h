#pragma once

// The file layer under VaultKeychain: how an item's file is named, sealed,
// opened and replaced. Blocking: call from a worker. Kept apart from the
// keychain so the crash tests can drive one write step by step.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace platform::vault {

inline constexpr int kVaultKeyBytes = 32;

// The two subkeys of a vault key: one names files, one seals them, so a file
// name says nothing about the key that seals it.
struct VaultKeys {
    QByteArray names;
    QByteArray seal;
};
VaultKeys deriveKeys(QByteArrayView vaultKey);

// 64 hexadecimal digits: the keyed BLAKE2b-256 hash of the item's key.
QString itemFileName(const VaultKeys &keys, const QString &itemKey);

// A file's bytes: "KCV", the format version, a fresh 24-byte nonce and the
// XChaCha20-Poly1305 sealing of the value. The additional data binds the
// header, the service and the file name, so a file renamed, copied from
// another item or another profile, or cut short does not open.
QByteArray sealItem(const VaultKeys &keys, const QString &service, const QString &fileName, QByteArrayView plain);
// Nothing when the bytes are not this item's sealing under these keys.
std::optional<QByteArray> openItem(const VaultKeys &keys, const QString &service, const QString &fileName,
                                   QByteArrayView sealed);

// The nonce of a sealed item, which its appended pieces are bound to; empty
// when the bytes are too short to hold one.
QByteArray nonceOf(QByteArrayView sealed);

// An appended piece of an item: after the item's own file, the value is cut
// to its first `keep` UTF-16 units and `tail` is added. A long item grows by
// a small file per append instead of a rewrite of all of it.
//
// The piece "<item file>-<n>" holds "KCD", the format version, the nonce of
// the item file it extends, n, keep, a fresh nonce and the sealing of the
// tail's UTF-8. The additional data binds all of that, the service and both
// file names. Pieces 1..k are read in order; a piece that names another item
// file's nonce was left behind by a rewrite of the item and ends the run.
QString pieceFileName(const QString &itemFileName, int sequence);
QByteArray sealPiece(const VaultKeys &keys, const QString &service, const QString &itemFileName, int sequence,
                     QByteArrayView itemNonce, quint64 keep, QByteArrayView tail);
struct Piece {
    enum class State { opened, stale, damaged } state = State::damaged;
    quint64 keep = 0;
    QByteArray tail;
};
Piece openPiece(const VaultKeys &keys, const QString &service, const QString &itemFileName, int sequence,
                QByteArrayView itemNonce, QByteArrayView sealed);

// Which file a name stood for at one moment. A write never changes a file in
// place but renames a new one over it, so a file whose identity is the same
// still holds the same bytes.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file at `path`, or nothing when there is none.
std::optional<FileIdentity> identityOf(const QString &path);

// The file's bytes and identity, or nothing when there is no such file.
// Never follows a link. Throws FileSystemException.
struct ItemFile {
    QByteArray bytes;
    FileIdentity identity;
};
std::optional<ItemFile> readItemFile(const QString &path);

// Replaces folder/fileName: a new 0600 sibling, written, synced, renamed
// over the old file, then the folder synced. A failure removes the sibling;
// a kill leaves it behind for removeStrayWrites. The old or the new content
// is there at every moment. Answers the new file's identity. Throws
// FileSystemException.
FileIdentity writeItemFile(const QString &folder, const QString &fileName, QByteArrayView bytes);

// Deletes the pieces 1, 2, ... of an item file (they stop at the first
// missing number), the last first, so a kill leaves a shorter run. Answers
// how many went. Throws FileSystemException.
int removePieces(const QString &folder, const QString &itemFileName);

// Whether a name in the folder is a write's sibling rather than an item.
bool isWriteSibling(const QString &name);

// Deletes the siblings that no living write holds (each write keeps a lock
// on its sibling until it is renamed or removed). Answers how many went.
int removeStrayWrites(const QString &folder);

// Steps of writeItemFile, for tests that stop a write at each of them.
enum class WriteStep { created, written, synced, renamed };
// Called after each step; nullptr (the default) calls nothing.
void setWriteStepHook(std::function<void(WriteStep)> hook);

} // namespace platform::vault
