#pragma once

// The sealed message envelope (version 2) and the key slots it shares with
// the file container: a random content key sealed once per recipient (and
// for the sender) under a key-encryption key from two X25519 agreements,
// and the payload (flags, time, optional metadata and recipient list, text)
// sealed under the content key.

#include "app/crypto/identity_keys.h"
#include "platform/core/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// No key slot opens with the own keys (not sealed to this identity, or
// altered), or an authentication tag does not verify. Callers tell it apart
// from FormatException, which means the input is malformed.
class AuthenticationFailure : public platform::Exception {
public:
    AuthenticationFailure() : platform::Exception(QStringLiteral("Not sealed for this identity, or altered")) {}
};

struct EnvelopeContent {
    QString text;
    std::optional<QString> meta; // absent when the envelope carried none
    QDateTime sentAt;            // UTC, millisecond precision
    std::optional<QStringList> recipients;
    friend bool operator==(const EnvelopeContent &, const EnvelopeContent &) = default;
};

struct WrappedKeySlots {
    QByteArray ephPub;       // 32 bytes
    QList<QByteArray> slots; // 48 bytes each, in random order
};

inline constexpr int kKeySlotBytes = 48;
inline constexpr int kMaxKeySlots = 255;

// The key-slot header the envelope and the container share, written and read
// only here: the sender's X25519 key (32), the ephemeral key (32), the slot
// count (1) and the slots (48 each).
struct KeySlotHeader {
    static constexpr qsizetype kPublicKeyBytes = 32;
    static constexpr qsizetype kSenderPubAt = 0;
    static constexpr qsizetype kEphPubAt = kSenderPubAt + kPublicKeyBytes;
    static constexpr qsizetype kCountAt = kEphPubAt + kPublicKeyBytes;
    static constexpr qsizetype kSlotsAt = kCountAt + 1;
    // The part before the slots, which tells how many follow.
    static constexpr qsizetype kFixedBytes = kSlotsAt;

    QByteArray senderPub;
    QByteArray ephPub;
    QList<QByteArray> slots;

    static qsizetype bytesFor(int slotCount) { return kFixedBytes + qsizetype(slotCount) * kKeySlotBytes; }
    // The slot count that `fixed` (at least kFixedBytes) announces.
    static int slotCountIn(QByteArrayView fixed) { return quint8(fixed[kCountAt]); }
    // Reads a whole header from the start of `bytes`, which holds at least
    // bytesFor(slotCountIn(bytes)).
    static KeySlotHeader read(QByteArrayView bytes);
    void appendTo(QByteArray &out) const;
};

// The keys that get slots: the recipients' keys in order without
// duplicates, then the sender's own (once). ArgumentError("At least one
// recipient is required") / ("Too many recipients: N"); a recipient that is
// not an address fails with decodeBech32's FormatException.
QList<QByteArray> collectSlotPubs(const QStringList &addresses, const IdentityKeys &sender);

// One fresh ephemeral pair for all slots; the slots shuffled with the
// secure random source.
WrappedKeySlots wrapKeySlotsNow(QByteArrayView contentKey, const QList<QByteArray> &publicKeys,
                                const IdentityKeys &sender);
QCoro::Task<WrappedKeySlots> wrapKeySlots(SecretBytes contentKey, QList<QByteArray> publicKeys, IdentityKeys sender);

// The key-encryption key of the slots that `senderPub` made with the
// ephemeral `ephPub`, for the own keys; nothing when either key is of small
// order, or when the sender's key is not one an honest peer has
// (isCanonicalX25519PublicKey): then no slot can have been made for us, or
// one was made under a disguise of the sender's real key.
std::optional<SecretBytes> slotKekNow(QByteArrayView ephPub, const IdentityKeys &own, QByteArrayView senderPub);
// The content key from the first slot that opens under `kek`, or nothing.
std::optional<SecretBytes> openKeySlots(QByteArrayView kek, const QList<QByteArray> &slots);
// How a reader gets the key-encryption key for an (ephPub, senderPub) pair:
// slotKekNow with the own keys, or, in the fuzz targets, a cached agreement.
using SlotKekSource = std::function<std::optional<SecretBytes>(QByteArrayView ephPub, QByteArrayView senderPub)>;
// The content key of a slot header: AuthenticationFailure when `kekFor`
// gives no key or no slot opens.
SecretBytes openSlotHeader(const KeySlotHeader &header, const SlotKekSource &kekFor);

// The content key from the first slot that opens, or nothing.
std::optional<SecretBytes> unwrapKeySlotsNow(QByteArrayView ephPub, const IdentityKeys &own,
                                             QByteArrayView senderPub, const QList<QByteArray> &slots);
QCoro::Task<std::optional<SecretBytes>> unwrapKeySlots(QByteArray ephPub, IdentityKeys own, QByteArray senderPub,
                                                       QList<QByteArray> slots);

// The armored envelope of `text` for `recipient` and the sender. `sentAt`
// defaults to now; times outside ±8.64e15 ms of the epoch are a RangeError.
QCoro::Task<QString> encryptEnvelope(QString text, QString recipient, IdentityKeys sender,
                                     std::optional<QString> meta = std::nullopt,
                                     std::optional<QDateTime> sentAt = std::nullopt);
// Opens the first armor in `text` with the own keys.
QCoro::Task<EnvelopeContent> decryptEnvelope(QString text, IdentityKeys own);

// Synchronous forms of the two, for workers and tests.
QString encryptEnvelopeNow(const QString &text, const QString &recipient, const IdentityKeys &sender,
                           const std::optional<QString> &meta = std::nullopt,
                           const std::optional<QDateTime> &sentAt = std::nullopt);
EnvelopeContent decryptEnvelopeNow(const QString &text, const IdentityKeys &own);
// The envelope's bytes (the armor already taken off) opened with the slot
// keys `kekFor` gives: what decryptEnvelopeNow does after the armor.
EnvelopeContent openEnvelopeBytes(QByteArrayView envelope, const SlotKekSource &kekFor);

// The recipients written into a payload or file header: the given texts
// without duplicates, minus the sender's own address (compared as text).
QStringList listedRecipients(const QStringList &addresses, const IdentityKeys &sender);

// Milliseconds since the epoch for a time within the range that peers
// represent (±8.64e15 ms), else RangeError; and back.
qint64 timeToEpochMs(const QDateTime &time);
QDateTime epochMsToTime(qint64 ms);

} // namespace corvane
