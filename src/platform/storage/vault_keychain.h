#pragma once

#include "platform/storage/keychain.h"

#include <memory>
#include <optional>

namespace platform {

namespace detail {
struct VaultState;
}

// Items as sealed files in a folder, their one key in another keychain (the
// desktop's Secret Service). The Secret Service sends a whole item over the
// bus and rewrites its whole keyring file on every change; here a change
// touches the one item's files, so a large item (a long chat) costs what
// the change costs.
//
// - The vault key: 32 random bytes per service, kept as the item
//   keyItemName() of `secrets`, created on the first write and never written
//   anywhere else. Where `secrets` fails (no Secret Service), every operation
//   fails before anything touches the disk: there is no plain fallback.
// - Each item is one file in `folder` (0700, files 0600) named by a keyed
//   hash of its key, holding the XChaCha20-Poly1305 sealing of its value
//   bound to the service and the file's name. A file that does not open
//   (damaged, cut short, moved onto another item's name, from another vault)
//   fails the operation with PlatformException "item_damaged" naming the
//   item; it is never read as another value nor as absent.
// - A write replaces its file through a synced sibling renamed over it: a
//   crash leaves the old value or the new one. Siblings left by a killed
//   write are deleted when an instance first opens the folder.
// - A long item (64 Ki characters and more) that keeps most of its last
//   value, such as a chat list with one message appended, is written as a
//   small sealed piece beside its file ("<file>-<n>", bound to that file's
//   nonce and place), made the same way; every 64 pieces, or once they hold
//   a quarter of the value, the item is rewritten whole. So a send in a long
//   chat seals and syncs its own bytes, not the chat's.
// - removeAll() deletes every file of the folder, then every item of the
//   service in `secrets`, the vault key included, and fails when anything is
//   left. Deleting the vault key alone already makes every copy of the files
//   unreadable, wherever they went.
// - Moving in: items that an earlier build kept in `secrets` itself (listed
//   by SecretServiceKeychain's index item) are copied into the vault on first
//   use, read back, then removed from `secrets`, the index last. Until that
//   has succeeded no other operation runs, so an interrupted move is finished
//   on the next start and never overwrites a newer value.
//
// Operations of one instance run one at a time; sealing, opening and file
// work run on a worker. Two instances on one folder (two copies of the
// program) agree on one vault key and never tear an item: the last whole
// write wins.
class VaultKeychain final : public Keychain {
public:
    VaultKeychain(QString service, QString folder, std::shared_ptr<Keychain> secrets);
    ~VaultKeychain() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    const QString &service() const;
    const QString &folder() const;
    // The item of `secrets` that holds the vault key
    // ("<service in lower case>.keychain.vault"); callers never use it.
    QString keyItemName() const;

private:
    // Everything an operation touches, shared with the operation: an instance
    // replaced while one of its operations waits (Keychain::setInstance) ends
    // after that operation, never under it.
    std::shared_ptr<detail::VaultState> m_state;
};

} // namespace platform
