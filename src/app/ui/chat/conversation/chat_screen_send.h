#pragma once

// Sending from the chat's composer: seal the text for the peer, store it as
// an outgoing message (or replace the message being edited) and offer it to
// the paired companion applications. The send talks to the services through
// three small interfaces so that its order and its failure handling can be
// driven with fakes.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class MessageSealer {
public:
    virtual ~MessageSealer() = default;
    // The armored envelope of `text` for `recipient` and the sender.
    virtual QCoro::Task<QString> seal(QString text, QString recipient, IdentityKeys sender,
                                      std::optional<QString> meta) = 0;
};

class OutgoingStore {
public:
    virtual ~OutgoingStore() = default;
    virtual QCoro::Task<ChatMessage> addOutgoing(QString armored, QString peer, QString text, bool handedOff) = 0;
    virtual QCoro::Task<void> editOutgoing(QString armored, QString id, QString peer, QString text) = 0;
    virtual QCoro::Task<void> markHandedOff(QString peer, QString id, bool delivered) = 0;
};

class CompanionNotifier {
public:
    virtual ~CompanionNotifier() = default;
    // True when at least one paired connection was sent the message; it
    // answers at once.
    virtual bool notifyOutgoing(const QString &armored, const QString &recipient) = 0;
};

struct SendServices {
    MessageSealer *sealer = nullptr;
    OutgoingStore *store = nullptr;
    CompanionNotifier *companions = nullptr;
};

// The process's services: encryptEnvelope, the chat store and the local API.
SendServices appSendServices();

// The chat screen as a send sees it. The send reads the composer and the
// edit at its start and changes the screen only through these calls.
class SendSurface {
public:
    virtual ~SendSurface() = default;
    virtual QString composerText() const = 0;
    virtual bool isSending() const = 0;
    // Shows the composer busy (or idle again).
    virtual void setSending(bool sending) = 0;
    virtual std::optional<ChatMessage> editing() const = 0;
    // Leaves edit mode: the edit ends, the composer is cleared and focused.
    virtual void cancelEdit() = 0;
    // A finished send: in one update the composer is cleared, sending ends
    // and the edit ends; then the composer takes the focus.
    virtual void sendFinished() = 0;
    // Shows the "Encryption error: …" sheet.
    virtual void showEncryptionError(const QString &errorText) = 0;
};

struct SendTarget {
    IdentityKeys keys;
    QString peer;
    bool isNotes = false;
};

// Whether the composer may send: nothing running and some text beyond
// white space.
bool canSendText(const QString &composerText, bool sending);

// Seals and stores the composer's text. `screen` is the QObject whose life
// `surface` shares: after every wait the send checks it and, when the screen
// is gone, drops the rest silently (what was stored stays stored).
//
// Only sealing and the store call that writes the message take the failure
// path (the text and the edit stay for another try). Once the message is
// stored, a failing offer to the companions or hand-off mark is logged and
// the send still finishes: the stored message must not be sent twice.
QCoro::Task<void> sendComposerText(QPointer<QObject> screen, SendSurface *surface, SendTarget target,
                                   SendServices services);

} // namespace corvane
