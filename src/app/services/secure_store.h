#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/contact.h"
#include "app/models/ipc_client.h"
#include "platform/core/observable.h"
#include "platform/core/serial_queue.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// Everything secret or personal that is not a message, one keychain item per
// kind, in the process's keychain (platform::Keychain::instance()).
//
// The store keeps no copy of its items (the avatar cache aside): every
// operation reads its items afresh and writes whole items back. Keychain and
// preference errors reach the caller unchanged; a stored item that does not
// parse fails with FormatException naming the item, never quoting it.
class SecureStore {
public:
    // Keychain item keys. An address or application identifier follows the
    // two avatar prefixes directly.
    static const QString kIdentityKeys;
    static const QString kMnemonic;
    static const QString kPinSalt;
    static const QString kPinHash;
    static const QString kPinLength;
    static const QString kDuressPinSalt;
    static const QString kDuressPinHash;
    static const QString kContacts;
    static const QString kBlockedAddresses;
    static const QString kIpcClients;
    static const QString kContactAvatarPrefix;
    static const QString kClientAvatarPrefix;
    static const QString kBiometricsLegacy;

    static SecureStore &instance();
    // Drops the process's instance; the next instance() makes a fresh one.
    // For tests, between cases.
    static void resetInstance();

    SecureStore(const SecureStore &) = delete;
    SecureStore &operator=(const SecureStore &) = delete;
    ~SecureStore();

    platform::Revision &contactsRevision() { return *m_contactsRevision; }
    platform::Revision &blockedRevision() { return *m_blockedRevision; }
    platform::Revision &linkedAppsRevision() { return *m_linkedAppsRevision; }

    // Stores the identity and its seed words, marks the installation
    // onboarded and tells the companions through the status file that an
    // identity exists. A failing step stops the rest.
    QCoro::Task<void> saveIdentity(IdentityKeys keys, QStringList words);
    // StateError "Identity keys are not stored" when there is none.
    QCoro::Task<IdentityKeys> loadKeyPair();
    QCoro::Task<bool> hasKeyPair();
    // StateError "Mnemonic is not stored" when there is none.
    QCoro::Task<QStringList> loadMnemonic();

    // Erases the profile, in this order: every keychain item (once chat
    // store operations under way have finished), the avatar cache, the
    // default backups folder, the archive, the profile's preferences, the
    // decrypted previews and files opened for companions, and the status
    // file's claim of an identity. Every step runs even when one before it
    // failed; the first failure then reaches the caller. Bumps no counter.
    QCoro::Task<void> wipe();

    // Deletes every item of the keychain account (the chat store's too) and
    // forgets the avatar cache. Waits for list changes already under way, so
    // none of them writes its item back afterwards.
    QCoro::Task<void> resetCorrupted();

    // Contacts, in stored order.
    QCoro::Task<QList<Contact>> loadContacts();
    // Replaces the whole list.
    QCoro::Task<void> saveContacts(QList<Contact> contacts);
    // Replaces every entry with the contact's address by the contact and
    // keeps the list sorted by lower-cased name.
    QCoro::Task<void> upsertContact(Contact contact);
    // Reads the list, lets `change` edit it and writes it back, with no other
    // list change in between: the form of "load, then save" that loses
    // nothing when intake, the local API and a screen change contacts at once.
    // With WriteWhen::changed a change that leaves the list as it was writes
    // nothing (and so raises no counter).
    enum class WriteWhen { always, changed };
    QCoro::Task<void> updateContacts(std::function<void(QList<Contact> &)> change,
                                     WriteWhen when = WriteWhen::always);

    // Blocked addresses, compared exactly.
    QCoro::Task<QStringList> loadBlockedAddresses();
    QCoro::Task<bool> isBlocked(QString address);
    QCoro::Task<void> setAddressBlocked(QString address, bool blocked);

    // Paired companion applications.
    QCoro::Task<QList<IpcClient>> loadIpcClients();
    // Pairs the application anew: an earlier record of the same application
    // is replaced and a fresh token made. Its avatar item is kept.
    QCoro::Task<IpcClient> addIpcClient(QString app, QString name);
    // Removes the records of the token and their avatars. The list is written
    // and linkedAppsRevision bumped even when nothing matched.
    QCoro::Task<void> removeIpcClient(QString token);

    // Avatars; the user's own picture is the contact avatar of the own address.
    QCoro::Task<std::optional<QByteArray>> contactAvatar(QString address);
    QCoro::Task<void> saveContactAvatar(QString address, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> clientAvatar(QString app);
    QCoro::Task<void> saveClientAvatar(QString app, QByteArray bytes);
    // The primitives behind the four above, for the backup import and the
    // peer purge: an avatar item by its key, read at most once per process.
    QCoro::Task<std::optional<QByteArray>> avatar(QString key);
    QCoro::Task<void> saveAvatar(QString key, QByteArray bytes, platform::Revision &revision);
    QCoro::Task<void> deleteAvatar(QString key, platform::Revision &revision);

    // PIN and duress PIN: PBKDF2-HMAC-SHA256 of the PIN with a fresh 16-byte
    // salt per save, computed in a worker.
    QCoro::Task<void> savePin(QString pin);
    QCoro::Task<bool> verifyPin(QString pin);
    QCoro::Task<bool> hasPin();
    // 4 when the length item is absent or not a decimal number.
    QCoro::Task<int> pinLength();
    QCoro::Task<void> saveDuressPin(QString pin);
    QCoro::Task<bool> verifyDuressPin(QString pin);
    QCoro::Task<bool> hasDuressPin();
    QCoro::Task<void> clearDuressPin();
    // Stores the choice in the preferences and deletes the legacy item, so a
    // later migration cannot bring an old choice back.
    QCoro::Task<void> setBiometricsEnabled(bool enabled);
    // Whether the legacy keychain item holds exactly "1".
    QCoro::Task<bool> biometricsEnabledLegacy();

    static constexpr int kPinIterations = 100000;
    // The 32-byte hash of a PIN; blocking, so it runs in a worker.
    static QByteArray pinHash(const QString &pin, const QByteArray &salt);

private:
    SecureStore();

    QCoro::Task<void> storePin(QString pin, QString saltKey, QString hashKey, bool withLength);
    QCoro::Task<bool> matchesPin(QString pin, QString saltKey, QString hashKey);

    QCoro::Task<QList<Contact>> readContacts();
    QCoro::Task<void> writeContacts(const QList<Contact> &contacts);
    QCoro::Task<QList<IpcClient>> readIpcClients();
    QCoro::Task<void> saveIpcClients(const QList<IpcClient> &clients);
    QCoro::Task<void> writeAvatar(QString key, QByteArray bytes, platform::Revision &revision);
    QCoro::Task<void> removeAvatar(QString key, platform::Revision &revision);

    // Revisions are QObjects; they live on the heap so the store can be
    // created before or after the application object.
    std::unique_ptr<platform::Revision> m_contactsRevision;
    std::unique_ptr<platform::Revision> m_blockedRevision;
    std::unique_ptr<platform::Revision> m_linkedAppsRevision;
    // Avatar item key -> bytes, or nothing for a remembered absence.
    QHash<QString, std::optional<QByteArray>> m_avatarCache;
    // Moves on every avatar write, deletion and reset; a keychain read that
    // overlapped one of them does not fill the cache with what it read.
    quint64 m_avatarEpoch = 0;
    // Every read-modify-write of an item runs here, one at a time.
    platform::SerialQueue m_queue;
};

} // namespace corvane
