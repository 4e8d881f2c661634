/*
 * Takes received envelopes and .cvf files into the chat store. Both paths first refuse unwanted
 * senders, then choose the chat, record the item, and for a new item of the user's own make its
 * recipient a contact. The file path also copies the container into the archive before recording
 * it, and removes that copy when no new message comes to name it. Checks that throw come before
 * anything is stored, so a refused item leaves no trace in the chats or the archive.
 */
#include "app/services/cvf_intake.h"

#include "app/crypto/bech32.h"
#include "app/crypto/envelope_parse.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "platform/core/durable_files.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"

#include <algorithm>

namespace corvane {

namespace {

// The text is compared exactly, so an address in another letter case is not found.
bool hasContact(const QList<Contact> &contacts, const QString &address)
{
    return std::any_of(contacts.cbegin(), contacts.cend(),
                       [&](const Contact &contact) { return contact.address == address; });
}

// Returning normally means accepted; a refusal is an exception. The user's own items pass without
// a look at the store.
QCoro::Task<void> ensureSenderAccepted(QString ownAddress, QString senderAddress)
{
    if (senderAddress == ownAddress)
        co_return;
    SecureStore &store = SecureStore::instance();
    // Blocked before contacts-only: a blocked sender always hears so.
    const bool blocked = co_await store.isBlocked(senderAddress);
    if (blocked)
        throw SenderBlockedException(senderAddress);
    if (!AppFlags::contactsOnlyIntake())
        co_return;
    const QList<Contact> contacts = co_await store.loadContacts();
    if (!hasContact(contacts, senderAddress))
        throw UnknownSenderException(senderAddress);
}

// The companions may know a name for the peer; nothing waits for them.
void askForPeerName(const QString &peer)
{
    platform::spawn(LocalApiService::instance().queryPeerName(peer), QStringLiteral("[Intake] peer-name query"));
}

} // namespace

QString routeIntakePeer(const QString &ownAddress, const std::optional<QStringList> &recipients,
                        const QString &senderAddress)
{
    if (senderAddress != ownAddress)
        return senderAddress;
    // The list comes out of the payload or header, and anyone who once got
    // one of the user's envelopes can seal a payload of their choosing into
    // the user's own key slot: only an address may become a chat (and with
    // it a folder name in the archive).
    if (!recipients || recipients->size() != 1)
        return ownAddress;
    const QString &only = recipients->constFirst();
    try {
        decodeBech32(only);
    } catch (const platform::Exception &) {
        return ownAddress;
    }
    // Bech32 also allows an address all in capitals. Lowering it keeps both spellings in one chat,
    // and lets the next line recognise the own address in either.
    const QString peer = only.toLower();
    return peer == ownAddress ? ownAddress : peer;
}

QCoro::Task<void> ensureRecipientContact(QString ownAddress, QString peer, QString senderAddress)
{
    if (senderAddress != ownAddress || peer == ownAddress)
        co_return;
    // The test for an existing contact runs on the list being updated, not on one loaded earlier,
    // so a contact added in the meantime is not doubled.
    auto adding = [peer](QList<Contact> &contacts) {
        if (!hasContact(contacts, peer))
            contacts.append(Contact{QString(), peer, false});
    };
    co_await SecureStore::instance().updateContacts(std::move(adding), SecureStore::WriteWhen::changed);
}

QCoro::Task<EnvelopeIntake> intakeIncomingEnvelope(QString text, IdentityKeys keys)
{
    const QString armored = extractArmor(text);
    EnvelopeIntake intake;
    intake.content = co_await decryptEnvelope(armored, keys);
    // The sender is read only after the envelope has opened, and the block check needs it, so
    // opening has to come first.
    intake.sender = senderAddressFromArmor(armored);
    const QString own = keys.address();
    co_await ensureSenderAccepted(own, intake.sender);
    const QString peer = routeIntakePeer(own, intake.content.recipients, intake.sender);
    intake.result = co_await ChatStore::instance().addIncoming(armored, intake.content.meta, own, peer, intake.sender,
                                                               intake.content.sentAt, intake.content.text);
    if (peer != own) {
        // A repeated envelope adds no contact, so one the user has since deleted does not come
        // back. The name is asked for either way.
        if (intake.result.isNew)
            co_await ensureRecipientContact(own, peer, intake.sender);
        askForPeerName(peer);
    }
    co_return intake;
}

QCoro::Task<ChatIntakeResult> intakeIncomingCvf(CvfInfo info, QString ownAddress, QString filePath)
{
    co_await ensureSenderAccepted(ownAddress, info.sender);
    const QString peer = routeIntakePeer(ownAddress, info.to, info.sender);
    const QString digest = co_await ArchiveStore::fileSha(filePath);
    const QString name = ArchiveStore::newCvfName();
    const QString target = co_await ArchiveStore::instance().resolveCvf(peer, name);
    // The paths are captured by value because the copy runs in a worker. If it fails, no message
    // has been recorded yet.
    auto copying = [filePath, target] { platform::copyFileDurably(filePath, target); };
    co_await platform::runInWorker(std::move(copying));

    auto removeCopy = [target] { platform::removeFileDurably(target); };
    ChatIntakeResult result;
    // The exception is kept and handled after the catch block, because co_await is not allowed
    // inside a handler.
    std::exception_ptr failure;
    try {
        result = co_await ChatStore::instance().addIncomingFile(info.name, info.size, info.note, ownAddress, peer,
                                                                info.sender, info.sentAt, digest, name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A copy that no message names would only fill the archive and
        // every backup.
        try {
            auto removing = removeCopy;
            co_await platform::runInWorker(std::move(removing));
        } catch (...) {
            platform::logFailure(QStringLiteral("[Intake] copy removal"), std::current_exception());
        }
        std::rethrow_exception(failure);
    }
    // The store already had this file, so the copy just made is surplus. Here a failed removal
    // does reach the caller.
    if (!result.isNew) {
        co_await platform::runInWorker(std::move(removeCopy));
    } else if (peer != ownAddress) {
        co_await ensureRecipientContact(ownAddress, peer, info.sender);
        askForPeerName(peer);
    }
    co_return result;
}

} // namespace corvane
