/*
 * Builds and opens the sealed message: a version byte, the key-slot header, a nonce and the sealed
 * payload, written as Base64 between armor lines. Sealing collects the slot keys, lays out the
 * payload, draws a random content key, wraps that key once per slot key and seals the payload
 * under it. Opening runs the other way: the slot header leads to a key-encryption key, that key
 * opens one slot, and the content key found there opens the payload. The functions ending in Now
 * work on the calling thread; the task forms pass their arguments to them in a worker.
 */
#include "app/crypto/envelope.h"

#include "app/crypto/bech32.h"
#include "app/crypto/big_endian.h"
#include "app/crypto/envelope_parse.h"
#include "app/crypto/primitives.h"
#include "platform/core/clock.h"
#include "platform/core/worker.h"
#include "platform/core/codecs.h"

#include <QSet>
#include <QtEndian>

#include <cstring>

namespace corvane {

namespace {

constexpr quint8 kVersion = 2;
constexpr qsizetype kSlotHeaderAt = 1; // after the version byte
// 1 + 65 = 66 bytes, the shortest prefix from which the slot count can be read.
constexpr qsizetype kHeaderBytes = kSlotHeaderAt + KeySlotHeader::kFixedBytes;
// One byte of flags and eight of time; an empty text without metadata or recipients gives exactly
// this length.
constexpr qsizetype kMinPayload = 9;    // flags and time
constexpr quint8 kFlagMeta = 0x01;
constexpr quint8 kFlagRecipients = 0x02;
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;

// A fixed nonce works for slots because a key-encryption key seals a single content key: the
// ephemeral pair is new for each wrap and collectSlotPubs drops duplicate keys. Keeping a pair for
// a second content key would repeat key and nonce together.
const QByteArray &zeroNonce()
{
    static const QByteArray nonce(kAeadNonceBytes, '\0');
    return nonce;
}

// The order of the parts belongs to the format: sealer and opener both pass the ephemeral
// agreement first and the sender's own agreement second. A swap on one side, or another label,
// gives a different key, and no slot opens.
SecretBytes kekFromParts(const SecretBytes &first, const SecretBytes &second)
{
    SecretBytes material(first.size() + second.size());
    std::memcpy(material.data(), first.constData(), size_t(first.size()));
    std::memcpy(material.data() + first.size(), second.constData(), size_t(second.size()));
    return hkdfSha256(material, {}, "corvane/kek/v1", 32);
}

// The counterpart of parsePayload; the two must change together. The text carries no length and so
// has to come last. With metadata "ab", one 3-byte address and the text "hi" the payload is 1 + 8
// + 4 + 2 + 1 + 1 + 3 + 2 = 22 bytes.
QByteArray buildPayload(const std::optional<QString> &meta, const QStringList &recipients, qint64 sentAtMs,
                        const QString &text)
{
    quint8 flags = 0;
    if (meta)
        flags |= kFlagMeta;
    // An empty list sets no flag and writes no count, so it reads back as absent, not as an empty
    // list.
    if (!recipients.isEmpty())
        flags |= kFlagRecipients;
    QByteArray payload;
    payload.append(char(flags));
    appendBigEndian(payload, quint64(sentAtMs));
    if (meta) {
        const QByteArray bytes = meta->toUtf8();
        if (quint64(bytes.size()) > 0xffffffffULL)
            throw platform::ArgumentError(QStringLiteral("Metadata too long"));
        appendBigEndian(payload, quint32(bytes.size()));
        payload.append(bytes);
    }
    if (!recipients.isEmpty()) {
        // The count has one byte: 256 would be stored as 0, and the reader would take the
        // addresses for the start of the text. The address lengths below have the same limit.
        if (recipients.size() > 255)
            throw platform::ArgumentError(QStringLiteral("Too many recipients: %1").arg(recipients.size()));
        payload.append(char(recipients.size()));
        for (const QString &address : recipients) {
            const QByteArray bytes = address.toUtf8();
            if (bytes.size() > 255)
                throw platform::ArgumentError(QStringLiteral("Recipient address too long: ") + address);
            payload.append(char(bytes.size()));
            payload.append(bytes);
        }
    }
    payload.append(text.toUtf8());
    return payload;
}

[[noreturn]] void payloadTooShort() { throw platform::FormatException(QStringLiteral("Envelope payload too short")); }

EnvelopeContent parsePayload(QByteArrayView payload)
{
    if (payload.size() < kMinPayload)
        payloadTooShort();
    const quint8 flags = quint8(payload[0]);
    // An unknown bit may announce a field whose length this reader can not tell, and everything
    // after it would be misread.
    if (flags & ~(kFlagMeta | kFlagRecipients))
        throw platform::FormatException(QStringLiteral("Unsupported payload flags: %1").arg(flags));
    EnvelopeContent content;
    // Times before 1970 travel as two's complement, so the cast back to signed restores them
    // before the range check.
    content.sentAt = epochMsToTime(qint64(readBigEndian<quint64>(payload, 1)));
    qsizetype at = kMinPayload;
    if (flags & kFlagMeta) {
        if (payload.size() < 13)
            payloadTooShort();
        const quint64 length = readBigEndian<quint32>(payload, 9);
        // The length is compared with what is left, not added to an offset first; the check above
        // keeps the difference from going negative. In a payload of 20 bytes the metadata can have
        // at most 7.
        if (length > quint64(payload.size() - 13))
            payloadTooShort();
        content.meta = platform::decodeUtf8(payload.sliced(13, qsizetype(length)));
        at = 13 + qsizetype(length);
    }
    if (flags & kFlagRecipients) {
        if (at >= payload.size())
            payloadTooShort();
        // A count of 0 under a set flag is accepted and yields a list that is present but empty.
        const int count = quint8(payload[at++]);
        QStringList recipients;
        for (int i = 0; i < count; ++i) {
            if (at >= payload.size())
                payloadTooShort();
            const qsizetype length = quint8(payload[at++]);
            if (length > payload.size() - at)
                payloadTooShort();
            recipients.append(platform::decodeUtf8(payload.sliced(at, length)));
            at += length;
        }
        content.recipients = recipients;
    }
    // Here `at` is at most the payload's size; when they are equal the text is empty.
    content.text = platform::decodeUtf8(payload.sliced(at));
    return content;
}

} // namespace

// Checks no lengths itself: the caller must have compared the size with bytesFor first, as
// openEnvelopeBytes does. Bytes after the last slot are ignored, and the parts are copied out, so
// the header does not depend on the input buffer.
KeySlotHeader KeySlotHeader::read(QByteArrayView bytes)
{
    KeySlotHeader header;
    header.senderPub = bytes.sliced(kSenderPubAt, kPublicKeyBytes).toByteArray();
    header.ephPub = bytes.sliced(kEphPubAt, kPublicKeyBytes).toByteArray();
    const int count = slotCountIn(bytes);
    header.slots.reserve(count);
    for (int i = 0; i < count; ++i)
        header.slots.append(bytes.sliced(kSlotsAt + qsizetype(i) * kKeySlotBytes, kKeySlotBytes).toByteArray());
    return header;
}

void KeySlotHeader::appendTo(QByteArray &out) const
{
    out.append(senderPub);
    out.append(ephPub);
    out.append(char(slots.size()));
    for (const QByteArray &slot : slots)
        out.append(slot);
}

qint64 timeToEpochMs(const QDateTime &time)
{
    // An invalid time is refused on its own, since its millisecond value means nothing and could
    // still lie within the range.
    if (!time.isValid())
        throw platform::RangeError(QStringLiteral("Time out of range"));
    const qint64 ms = time.toMSecsSinceEpoch();
    if (ms < -kMaxEpochMs || ms > kMaxEpochMs)
        throw platform::RangeError(QStringLiteral("Time out of range"));
    return ms;
}

QDateTime epochMsToTime(qint64 ms)
{
    if (ms < -kMaxEpochMs || ms > kMaxEpochMs)
        throw platform::RangeError(QStringLiteral("Time out of range: %1").arg(ms));
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QList<QByteArray> collectSlotPubs(const QStringList &addresses, const IdentityKeys &sender)
{
    QList<QByteArray> keys;
    QSet<QByteArray> seen;
    // Duplicates are judged by the decoded key, so two texts for the same key share one slot;
    // listedRecipients compares the texts instead.
    auto add = [&](const QByteArray &key) {
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    };
    for (const QString &address : addresses)
        add(decodeBech32(address));
    // Must come before the sender's key is added, after which the list is never empty.
    if (keys.isEmpty())
        throw platform::ArgumentError(QStringLiteral("At least one recipient is required"));
    add(sender.x25519Public());
    // The limit includes the sender's slot and keeps the count within its one byte: 254 other
    // recipients fit, while 255 make 256 keys and fail.
    if (keys.size() > kMaxKeySlots)
        throw platform::ArgumentError(QStringLiteral("Too many recipients: %1").arg(keys.size()));
    return keys;
}

// For a message to oneself the result is empty, and buildPayload then leaves the recipient part
// out.
QStringList listedRecipients(const QStringList &addresses, const IdentityKeys &sender)
{
    const QString own = sender.address();
    QStringList listed;
    for (const QString &address : addresses) {
        if (address != own && !listed.contains(address))
            listed.append(address);
    }
    return listed;
}

// The content key must be 32 bytes: with the 16-byte tag that makes the 48 bytes openKeySlots
// insists on. The ephemeral private key stays in this function; only its public half is returned.
WrappedKeySlots wrapKeySlotsNow(QByteArrayView contentKey, const QList<QByteArray> &publicKeys,
                                const IdentityKeys &sender)
{
    X25519KeyPair ephemeral = x25519NewKeyPair();
    WrappedKeySlots wrapped;
    wrapped.slots.reserve(publicKeys.size());
    for (const QByteArray &recipient : publicKeys) {
        const SecretBytes kek = kekFromParts(x25519SharedSecret(ephemeral.privateKey, recipient),
                                             x25519SharedSecret(sender.x25519Private(), recipient));
        wrapped.slots.append(xchacha20Poly1305Seal(kek, zeroNonce(), contentKey));
    }
    // Fisher-Yates: the slot order tells nothing about the recipient order.
    for (qsizetype i = wrapped.slots.size() - 1; i > 0; --i)
        wrapped.slots.swapItemsAt(i, qsizetype(randomUniform(quint32(i + 1))));
    wrapped.ephPub = ephemeral.publicKey;
    return wrapped;
}

// The task forms run in a worker: many recipients mean twice as many X25519
// operations, too slow for the interface thread. The worker gets copies.
QCoro::Task<WrappedKeySlots> wrapKeySlots(SecretBytes contentKey, QList<QByteArray> publicKeys, IdentityKeys sender)
{
    auto work = [contentKey = std::move(contentKey), publicKeys, sender = std::move(sender)] {
        return wrapKeySlotsNow(contentKey, publicKeys, sender);
    };
    QCoro::Task<WrappedKeySlots> running = platform::runInWorker(std::move(work));
    co_return co_await std::move(running);
}

// Reaches the sealer's key from the other side: own private key with `ephPub`, then with
// `senderPub`, equals what wrapKeySlotsNow computed from the ephemeral and the sender's private
// keys. It also holds for the sender's own slot, where `senderPub` is the own public key.
std::optional<SecretBytes> slotKekNow(QByteArrayView ephPub, const IdentityKeys &own, QByteArrayView senderPub)
{
    const SecretBytes &privateKey = own.x25519Private();
    // A variant of an honest key (a point of small order added, the top bit
    // set) agrees on the same secret as that key: taking it would let one
    // sender appear under sixteen addresses, a blocked one among them.
    if (senderPub.size() == 32 && privateKey.size() == 32 && !isCanonicalX25519PublicKey(senderPub))
        return std::nullopt;
    try {
        return kekFromParts(x25519SharedSecret(privateKey, ephPub), x25519SharedSecret(privateKey, senderPub));
    } catch (const platform::ArgumentError &) {
        // A small-order key in the input: no slot can have been made for us.
        if (ephPub.size() == 32 && senderPub.size() == 32 && privateKey.size() == 32)
            return std::nullopt;
        // A key of the wrong length is a caller's mistake, so the error goes on instead of passing
        // for a message to someone else.
        throw;
    }
}

// Slots do not say whose they are, so they are tried in turn. One that does not open normally
// belongs to another recipient and is no error.
std::optional<SecretBytes> openKeySlots(QByteArrayView kek, const QList<QByteArray> &slots)
{
    SecretBytes key(kKeySlotBytes - kAeadTagBytes);
    for (const QByteArray &slot : slots) {
        // The output buffer holds 32 bytes and its size is not passed on, so a longer slot must be
        // stopped before it is opened.
        if (slot.size() != kKeySlotBytes)
            throw platform::ArgumentError(QStringLiteral("Key slot must be 48 bytes"));
        if (xchacha20Poly1305OpenInto(kek, zeroNonce(), slot, key.data()))
            return key;
    }
    return std::nullopt;
}

std::optional<SecretBytes> unwrapKeySlotsNow(QByteArrayView ephPub, const IdentityKeys &own,
                                             QByteArrayView senderPub, const QList<QByteArray> &slots)
{
    const std::optional<SecretBytes> kek = slotKekNow(ephPub, own, senderPub);
    if (!kek)
        return std::nullopt;
    return openKeySlots(*kek, slots);
}

QCoro::Task<std::optional<SecretBytes>> unwrapKeySlots(QByteArray ephPub, IdentityKeys own, QByteArray senderPub,
                                                       QList<QByteArray> slots)
{
    auto work = [ephPub, own = std::move(own), senderPub, slots] {
        return unwrapKeySlotsNow(ephPub, own, senderPub, slots);
    };
    QCoro::Task<std::optional<SecretBytes>> running = platform::runInWorker(std::move(work));
    co_return co_await std::move(running);
}

// Bad addresses, times and lengths are refused before any key is drawn. The slots, unlike the
// recipient list in the payload, include the sender, who can therefore open the message too.
QString encryptEnvelopeNow(const QString &text, const QString &recipient, const IdentityKeys &sender,
                           const std::optional<QString> &meta, const std::optional<QDateTime> &sentAt)
{
    const QStringList recipients{recipient};
    const QList<QByteArray> slotKeys = collectSlotPubs(recipients, sender);
    const qint64 sentAtMs = sentAt ? timeToEpochMs(*sentAt) : platform::Clock::instance().nowMs();
    QByteArray payload = buildPayload(meta, listedRecipients(recipients, sender), sentAtMs, text);

    const SecretBytes contentKey = SecretBytes::random(32);
    const WrappedKeySlots wrapped = wrapKeySlotsNow(contentKey, slotKeys, sender);
    const QByteArray nonce = randomBytes(kAeadNonceBytes);
    const QByteArray sealed = xchacha20Poly1305Seal(contentKey, nonce, payload);
    // The payload holds the text in the clear and is overwritten once the sealed form exists; the
    // caller's string is not touched.
    secureWipe(payload);

    QByteArray envelope;
    // With one recipient other than the sender there are two slots: 1 + 65 + 96 = 162 bytes before
    // the nonce.
    envelope.reserve(kSlotHeaderAt + KeySlotHeader::bytesFor(int(wrapped.slots.size())) + nonce.size() + sealed.size());
    envelope.append(char(kVersion));
    KeySlotHeader{sender.x25519Public(), wrapped.ephPub, wrapped.slots}.appendTo(envelope);
    envelope.append(nonce);
    envelope.append(sealed);
    return QLatin1String(kArmorBegin) + QLatin1Char('\n') + QString::fromLatin1(platform::encodeBase64(envelope))
        + QLatin1Char('\n') + QLatin1String(kArmorEnd);
}

// A missing key-encryption key and slots that do not open end in the same exception, so callers
// can not tell the two apart.
SecretBytes openSlotHeader(const KeySlotHeader &header, const SlotKekSource &kekFor)
{
    const std::optional<SecretBytes> kek = kekFor(header.ephPub, header.senderPub);
    if (!kek)
        throw AuthenticationFailure();
    std::optional<SecretBytes> contentKey = openKeySlots(*kek, header.slots);
    if (!contentKey)
        throw AuthenticationFailure();
    return std::move(*contentKey);
}

EnvelopeContent openEnvelopeBytes(QByteArrayView bytes, const SlotKekSource &kekFor)
{
    auto tooShort = [] { return platform::FormatException(QStringLiteral("Envelope too short")); };
    if (bytes.isEmpty())
        throw tooShort();
    // The version is judged before the length, because the lengths below hold for this version
    // alone: a lone byte 3 is an unsupported version, a lone byte 2 is too short.
    if (quint8(bytes[0]) != kVersion)
        throw platform::FormatException(QStringLiteral("Unsupported envelope version: %1").arg(quint8(bytes[0])));
    if (bytes.size() < kHeaderBytes)
        throw tooShort();
    const QByteArrayView view(bytes);
    const QByteArrayView slotHeader = view.sliced(kSlotHeaderAt);
    const int count = KeySlotHeader::slotCountIn(slotHeader);
    const qsizetype payloadAt = kSlotHeaderAt + KeySlotHeader::bytesFor(count);
    // This check meets the size that KeySlotHeader::read and the slices below rely on. With one
    // slot the payload part starts at 1 + 65 + 48 = 114, so at least 114 + 24 + 16 = 154 bytes are
    // needed.
    if (count == 0 || bytes.size() < payloadAt + kAeadNonceBytes + kAeadTagBytes)
        throw tooShort();

    const KeySlotHeader header = KeySlotHeader::read(slotHeader);
    const SecretBytes contentKey = openSlotHeader(header, kekFor);
    // Everything after the nonce counts as sealed payload, so bytes appended to the envelope make
    // the tag fail. Parsing starts only after the tag has verified.
    std::optional<QByteArray> payload = xchacha20Poly1305Open(contentKey, bytes.sliced(payloadAt, kAeadNonceBytes),
                                                              bytes.sliced(payloadAt + kAeadNonceBytes));
    if (!payload)
        throw AuthenticationFailure();
    EnvelopeContent content = parsePayload(*payload);
    secureWipe(*payload);
    return content;
}

EnvelopeContent decryptEnvelopeNow(const QString &text, const IdentityKeys &own)
{
    const QByteArray bytes = decodeArmor(text);
    // Capturing `own` by reference is enough, as the source is called only before
    // openEnvelopeBytes returns.
    return openEnvelopeBytes(bytes, [&own](QByteArrayView ephPub, QByteArrayView senderPub) {
        return slotKekNow(ephPub, own, senderPub);
    });
}

QCoro::Task<QString> encryptEnvelope(QString text, QString recipient, IdentityKeys sender,
                                     std::optional<QString> meta, std::optional<QDateTime> sentAt)
{
    // The clock belongs to this thread; the worker gets the time it read.
    const QDateTime at = sentAt ? *sentAt : QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs(), Qt::UTC);
    auto work = [text, recipient, sender = std::move(sender), meta, at] {
        return encryptEnvelopeNow(text, recipient, sender, meta, at);
    };
    QCoro::Task<QString> running = platform::runInWorker(std::move(work));
    co_return co_await std::move(running);
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments while
// it waits for the worker.
QCoro::Task<EnvelopeContent> decryptEnvelope(QString text, IdentityKeys own)
{
    auto work = [text, own = std::move(own)] { return decryptEnvelopeNow(text, own); };
    QCoro::Task<EnvelopeContent> running = platform::runInWorker(std::move(work));
    co_return co_await std::move(running);
}

} // namespace corvane
