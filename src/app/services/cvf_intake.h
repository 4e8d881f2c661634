#pragma once

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/services/chat_store.h"
#include "platform/core/errors.h"

#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// The sender is on the blocked list. The text form names the address only:
// nothing of what the envelope said travels with the refusal.
class SenderBlockedException : public platform::Exception {
public:
    explicit SenderBlockedException(QString address)
        : platform::Exception(QStringLiteral("SenderBlockedException(%1)").arg(address)), m_address(std::move(address))
    {
    }
    const QString &address() const noexcept { return m_address; }

private:
    QString m_address;
};

// Contacts-only intake is on and the sender is not a contact.
class UnknownSenderException : public platform::Exception {
public:
    explicit UnknownSenderException(QString address)
        : platform::Exception(QStringLiteral("UnknownSenderException(%1)").arg(address)), m_address(std::move(address))
    {
    }
    const QString &address() const noexcept { return m_address; }

private:
    QString m_address;
};

struct EnvelopeIntake {
    EnvelopeContent content;
    QString sender;
    ChatIntakeResult result;
};

// Takes in the first armored envelope found in `text`: opens it, refuses
// blocked senders (and strangers under contacts-only intake), files it under
// its chat once, makes the one other recipient of the user's own message a
// contact, and asks the paired companions for a name for the peer.
QCoro::Task<EnvelopeIntake> intakeIncomingEnvelope(QString text, IdentityKeys keys);

// Takes in a .cvf container whose header the caller has read: a copy of the
// file goes into the peer's archive folder (the file handed in stays where
// it is) and a file message names it. Hashing and copying run in a worker.
QCoro::Task<ChatIntakeResult> intakeIncomingCvf(CvfInfo info, QString ownAddress, QString filePath);

// The chat an incoming item is filed under: the sender's, or for the user's
// own item the one other recipient it lists, when that is an address other
// than the own one (in lower case); else the notes chat (the own address).
QString routeIntakePeer(const QString &ownAddress, const std::optional<QStringList> &recipients,
                        const QString &senderAddress);

// For the user's own item filed under another peer: adds the peer as a
// contact without a name unless it is one already.
QCoro::Task<void> ensureRecipientContact(QString ownAddress, QString peer, QString senderAddress);

} // namespace corvane
