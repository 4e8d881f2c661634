/*
 * Checks the sealed text envelope with messages from the program's own writer and with byte
 * strings put together by hand. The tests share one layout: version byte at 0, sender key at 1,
 * ephemeral key at 33, slot count at 65, slots of 48 bytes from 66, then a 24-byte nonce and the
 * sealed payload. Helpers turn armor into bytes and back, so a test can seal, change a byte at a
 * known offset and open the result. The kind of failure matters as much as the failure: altered
 * data or wrong keys give AuthenticationFailure, a bad structure gives a FormatException with a
 * fixed message.
 */
#include "app/crypto/bech32.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/crypto/primitives.h"
#include "platform/core/codecs.h"

#include "app/crypto/test_identities.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using testing_support::errorOf;
using testing_support::runSync;

namespace {

using test_identities::alice;
using test_identities::bob;
using test_identities::carol;

QByteArray envelopeBytes(const QString &armor) { return decodeArmor(armor); }

QString armorOf(const QByteArray &bytes)
{
    return QLatin1String(kArmorBegin) + u'\n' + QString::fromLatin1(platform::encodeBase64(bytes)) + u'\n'
        + QLatin1String(kArmorEnd);
}

// An envelope from Alice to Bob around a payload made by hand, to reach the
// payload parser with well-sealed but malformed content.
QString sealRawPayload(const QByteArray &payload)
{
    // The slots must wrap the same key that seals the payload below; with two different keys the
    // slots would open, the payload would not, and its parser would not be reached.
    const QByteArray contentKey = randomBytes(32);
    const WrappedKeySlots wrapped =
        wrapKeySlotsNow(contentKey, collectSlotPubs({bob().address()}, alice()), alice());
    QByteArray bytes;
    // The order of these appends is the format: 1 version byte, 32 of sender key, 32 of ephemeral
    // key, 1 count byte. The two slots made here then fill 66 to 161.
    bytes.append(char(2));
    bytes.append(alice().x25519Public());
    bytes.append(wrapped.ephPub);
    bytes.append(char(wrapped.slots.size()));
    for (const QByteArray &slot : wrapped.slots)
        bytes.append(slot);
    const QByteArray nonce = randomBytes(24);
    bytes.append(nonce);
    bytes.append(xchacha20Poly1305Seal(contentKey, nonce, payload));
    return armorOf(bytes);
}

// The fixed start of a payload, 9 bytes: flags, then the time. Flag 1 announces metadata and flag
// 2 a recipient list, which the caller appends in that order before the text.
QByteArray payloadHead(quint8 flags, qint64 sentAt = 1700000000123)
{
    QByteArray head(1, char(flags));
    // Writes the high byte first. The cast to unsigned lets negative times go through the same
    // shifts. The default 1700000000123 is 0x18BCFE5687B and comes out as 00 00 01 8B CF E5 68 7B.
    for (int i = 7; i >= 0; --i)
        head.append(char((quint64(sentAt) >> (8 * i)) & 0xff));
    return head;
}

} // namespace

TEST(Envelope, SealedForRecipientOpensForBothAndNotForAThird)
{
    const QDateTime sentAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const QString armor = runSync(encryptEnvelope(QStringLiteral("Hello, Bob! Привет 🙂"), bob().address(), alice(),
                                                  QStringLiteral("{\"kind\":\"text\"}"), sentAt));
    const QStringList lines = armor.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QLatin1String(kArmorBegin));
    EXPECT_EQ(lines[2], QLatin1String(kArmorEnd));
    const QByteArray bytes = envelopeBytes(armor);
    EXPECT_EQ(quint8(bytes[0]), 2);
    EXPECT_EQ(quint8(bytes[65]), 2);
    EXPECT_EQ(senderAddressFromArmor(armor), alice().address());

    for (const IdentityKeys *opener : {&alice(), &bob()}) {
        const EnvelopeContent content = runSync(decryptEnvelope(armor, *opener));
        EXPECT_EQ(content.text, QStringLiteral("Hello, Bob! Привет 🙂"));
        EXPECT_EQ(content.meta, QStringLiteral("{\"kind\":\"text\"}"));
        EXPECT_EQ(content.sentAt, sentAt);
        // QDateTime compares instants, so a result in local time would pass the line before; the
        // UTC form needs its own check.
        EXPECT_EQ(content.sentAt.timeSpec(), Qt::UTC);
        // The sender has a slot as well but is not listed.
        EXPECT_EQ(content.recipients, QStringList{bob().address()});
    }
    EXPECT_THROW(decryptEnvelopeNow(armor, carol()), AuthenticationFailure);
}

TEST(Envelope, SealedToOneselfHasOneSlotAndNoList)
{
    // The metadata is passed as a present but empty string, so it has to come back as present and
    // empty, not as absent.
    const QString armor = encryptEnvelopeNow(QString(), alice().address(), alice(), QString());
    EXPECT_EQ(quint8(envelopeBytes(armor)[65]), 1);
    const EnvelopeContent content = decryptEnvelopeNow(armor, alice());
    EXPECT_EQ(content.text, QString());
    ASSERT_TRUE(content.meta.has_value());
    EXPECT_EQ(*content.meta, QString());
    EXPECT_FALSE(content.recipients.has_value());
    EXPECT_THROW(decryptEnvelopeNow(armor, bob()), AuthenticationFailure);
}

TEST(Envelope, TimeIsWrittenInUtcMilliseconds)
{
    // The instant is 18:59:58.999 UTC on a leap day; a lost offset, day or millisecond would
    // change the number compared below.
    const QDateTime local = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999), Qt::OffsetFromUTC, 5 * 3600);
    const EnvelopeContent content = decryptEnvelopeNow(encryptEnvelopeNow("t", bob().address(), alice(), {}, local), bob());
    EXPECT_EQ(content.sentAt.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    EXPECT_EQ(content.sentAt.timeSpec(), Qt::UTC);
    EXPECT_FALSE(content.meta.has_value());

    EXPECT_THROW(encryptEnvelopeNow("t", bob().address(), alice(), {}, QDateTime()), platform::RangeError);
}

// Fills the slot table to its limit, then steps one past it: 254 recipients and the sender make
// 255, the largest count one byte holds.
TEST(Envelope, KeySlotsForManyRecipients)
{
    QStringList recipients;
    QList<IdentityKeys> people;
    for (int i = 0; i < 254; ++i) {
        QByteArray seed(64, '\0');
        // The index in the first two bytes makes each seed differ; equal keys would be merged and
        // the count below would fall short.
        seed[0] = char(i);
        seed[1] = char(i >> 8);
        people.append(identityKeysFromSeed(seed));
        recipients.append(people.last().address());
    }
    // Duplicates (also in other case) and the sender among the recipients add nothing.
    QStringList withDuplicates = recipients;
    // Bech32 also allows an address wholly in upper case, so comparing the texts as given would
    // miss this duplicate.
    withDuplicates.append(recipients[3].toUpper());
    withDuplicates.append(alice().address());
    const QList<QByteArray> keys = collectSlotPubs(withDuplicates, alice());
    ASSERT_EQ(keys.size(), 255);
    EXPECT_EQ(keys.first(), people.first().x25519Public());
    EXPECT_EQ(keys.last(), alice().x25519Public());

    const SecretBytes contentKey = SecretBytes::random(32);
    const WrappedKeySlots wrapped = runSync(wrapKeySlots(contentKey, keys, alice()));
    ASSERT_EQ(wrapped.slots.size(), 255);
    for (const IdentityKeys *opener : std::initializer_list<const IdentityKeys *>{&people.first(), &people.last(), &alice()})
        EXPECT_EQ(runSync(unwrapKeySlots(wrapped.ephPub, *opener, alice().x25519Public(), wrapped.slots)), contentKey);
    EXPECT_FALSE(unwrapKeySlotsNow(wrapped.ephPub, bob(), alice().x25519Public(), wrapped.slots).has_value());

    // The slot order is shuffled: the sender's slot, entered last, does not
    // stand at the same place in three wraps (by chance: 1 in 65,025).
    auto senderSlotIndex = [&](const WrappedKeySlots &w) {
        for (qsizetype i = 0; i < w.slots.size(); ++i) {
            // Offering one slot at a time shows which index opens, something the full list does
            // not tell.
            if (unwrapKeySlotsNow(w.ephPub, alice(), alice().x25519Public(), {w.slots[i]}))
                return i;
        }
        // The cast keeps both return statements of one type, as a lambda's deduced return type
        // requires; -1 means no slot opened.
        return qsizetype(-1);
    };
    const qsizetype first = senderSlotIndex(wrapped);
    const qsizetype second = senderSlotIndex(wrapKeySlotsNow(contentKey, keys, alice()));
    const qsizetype third = senderSlotIndex(wrapKeySlotsNow(contentKey, keys, alice()));
    EXPECT_GE(first, 0);
    EXPECT_FALSE(first == second && second == third);

    // Bob is new to the list, so 255 recipients and the sender ask for 256 slots.
    recipients.append(bob().address());
    EXPECT_EQ(errorOf<platform::ArgumentError>([&] { collectSlotPubs(recipients, alice()); }),
              "Too many recipients: 256");
    EXPECT_EQ(errorOf<platform::ArgumentError>([&] { collectSlotPubs({}, alice()); }),
              "At least one recipient is required");
    EXPECT_EQ(errorOf<platform::FormatException>([&] { collectSlotPubs({QStringLiteral("cv1nope")}, alice()); }),
              "Invalid bech32 address");
    EXPECT_EQ(errorOf<platform::FormatException>([&] { encryptEnvelopeNow("x", QStringLiteral("bob"), alice()); }),
              "Invalid bech32 address");
}

// Every agreement with a key of small order gives a value anyone can compute:
// nothing is sealed to such a key, and an envelope that gives one as its
// ephemeral or sender key opens for nobody.
TEST(Envelope, SmallOrderKeysAreRefused)
{
    // The address is well formed, so the refusal has to come from the key itself: ArgumentError,
    // not FormatException.
    const QString zeroKey = encodeIdentityAddress(QByteArray(32, '\0'));
    EXPECT_THROW(encryptEnvelopeNow(QStringLiteral("x"), zeroKey, alice()), platform::ArgumentError);
    const QByteArray bytes = envelopeBytes(encryptEnvelopeNow(QStringLiteral("x"), bob().address(), alice()));
    for (qsizetype at : {1, 33}) {
        QByteArray crafted = bytes;
        crafted.replace(at, 32, QByteArray(32, '\0'));
        EXPECT_THROW(decryptEnvelopeNow(armorOf(crafted), bob()), AuthenticationFailure) << at;
    }
}

// Every byte region of the envelope is covered by authentication, except
// another recipient's slot, which does not concern the opener.
TEST(Envelope, TamperingIsDetected)
{
    const QString armor = encryptEnvelopeNow(QStringLiteral("secret text"), bob().address(), alice());
    const QByteArray bytes = envelopeBytes(armor);
    ASSERT_EQ(quint8(bytes[65]), 2);
    // Which slot is Bob's?
    int bobSlot = -1;
    for (int i = 0; i < 2; ++i) {
        // Slots are shuffled when wrapped, so each is tried on its own: the first fills 66 to 113,
        // the second 114 to 161.
        if (unwrapKeySlotsNow(bytes.mid(33, 32), bob(), bytes.mid(1, 32), {bytes.mid(66 + 48 * i, 48)}))
            bobSlot = i;
    }
    ASSERT_GE(bobSlot, 0);
    const int otherSlot = 1 - bobSlot;
    struct Spot {
        const char *what;
        qsizetype at;
    };
    const qsizetype payloadAt = 66 + 96;
    // One byte from each region that Bob's opening depends on. A slot is a 32-byte key and a
    // 16-byte tag, so offset 7 falls in the key and 47 on the tag's last byte.
    const Spot spots[] = {
        {"sender key", 5},         {"ephemeral key", 40},       {"own slot", 66 + 48 * bobSlot + 7},
        {"own slot tag", 66 + 48 * bobSlot + 47}, {"payload nonce", payloadAt + 3}, {"ciphertext", payloadAt + 24 + 2},
        {"payload tag", bytes.size() - 1},
    };
    for (const Spot &spot : spots) {
        QByteArray tampered = bytes;
        // XOR with a non-zero mask changes the byte whatever it held; a fixed value could by
        // chance equal the random byte.
        tampered[spot.at] = char(tampered[spot.at] ^ 0x20);
        EXPECT_THROW(decryptEnvelopeNow(armorOf(tampered), bob()), AuthenticationFailure) << spot.what;
    }
    QByteArray other = bytes;
    // Bob's reader has to pass over slots that do not open for him, damaged or simply meant for
    // somebody else.
    other[66 + 48 * otherSlot + 10] = char(other[66 + 48 * otherSlot + 10] ^ 1);
    EXPECT_EQ(decryptEnvelopeNow(armorOf(other), bob()).text, QStringLiteral("secret text"));

    QByteArray version = bytes;
    version[0] = char(1);
    EXPECT_EQ(errorOf<platform::FormatException>([&] { decryptEnvelopeNow(armorOf(version), bob()); }),
              "Unsupported envelope version: 1");
    // The sender can still be read from an envelope of another version.
    EXPECT_EQ(senderAddressFromArmor(armorOf(version)), alice().address());
    QByteArray fewerSlots = bytes;
    // With a count of 1 the payload would start at 114, where the second slot stands, instead of
    // at 162.
    fewerSlots[65] = char(1);
    // Either Bob's slot is gone or the payload is read from the wrong place.
    EXPECT_THROW(decryptEnvelopeNow(armorOf(fewerSlots), bob()), AuthenticationFailure);
    QByteArray moreSlots = bytes;
    // 200 slots would take 66 + 200 * 48 = 9666 bytes, so the count has to be checked against the
    // length.
    moreSlots[65] = char(200);
    EXPECT_EQ(errorOf<platform::FormatException>([&] { decryptEnvelopeNow(armorOf(moreSlots), bob()); }),
              "Envelope too short");
}

TEST(Envelope, MalformedEnvelopes)
{
    QByteArray zeroSlots(66, '\0');
    zeroSlots[0] = char(2);
    // One slot, a nonce and a bare tag need 66 + 48 + 24 + 16 = 154 bytes; this has 153.
    QByteArray oneSlotNoPayload(66 + 48 + 24 + 15, '\0');
    oneSlotNoPayload[0] = char(2);
    oneSlotNoPayload[65] = char(1);
    // In the version 7 case the count byte is 7 too, which would need 66 + 7 * 48 = 402 bytes. The
    // message names the version and not the length, so the version is checked before the slots.
    // AAA* holds a foreign character, and AA lacks its padding.
    const std::pair<QString, QString> cases[] = {
        {armorOf({}), "Envelope too short"},
        {armorOf(QByteArray(1, char(2))), "Envelope too short"},
        {armorOf(QByteArray(65, char(2))), "Envelope too short"},
        {armorOf(zeroSlots), "Envelope too short"},
        {armorOf(oneSlotNoPayload), "Envelope too short"},
        {armorOf(QByteArray(200, char(7))), "Unsupported envelope version: 7"},
        {QLatin1String(kArmorBegin) + "\nAAA*\n" + QLatin1String(kArmorEnd), "Invalid Base64 in armor"},
        {QLatin1String(kArmorBegin) + "\nAA\n" + QLatin1String(kArmorEnd), "Invalid Base64 in armor"},
        {QStringLiteral("no armor here"), "Missing armor markers"},
    };
    for (const auto &[text, message] : cases)
        EXPECT_EQ(errorOf<platform::FormatException>([&] { decryptEnvelopeNow(text, bob()); }), message)
            << text.toStdString();
    EXPECT_EQ(errorOf<platform::FormatException>([&] { senderAddressFromArmor(armorOf(QByteArray(32, 2))); }),
              "Envelope too short");
}

// Payloads sealed correctly but malformed inside.
TEST(Envelope, MalformedPayloads)
{
    QByteArray metaTooLong = payloadHead(1);
    metaTooLong.append(QByteArray::fromHex("00000005"));
    metaTooLong.append("abcd");
    // Two entries are announced: the first has its 3 bytes, the second claims 10 and has 5, so
    // each entry's length needs a check.
    QByteArray listCut = payloadHead(2);
    listCut.append(char(2));
    listCut.append(char(3));
    listCut.append("abc");
    listCut.append(char(10));
    listCut.append("short");
    // left(8) drops the last byte of the time. 0x83 sets both known flags along with 0x80, so
    // looking just for flags 1 and 2 would let it through. 0xC3 opens a two-byte UTF-8 sequence
    // that 0x28 can not continue, and 0xFF does not occur in UTF-8.
    const std::pair<QByteArray, QString> formatCases[] = {
        {payloadHead(0).left(8), "Envelope payload too short"},
        {payloadHead(4), "Unsupported payload flags: 4"},
        {payloadHead(0x83), "Unsupported payload flags: 131"},
        {payloadHead(1) + QByteArray::fromHex("000000"), "Envelope payload too short"},
        {metaTooLong, "Envelope payload too short"},
        {payloadHead(2), "Envelope payload too short"},
        {listCut, "Envelope payload too short"},
        {payloadHead(0) + QByteArray("\xc3\x28"), "Invalid UTF-8"},
        {payloadHead(1) + QByteArray::fromHex("00000001ff"), "Invalid UTF-8"},
    };
    for (const auto &[payload, message] : formatCases)
        EXPECT_EQ(errorOf<platform::FormatException>([&] { decryptEnvelopeNow(sealRawPayload(payload), bob()); }),
                  message)
            << payload.toHex().toStdString();

    // A list of zero entries is an empty list, not an absent one; the text is
    // whatever follows.
    QByteArray emptyList = payloadHead(3) + QByteArray::fromHex("00000002") + "{}" + QByteArray(1, '\0') + "hi";
    const EnvelopeContent content = decryptEnvelopeNow(sealRawPayload(emptyList), bob());
    EXPECT_EQ(content.meta, QStringLiteral("{}"));
    EXPECT_EQ(content.recipients, QStringList{});
    EXPECT_EQ(content.text, QStringLiteral("hi"));
    EXPECT_EQ(content.sentAt.toMSecsSinceEpoch(), 1700000000123);

    // One past the upper bound is refused, and so is the smallest 64-bit value, whose negation
    // would overflow; the lower bound itself is still accepted.
    EXPECT_THROW(decryptEnvelopeNow(sealRawPayload(payloadHead(0, 8640000000000001LL)), bob()), platform::RangeError);
    EXPECT_THROW(decryptEnvelopeNow(sealRawPayload(payloadHead(0, std::numeric_limits<qint64>::min())), bob()),
                 platform::RangeError);
    EXPECT_EQ(decryptEnvelopeNow(sealRawPayload(payloadHead(0, -8640000000000000LL)), bob()).sentAt.toMSecsSinceEpoch(),
              -8640000000000000LL);
}

// What messengers do to a pasted armor.
TEST(Envelope, ArmorSurvivesMessengers)
{
    const QString armor = encryptEnvelopeNow(QStringLiteral("over the wire"), bob().address(), alice());
    const QString body = armor.split(u'\n')[1];
    QString wrapped;
    for (qsizetype i = 0; i < body.size(); i += 20)
        wrapped += body.mid(i, 20) + QStringLiteral("\r\n    ");
    QString spaced;
    for (qsizetype i = 0; i < body.size(); ++i) {
        spaced += body[i];
        // Positions 0, 7 and 14 get U+00A0, U+FEFF and U+2003, and so on in turn. U+FEFF does not
        // count as a space in Unicode, so a filter built on isSpace alone would leave it in.
        if (i % 7 == 0)
            spaced += QChar(i % 3 == 0 ? 0x00A0 : i % 3 == 1 ? 0xFEFF : 0x2003);
    }
    const QString begin = QLatin1String(kArmorBegin);
    const QString end = QLatin1String(kArmorEnd);
    const QString variants[] = {
        armor,
        begin + u'\n' + wrapped + end,
        QStringLiteral("   ") + begin + QStringLiteral("\n\t") + body + QStringLiteral("\n   ") + end,
        begin + QChar(0x2028) + spaced + QChar(0x3000) + end,
        begin + body + end,
        QStringLiteral("Hi! Here it is:\n\n") + armor + QStringLiteral("\n\nSent from my phone"),
        armor + QStringLiteral("\n") + encryptEnvelopeNow(QStringLiteral("second"), bob().address(), alice()),
    };
    for (const QString &text : variants) {
        EXPECT_TRUE(looksLikeArmor(text));
        EXPECT_EQ(decryptEnvelopeNow(text, bob()).text, QStringLiteral("over the wire")) << text.toStdString();
    }

    // An end marker before the first begin marker, even with a whole block
    // after it; and markers that overlap.
    EXPECT_EQ(errorOf<platform::FormatException>([&] { extractArmor(end + QStringLiteral("\n") + armor); }),
              "Missing armor markers");
    // The five dashes in the middle would have to close one marker and open the other at once,
    // which is not accepted.
    EXPECT_EQ(errorOf<platform::FormatException>(
                  [&] { extractArmor(QStringLiteral("-----BEGIN SECRET MESSAGE V1-----END SECRET MESSAGE V1-----")); }),
              "Missing armor markers");
    EXPECT_EQ(extractArmor(QStringLiteral("x") + begin + end + QStringLiteral("y")), begin + end);
    EXPECT_TRUE(looksLikeArmor(QStringLiteral("see -----BEGIN SECRET MESSAGE")));
    EXPECT_FALSE(looksLikeArmor(QStringLiteral("-----BEGIN SECRET")));
}

// Hostile input: envelopes with random bytes changed, cut or extended fail
// only with the documented kinds of error, never anything else.
TEST(Envelope, MutatedEnvelopesFailCleanly)
{
    const QByteArray bytes = envelopeBytes(encryptEnvelopeNow(QStringLiteral("fuzz me"), bob().address(), alice()));
    for (int round = 0; round < 500; ++round) {
        const QByteArray mutated = test_identities::randomlyMutated(bytes, 4);
        try {
            // No exception is fine as well: a change confined to Alice's slot leaves the envelope
            // open to Bob.
            decryptEnvelopeNow(armorOf(mutated), bob());
        } catch (const AuthenticationFailure &) {
        } catch (const platform::FormatException &) {
        } catch (const platform::RangeError &) {
        } catch (const std::exception &error) {
            // Handlers are tried in order, so this sees just what the three before it do not name.
            // The mutation is random; the hex lets a failure be repeated.
            ADD_FAILURE() << "unexpected error: " << error.what() << " for " << mutated.toHex().toStdString();
        }
    }
}
