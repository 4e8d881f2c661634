/*
 * Keeps the identity, the PINs, the contacts, the blocked addresses, the paired applications and
 * the avatars as items in the keychain. Lists are stored whole as JSON, so a change reads the
 * list, edits it and writes it back inside one task of m_queue, then bumps a revision for
 * observers. Avatars also have a memory cache, guarded by an epoch counter against reads that
 * overlap a write. wipe() erases this store and the other local data of the profile.
 */
#include "app/services/secure_store.h"

#include "app/crypto/cvf.h"
#include "app/crypto/primitives.h"
#include "platform/core/clock.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/storage/keychain.h"
#include "platform/core/worker.h"
#include "app/services/app_flags.h"
#include "app/services/cv_status_marker.h"
#include "app/services/preview_cache.h"
#include "app/cv_ipc/endpoint.h"
#include "app/services/archive_store.h"
#include "app/services/backup_store.h"
#include "app/services/chat_store.h"
#include "platform/core/log.h"

#include <QDir>

#include <algorithm>

namespace corvane {

const QString SecureStore::kIdentityKeys = QStringLiteral("identity_keys_v1");
const QString SecureStore::kMnemonic = QStringLiteral("mnemonic");
const QString SecureStore::kPinSalt = QStringLiteral("pin_salt");
const QString SecureStore::kPinHash = QStringLiteral("pin_hash");
const QString SecureStore::kPinLength = QStringLiteral("pin_length");
const QString SecureStore::kDuressPinSalt = QStringLiteral("duress_pin_salt");
const QString SecureStore::kDuressPinHash = QStringLiteral("duress_pin_hash");
const QString SecureStore::kContacts = QStringLiteral("contacts_v1");
const QString SecureStore::kBlockedAddresses = QStringLiteral("blocked_addresses_v1");
const QString SecureStore::kIpcClients = QStringLiteral("ipc_clients_v1");
const QString SecureStore::kContactAvatarPrefix = QStringLiteral("contact_avatar_");
const QString SecureStore::kClientAvatarPrefix = QStringLiteral("client_avatar_");
const QString SecureStore::kBiometricsLegacy = QStringLiteral("biometrics_enabled");

namespace {

std::unique_ptr<SecureStore> &slot()
{
    static std::unique_ptr<SecureStore> store;
    return store;
}

platform::Keychain &keychain()
{
    return platform::Keychain::instance();
}

QString malformed(const QString &key)
{
    return QStringLiteral("Keychain item \"%1\" is malformed").arg(key);
}

// Writes the items as one change. The salt, the hash and the length of a
// PIN only work together: when one write fails, every item is put back as it
// was (an item that was absent is removed again), so the PIN stored before
// still unlocks, and the failure goes on to the caller. The item whose write
// failed is put back too, since a failed write may still have landed.
QCoro::Task<void> replaceTogether(QList<std::pair<QString, QString>> items)
{
    QList<std::optional<QString>> before;
    // Every old value is read before the first write, so a failed read ends the change with
    // nothing altered.
    for (const auto &item : items)
        before.append(co_await keychain().read(item.first));
    std::exception_ptr failure;
    // Lives outside the try block so that it still names the failed item afterwards. With three
    // items and a failure on the second it is 1: items 0 and 1 are put back, and item 2 was never
    // touched.
    qsizetype reached = 0;
    try {
        for (; reached < items.size(); ++reached)
            co_await keychain().write(items[reached].first, items[reached].second);
    } catch (...) {
        // Only stored here, because a catch block cannot contain co_await and the restore below
        // has to wait for the keychain.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    for (qsizetype i = 0; i <= reached && i < items.size(); ++i) {
        // Each item has its own try, so one that cannot be restored does not stop the others. Such
        // a failure is logged, and the caller gets the original one.
        try {
            if (before[i])
                co_await keychain().write(items[i].first, *before[i]);
            else
                co_await keychain().remove(items[i].first);
        } catch (...) {
            platform::logFailure(QStringLiteral("[SecureStore] PIN restore"), std::current_exception());
        }
    }
    std::rethrow_exception(failure);
}

// The item as a JSON array, or nothing when absent. Elements are left to the
// caller, whose messages name the field, never its value.
QCoro::Task<std::optional<platform::Json>> readJsonArray(QString key)
{
    const std::optional<QString> text = co_await keychain().read(key);
    // An absent item is a normal state that callers turn into an empty list. Text that is present
    // but not an array throws instead, so damage is not mistaken for "none stored".
    if (!text)
        co_return std::nullopt;
    platform::Json json = platform::parseJson(text->toUtf8(), malformed(key));
    if (!json.is_array())
        throw platform::FormatException(malformed(key) + QStringLiteral(": not a JSON array"));
    co_return json;
}

template <typename T, typename Read>
QList<T> readElements(const QString &key, const platform::Json &array, Read read)
{
    QList<T> items;
    items.reserve(qsizetype(array.size()));
    // One bad element fails the whole list. Skipping it would lose it for good, since the next
    // change writes the list back without it. Only format errors get the item's name put in front;
    // others pass unchanged.
    try {
        for (const auto &element : array)
            items.append(read(element));
    } catch (const platform::FormatException &e) {
        throw platform::FormatException(malformed(key) + QStringLiteral(": ") + e.message());
    }
    return items;
}

QString jsonText(const platform::Json &json)
{
    return QString::fromUtf8(platform::jsonBytes(json));
}

} // namespace

// Lambdas handed to the queue or a worker are named first: g++ 12 destroys a
// lambda temporary inside a co_await expression twice, which frees its
// captured strings and lists twice.

SecureStore &SecureStore::instance()
{
    auto &store = slot();
    if (!store)
        store.reset(new SecureStore());
    return *store;
}

void SecureStore::resetInstance()
{
    slot().reset();
}

SecureStore::SecureStore()
    : m_contactsRevision(std::make_unique<platform::Revision>()),
      m_blockedRevision(std::make_unique<platform::Revision>()),
      m_linkedAppsRevision(std::make_unique<platform::Revision>())
{
}

SecureStore::~SecureStore() = default;

QCoro::Task<void> SecureStore::resetCorrupted()
{
    // Clears the keychain and the avatar cache only; the archives, backups and files that wipe()
    // also removes stay. The epoch is raised on both sides of the removal, so an avatar read
    // overlapping it does not put an old picture back into the cache.
    auto reset = [this]() -> QCoro::Task<void> {
        ++m_avatarEpoch;
        co_await keychain().removeAll();
        ++m_avatarEpoch;
        m_avatarCache.clear();
    };
    co_await m_queue.run(std::move(reset));
}

// --- identity -----------------------------------------------------------------------

QCoro::Task<void> SecureStore::saveIdentity(IdentityKeys keys, QStringList words)
{
    // The onboarded flag and the status marker come last, so a failed keychain write leaves the
    // profile not marked as set up. The words are joined with single spaces and loadMnemonic()
    // splits at each space, so no word may contain one.
    co_await keychain().write(kIdentityKeys, jsonText(keys.toJson()));
    co_await keychain().write(kMnemonic, words.join(QLatin1Char(' ')));
    AppFlags::setOnboarded();
    co_await updateCvStatusMarker(true);
}

QCoro::Task<IdentityKeys> SecureStore::loadKeyPair()
{
    const std::optional<QString> text = co_await keychain().read(kIdentityKeys);
    // An absent identity raises a StateError and a damaged one a FormatException, so callers can
    // tell a new profile from a broken one.
    if (!text)
        throw platform::StateError(QStringLiteral("Identity keys are not stored"));
    const platform::Json json = platform::parseJson(text->toUtf8(), malformed(kIdentityKeys));
    try {
        co_return IdentityKeys::fromJson(json);
    } catch (const platform::FormatException &e) {
        throw platform::FormatException(malformed(kIdentityKeys) + QStringLiteral(": ") + e.message());
    }
}

QCoro::Task<bool> SecureStore::hasKeyPair()
{
    // Tests presence only. An item that loadKeyPair() would reject as malformed still counts here.
    co_return (co_await keychain().read(kIdentityKeys)).has_value();
}

QCoro::Task<QStringList> SecureStore::loadMnemonic()
{
    const std::optional<QString> text = co_await keychain().read(kMnemonic);
    if (!text)
        throw platform::StateError(QStringLiteral("Mnemonic is not stored"));
    co_return text->split(QLatin1Char(' '));
}

QCoro::Task<void> SecureStore::wipe()
{
    // Every step runs whatever failed before it: after a duress PIN, a
    // keychain error must not leave the archive, the backups, the decrypted
    // files or the status file's claim of an identity behind. The first
    // failure reaches the caller once all steps are done.
    std::exception_ptr first;
    // May be called only from inside a catch block, since it reads the exception being handled.
    // Later failures are logged with their step number but do not replace the first.
    auto failed = [&](int step) {
        platform::logFailure(QStringLiteral("[SecureStore] wipe step %1").arg(step), std::current_exception());
        if (!first)
            first = std::current_exception();
    };

    // 1. The keychain, once every chat store operation under way has
    // finished, so none of them writes an item back afterwards.
    try {
        // The removal enters m_queue from inside the chat store's exclusive section, so it also
        // takes its turn among this store's own queued changes.
        auto removing = [this]() -> QCoro::Task<void> {
            auto reset = [this]() -> QCoro::Task<void> {
                // An avatar read that began before the removal now holds an outdated epoch and
                // will not cache what it read.
                ++m_avatarEpoch;
                co_await keychain().removeAll();
            };
            co_await m_queue.run(std::move(reset));
        };
        co_await ChatStore::instance().exclusive(std::move(removing));
    } catch (...) {
        failed(1);
    }
    // 2.
    ++m_avatarEpoch;
    // Emptied even when the keychain removal failed, so no picture of the old profile is served
    // from memory.
    m_avatarCache.clear();
    // 3. and 4. never fail.
    co_await BackupStore::wipe();
    co_await ArchiveStore::instance().wipeAll();
    // 5.
    try {
        AppFlags::clear();
    } catch (...) {
        failed(5);
    }
    // 6. Decrypted previews, and the files opened for companion
    // applications, which lie in the clear in the exchange folder.
    try {
        co_await MediaPreviewCache::instance().clearSession();
        co_await removeMediaHandoffs();
        // The path is worked out before the worker starts and travels inside the lambda. A folder
        // that does not exist counts as done, while one that cannot be deleted throws, so that the
        // failure is logged and can reach the caller of wipe().
        auto removing = [out = QDir(cv_ipc::CvIpcEndpoint::exchangeDirPath()).filePath(QStringLiteral("out"))] {
            QDir folder(out);
            if (folder.exists() && !folder.removeRecursively())
                throw platform::FileSystemException(QStringLiteral("Cannot delete folder"), out);
        };
        co_await platform::runInWorker(std::move(removing));
    } catch (...) {
        failed(6);
    }
    // Partial outputs of decryptions that a crash or a power cut cut short
    // lie in the clear beside their targets. Logs its own failures.
    co_await removeAbandonedCvfOutputs();
    // 7. Logs its own failures.
    co_await updateCvStatusMarker(false);
    if (first)
        std::rethrow_exception(first);
}

// --- PIN ------------------------------------------------------------------------

QByteArray SecureStore::pinHash(const QString &pin, const QByteArray &salt)
{
    // The iteration count is not stored beside the hash. Changing it, or the length of 32 bytes,
    // would make every PIN already stored fail to match.
    return pbkdf2HmacSha256(secretUtf8(QStringView(pin)), salt, kPinIterations, 32);
}

QCoro::Task<void> SecureStore::storePin(QString pin, QString saltKey, QString hashKey, bool withLength)
{
    // A fresh salt each time, so storing the same PIN twice gives two different hashes, and the
    // main and the duress PIN share none.
    const QByteArray salt = randomBytes(16);
    auto hashing = [pin, salt] { return pinHash(pin, salt); };
    // The derivation is slow on purpose, so it runs on a worker, and before the queue is entered,
    // so other changes need not wait for it.
    const QByteArray hash = co_await platform::runInWorker(std::move(hashing));
    QList<std::pair<QString, QString>> items{{saltKey, QString::fromLatin1(platform::encodeBase64(salt))},
                                             {hashKey, QString::fromLatin1(platform::encodeBase64(hash))}};
    // For "123456" the stored text is "6". The duress PIN is saved without a length, so
    // pinLength() speaks of the main PIN only.
    if (withLength)
        items.append({kPinLength, QString::number(pin.size())});
    auto replace = [items = std::move(items)]() -> QCoro::Task<void> { co_await replaceTogether(items); };
    co_await m_queue.run(std::move(replace));
}

QCoro::Task<bool> SecureStore::matchesPin(QString pin, QString saltKey, QString hashKey)
{
    const std::optional<QString> saltText = co_await keychain().read(saltKey);
    const std::optional<QString> hashText = co_await keychain().read(hashKey);
    // With either item missing no PIN can match, which is also the answer when no PIN was ever
    // set.
    if (!saltText || !hashText)
        co_return false;
    // A damaged item is reported as malformed under its own name, not answered as a wrong PIN.
    const QByteArray salt = platform::decodeBase64(saltText->toLatin1(), platform::Base64Alphabet::standard,
                                                   malformed(saltKey) + QStringLiteral(": not valid Base64"));
    const QByteArray stored = platform::decodeBase64(hashText->toLatin1(), platform::Base64Alphabet::standard,
                                                     malformed(hashKey) + QStringLiteral(": not valid Base64"));
    auto hashing = [pin, salt] { return pinHash(pin, salt); };
    const QByteArray hash = co_await platform::runInWorker(std::move(hashing));
    // The time this takes does not depend on how many leading bytes agree.
    co_return constantTimeEquals(stored, hash);
}

QCoro::Task<void> SecureStore::savePin(QString pin)
{
    co_await storePin(std::move(pin), kPinSalt, kPinHash, true);
}

QCoro::Task<bool> SecureStore::verifyPin(QString pin)
{
    co_return co_await matchesPin(std::move(pin), kPinSalt, kPinHash);
}

QCoro::Task<bool> SecureStore::hasPin()
{
    // The hash alone decides, and no PIN has to be entered to ask.
    co_return (co_await keychain().read(kPinHash)).has_value();
}

QCoro::Task<int> SecureStore::pinLength()
{
    const std::optional<QString> text = co_await keychain().read(kPinLength);
    // Falls back to 4 both when no length is stored and when the stored text is not a number.
    if (!text)
        co_return 4;
    bool ok = false;
    const int length = text->toInt(&ok);
    co_return ok ? length : 4;
}

QCoro::Task<void> SecureStore::saveDuressPin(QString pin)
{
    co_await storePin(std::move(pin), kDuressPinSalt, kDuressPinHash, false);
}

QCoro::Task<bool> SecureStore::verifyDuressPin(QString pin)
{
    co_return co_await matchesPin(std::move(pin), kDuressPinSalt, kDuressPinHash);
}

QCoro::Task<bool> SecureStore::hasDuressPin()
{
    co_return (co_await keychain().read(kDuressPinHash)).has_value();
}

QCoro::Task<void> SecureStore::clearDuressPin()
{
    // The hash goes first: if removing the salt then fails, hasDuressPin() is already false and no
    // PIN can match the salt left over.
    co_await keychain().remove(kDuressPinHash);
    co_await keychain().remove(kDuressPinSalt);
}

QCoro::Task<void> SecureStore::setBiometricsEnabled(bool enabled)
{
    // The new setting is in place before the old item goes, so a failed removal does not lose the
    // choice.
    AppFlags::setBiometricsEnabled(enabled);
    co_await keychain().remove(kBiometricsLegacy);
}

QCoro::Task<bool> SecureStore::biometricsEnabledLegacy()
{
    const std::optional<QString> value = co_await keychain().read(kBiometricsLegacy);
    // Only the exact text "1" means enabled; an absent item and any other text mean disabled.
    co_return value && *value == QStringLiteral("1");
}

// --- contacts -----------------------------------------------------------------

QCoro::Task<QList<Contact>> SecureStore::readContacts()
{
    // Does not enter m_queue itself, because updateContacts() calls it from inside a queued task.
    // The other read helpers for lists follow the same pattern.
    const auto array = co_await readJsonArray(kContacts);
    if (!array)
        co_return QList<Contact>{};
    co_return readElements<Contact>(kContacts, *array, [](const platform::Json &e) { return Contact::fromJson(e); });
}

QCoro::Task<void> SecureStore::writeContacts(const QList<Contact> &contacts)
{
    platform::Json array = platform::Json::array();
    for (const Contact &contact : contacts)
        array.push_back(contact.toJson());
    // The revision and the backup counter move only after the write has succeeded, so observers
    // that reload find the new list and a failed write announces nothing.
    co_await keychain().write(kContacts, jsonText(array));
    m_contactsRevision->bump();
    AppFlags::bumpBackupChange();
}

QCoro::Task<QList<Contact>> SecureStore::loadContacts()
{
    co_return co_await readContacts();
}

QCoro::Task<void> SecureStore::saveContacts(QList<Contact> contacts)
{
    // Replaces the whole list with the caller's. To edit what is stored, use updateContacts(),
    // since a list loaded earlier may lack changes made in the meantime.
    auto save = [this, contacts = std::move(contacts)]() -> QCoro::Task<void> { co_await writeContacts(contacts); };
    co_await m_queue.run(std::move(save));
}

QCoro::Task<void> SecureStore::upsertContact(Contact contact)
{
    std::function<void(QList<Contact> &)> upsert = [contact = std::move(contact)](QList<Contact> &contacts) {
        // The address identifies a contact, so an entry with the same address is replaced and a
        // renamed contact moves to its new place. Adding "carl" to "anna", "Bob", "Zed" gives
        // "anna", "Bob", "carl", "Zed".
        contacts.removeIf([&](const Contact &c) { return c.address == contact.address; });
        contacts.append(contact);
        // QString's ordering compares UTF-16 code units.
        std::stable_sort(contacts.begin(), contacts.end(), [](const Contact &a, const Contact &b) {
            // Case is ignored, and the stable sort leaves equal names in their order: a new "bob"
            // lands after an existing "Bob", because it was appended last.
            return a.name.toLower() < b.name.toLower();
        });
    };
    co_await updateContacts(std::move(upsert));
}

QCoro::Task<void> SecureStore::updateContacts(std::function<void(QList<Contact> &)> change, WriteWhen when)
{
    // Reading, changing and writing form one queued task. As separate steps, two updates could
    // start from the same list and the later write would undo the earlier one.
    auto update = [this, change = std::move(change), when]() -> QCoro::Task<void> {
        QList<Contact> contacts = co_await readContacts();
        // The copy shares its data until change() modifies the working list, which then detaches
        // and leaves this one as it was. It is taken only when the comparison below needs it.
        const QList<Contact> before = when == WriteWhen::changed ? contacts : QList<Contact>{};
        change(contacts);
        // An unchanged list is neither written nor announced, so observers and the backup counter
        // stay quiet.
        if (when == WriteWhen::changed && contacts == before)
            co_return;
        co_await writeContacts(contacts);
    };
    co_await m_queue.run(std::move(update));
}

// --- blocked addresses ------------------------------------------------------------

QCoro::Task<QStringList> SecureStore::loadBlockedAddresses()
{
    const auto array = co_await readJsonArray(kBlockedAddresses);
    if (!array)
        co_return QStringList{};
    co_return readElements<QString>(kBlockedAddresses, *array, [](const platform::Json &e) {
        // readElements() puts the item's name in front of this message; the offending value is not
        // included.
        if (!e.is_string())
            throw platform::FormatException(QStringLiteral("a blocked address must be a string"));
        return platform::fromStd(e.get<std::string>());
    });
}

QCoro::Task<bool> SecureStore::isBlocked(QString address)
{
    const QStringList blocked = co_await loadBlockedAddresses();
    // The comparison is exact and case-sensitive, so the address must be spelled as it was when it
    // was blocked.
    co_return blocked.contains(address);
}

QCoro::Task<void> SecureStore::setAddressBlocked(QString address, bool blocked)
{
    auto change = [this, address = std::move(address), blocked]() -> QCoro::Task<void> {
        QStringList list = co_await loadBlockedAddresses();
        // Both sides are equal when a listed address is to be blocked or an unlisted one
        // unblocked, and then nothing is written. This also keeps duplicates from being added, so
        // removing one entry is enough below.
        if (list.contains(address) == blocked)
            co_return;
        if (blocked)
            list.append(address);
        else
            list.removeOne(address);
        platform::Json array = platform::Json::array();
        for (const QString &a : list)
            array.push_back(platform::toStd(a));
        co_await keychain().write(kBlockedAddresses, jsonText(array));
        m_blockedRevision->bump();
    };
    co_await m_queue.run(std::move(change));
}

// --- paired applications ------------------------------------------------------------

QCoro::Task<QList<IpcClient>> SecureStore::readIpcClients()
{
    const auto array = co_await readJsonArray(kIpcClients);
    if (!array)
        co_return QList<IpcClient>{};
    co_return readElements<IpcClient>(kIpcClients, *array,
                                      [](const platform::Json &e) { return IpcClient::fromJson(e); });
}

QCoro::Task<QList<IpcClient>> SecureStore::loadIpcClients()
{
    co_return co_await readIpcClients();
}

QCoro::Task<void> SecureStore::saveIpcClients(const QList<IpcClient> &clients)
{
    platform::Json array = platform::Json::array();
    for (const IpcClient &client : clients)
        array.push_back(client.toJson());
    // Does not queue itself: adding and removing a client call it from inside their own queued
    // task, after reading the list there.
    co_await keychain().write(kIpcClients, jsonText(array));
    m_linkedAppsRevision->bump();
}

QCoro::Task<IpcClient> SecureStore::addIpcClient(QString app, QString name)
{
    auto pair = [this, app = std::move(app), name = std::move(name)]() -> QCoro::Task<IpcClient> {
        QList<IpcClient> clients = co_await readIpcClients();
        // An application has at most one entry after this. Pairing it again drops the old entry
        // and its token, so only the token made below stays in the list. Its avatar is stored
        // under the application's name and survives.
        clients.removeIf([&](const IpcClient &c) { return c.app == app; });
        IpcClient client{app, name,
                         QString::fromLatin1(platform::encodeBase64(randomBytes(32), platform::Base64Alphabet::urlSafe)),
                         platform::Clock::instance().now()};
        clients.append(client);
        co_await saveIpcClients(clients);
        // The entry is handed back only after it was stored, so a caller never receives a token
        // the list does not know.
        co_return client;
    };
    co_return co_await m_queue.run(std::move(pair));
}

QCoro::Task<void> SecureStore::removeIpcClient(QString token)
{
    auto unpair = [this, token = std::move(token)]() -> QCoro::Task<void> {
        QList<IpcClient> clients = co_await readIpcClients();
        // The caller knows only the token, but avatars are stored by application, so the removed
        // entries are kept to find their names.
        QList<IpcClient> removed;
        clients.removeIf([&](const IpcClient &c) {
            if (c.token != token)
                return false;
            removed.append(c);
            return true;
        });
        // The list is written before the avatars go, so a failed avatar removal cannot leave the
        // client paired. An unknown token removes nothing, yet the list is still written and the
        // revision bumped.
        co_await saveIpcClients(clients);
        // Calls removeAvatar() and not deleteAvatar(), which would queue a second task from inside
        // this one.
        for (const IpcClient &client : removed)
            co_await removeAvatar(kClientAvatarPrefix + client.app, *m_linkedAppsRevision);
    };
    co_await m_queue.run(std::move(unpair));
}

// --- avatars ------------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> SecureStore::avatar(QString key)
{
    auto cached = m_avatarCache.constFind(key);
    // A cached "no avatar" is an answer too, so an owner without a picture does not cost a
    // keychain read each time. The value is taken before any wait, since the iterator would not
    // survive a change to the cache.
    if (cached != m_avatarCache.constEnd())
        co_return cached.value();
    // Suppose the epoch is 4 when the read starts and a write raises it to 5 meanwhile: the bytes
    // read are still returned but not cached. The counter is shared by all keys, so a write to
    // another avatar has the same effect, which costs only a later read.
    const quint64 epoch = m_avatarEpoch;
    const std::optional<QString> text = co_await keychain().read(key);
    std::optional<QByteArray> bytes;
    if (text) {
        // Malformed text throws before anything is cached, so the next call reads the item again.
        bytes = platform::decodeBase64(text->toLatin1(), platform::Base64Alphabet::standard,
                                       malformed(key) + QStringLiteral(": not valid Base64"));
    }
    if (epoch == m_avatarEpoch)
        m_avatarCache.insert(key, bytes);
    co_return bytes;
}

QCoro::Task<void> SecureStore::writeAvatar(QString key, QByteArray bytes, platform::Revision &revision)
{
    // Before and after: a read that overlaps any part of the write must not
    // cache what it saw.
    ++m_avatarEpoch;
    co_await keychain().write(key, QString::fromLatin1(platform::encodeBase64(bytes)));
    ++m_avatarEpoch;
    // Reached only after a successful write. If the write throws, the cached picture stays and
    // observers are not told.
    m_avatarCache.insert(key, bytes);
    revision.bump();
}

QCoro::Task<void> SecureStore::removeAvatar(QString key, platform::Revision &revision)
{
    ++m_avatarEpoch;
    co_await keychain().remove(key);
    ++m_avatarEpoch;
    // Stores "none" and does not just drop the entry, so the next avatar() call is answered from
    // memory.
    m_avatarCache.insert(key, std::nullopt);
    revision.bump();
}

QCoro::Task<void> SecureStore::saveAvatar(QString key, QByteArray bytes, platform::Revision &revision)
{
    // The lambda refers to this coroutine's own parameters, which live until the await below has
    // finished. It must therefore be awaited here and not started and left to run.
    auto save = [&, this]() -> QCoro::Task<void> { co_await writeAvatar(key, bytes, revision); };
    co_await m_queue.run(std::move(save));
}

QCoro::Task<void> SecureStore::deleteAvatar(QString key, platform::Revision &revision)
{
    // Captures by reference under the same condition as in saveAvatar().
    auto remove = [&, this]() -> QCoro::Task<void> { co_await removeAvatar(key, revision); };
    co_await m_queue.run(std::move(remove));
}

QCoro::Task<std::optional<QByteArray>> SecureStore::contactAvatar(QString address)
{
    co_return co_await avatar(kContactAvatarPrefix + address);
}

QCoro::Task<void> SecureStore::saveContactAvatar(QString address, QByteArray bytes)
{
    // A new picture bumps the contacts revision although the list itself is unchanged, so whoever
    // observes the contacts also learns of it.
    co_await saveAvatar(kContactAvatarPrefix + address, std::move(bytes), *m_contactsRevision);
}

QCoro::Task<std::optional<QByteArray>> SecureStore::clientAvatar(QString app)
{
    co_return co_await avatar(kClientAvatarPrefix + app);
}

QCoro::Task<void> SecureStore::saveClientAvatar(QString app, QByteArray bytes)
{
    // Client pictures are announced through the revision of the paired applications, the same one
    // that removeIpcClient() bumps.
    co_await saveAvatar(kClientAvatarPrefix + app, std::move(bytes), *m_linkedAppsRevision);
}

} // namespace corvane
