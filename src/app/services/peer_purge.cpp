/*
 * Removes all the contacts in a single update, then deletes chat and avatar address by address.
 */
#include "app/services/peer_purge.h"

#include "app/services/chat_store.h"
#include "app/services/secure_store.h"

#include <QSet>

namespace corvane {

QCoro::Task<void> purgePeers(QStringList addresses)
{
    addresses.removeDuplicates(); // keeps the first of each
    const QSet<QString> purged(addresses.cbegin(), addresses.cend());

    SecureStore &store = SecureStore::instance();
    auto dropping = [purged](QList<Contact> &contacts) {
        contacts.removeIf([&](const Contact &contact) { return purged.contains(contact.address); });
    };
    co_await store.updateContacts(std::move(dropping), SecureStore::WriteWhen::changed);

    // Goes by the given addresses, not by the contacts removed, so an address without a contact is
    // handled too.
    for (const QString &address : std::as_const(addresses)) {
        co_await ChatStore::instance().deleteChat(address);
        // The revision is read anew for each address, after the contacts were updated.
        co_await store.deleteAvatar(SecureStore::kContactAvatarPrefix + address, store.contactsRevision());
    }
}

} // namespace corvane
