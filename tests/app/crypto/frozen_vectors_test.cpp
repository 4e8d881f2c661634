/*
 * Holds both sealed formats to a recorded set of files, described by a manifest with seed words,
 * contents, sizes and headers. The manifest and the identities derived from its words are loaded
 * on first use and shared by the tests. Some tests open the recorded files and check their byte
 * layout by arithmetic; another seals the same contents again and compares the parts that
 * randomness does not touch. The helpers work by offsets: a slot header starts at byte 1 of an
 * envelope and byte 5 of a container, and the place of what follows depends on its slot count.
 */
#include "app/crypto/big_endian.h"
#include "app/crypto/bip39.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"
#include "platform/core/clock.h"
#include "platform/core/json.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

// Envelopes and containers sealed once and committed with their keys and
// contents. Today's readers must open them to the recorded contents, and the
// parts that do not depend on randomness must sit where they sat: a change
// that alters either format fails here, whatever the writer now does. The
// files are never regenerated to make this pass (see the folder's README).

using namespace corvane;
using testing_support::runSync;

namespace {

using platform::Json;

QString vectorsDir() { return QStringLiteral(CORVANE_FIXTURES_DIR "/vectors"); }

// Throws when a file can not be opened, so a missing vector is reported by its path and not as an
// empty, malformed envelope.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return file.readAll();
}

const Json &manifest()
{
    // Parsed on the first call and kept until the program ends, so references into it stay valid
    // from test to test. If reading throws, the next call tries again.
    static const Json json = platform::parseJson(readBytes(vectorsDir() + QStringLiteral("/manifest.json")));
    return json;
}

QString text(const Json &value) { return platform::fromStd(value.get<std::string>()); }

// An absent key and one that holds null both mean no value. An empty string is a value, as with
// metadata that is present but empty.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return text(*it);
}

std::optional<QStringList> optionalList(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    QStringList list;
    for (const Json &item : *it)
        list.append(text(item));
    return list;
}

// split keeps empty parts, so the words must stand exactly one space apart; a double space would
// put an empty word into the phrase.
IdentityKeys identityFromWords(const QString &words)
{
    return identityKeysFromSeed(mnemonicToSeed(words.split(QLatin1Char(' '))));
}

// The identities of the manifest, by name, made from their seed words.
const std::map<std::string, IdentityKeys> &identities()
{
    static const std::map<std::string, IdentityKeys> made = [] {
        std::map<std::string, IdentityKeys> keys;
        for (const auto &[name, entry] : manifest().at("identities").items())
            keys.emplace(name, identityFromWords(text(entry.at("words"))));
        return keys;
    }();
    return made;
}

// A name the manifest does not define throws instead of giving an empty identity. The reference
// points into the shared map.
const IdentityKeys &identityNamed(const Json &name) { return identities().at(name.get<std::string>()); }

bool isOpener(const Json &entry, const std::string &name)
{
    for (const Json &opener : entry.at("openers"))
        if (opener.get<std::string>() == name)
            return true;
    return false;
}

// The formats count UTF-8 bytes, whereas QString counts 16-bit units: the emoji U+1F642 is 2 units
// but 4 bytes.
qsizetype utf8Length(const QString &value) { return value.toUtf8().size(); }

// The first byte after the key slots: the envelope's version byte comes
// before them, the container's magic and version.
qsizetype afterSlots(const QByteArray &bytes, qsizetype slotHeaderAt)
{
    // A slot header is two 32-byte keys, a count byte and 48 bytes per slot, so two slots take 65
    // + 96 = 161. The next byte is then at 162 in an envelope, whose header starts at 1, and at
    // 166 in a container, whose header starts at 5.
    return slotHeaderAt + KeySlotHeader::bytesFor(KeySlotHeader::slotCountIn(QByteArrayView(bytes).sliced(slotHeaderAt)));
}

// The content key of a slot header, opened with the own keys the way the
// readers do.
SecretBytes contentKeyOf(const KeySlotHeader &header, const IdentityKeys &own)
{
    // The header holds the two public keys but not whose private key will open it; the callback
    // joins them with the own keys to get the key that opens a slot.
    return openSlotHeader(header, [&own](QByteArrayView ephPub, QByteArrayView senderPub) {
        return slotKekNow(ephPub, own, senderPub);
    });
}

// Where a container's sealed-header length sits: after the magic, the
// version, the key slots and the nonce prefix (19).
qsizetype headerLengthAt(const QByteArray &container) { return afterSlots(container, 5) + 19; }

// The container's header JSON as sealed, opened with `own`; as a standard
// string so a mismatch reads as text.
std::string sealedHeaderText(const QByteArray &container, const IdentityKeys &own)
{
    const KeySlotHeader slots = KeySlotHeader::read(QByteArrayView(container).sliced(5));
    const qsizetype lengthAt = headerLengthAt(container);
    const quint32 sealedLength = readBigEndian<quint32>(container, lengthAt);
    // From the length field on: 4 bytes of length, 24 of nonce, then the sealed bytes, tag
    // included. sliced needs its range to lie inside the data, so the container must be whole.
    const std::optional<QByteArray> plain =
        xchacha20Poly1305Open(contentKeyOf(slots, own), QByteArrayView(container).sliced(lengthAt + 4, 24),
                              QByteArrayView(container).sliced(lengthAt + 28, sealedLength));
    // A failure becomes a text that no recorded header can equal, so the comparison with the
    // manifest fails with a readable reason.
    return plain ? plain->toStdString() : std::string("<header does not open>");
}

// An envelope's payload (flags, time, text…) opened with `own`; after the
// version byte come the key slots, then the nonce and the sealed payload.
std::optional<QByteArray> envelopePayload(const QByteArray &envelope, const IdentityKeys &own)
{
    const KeySlotHeader slots = KeySlotHeader::read(QByteArrayView(envelope).sliced(1));
    const qsizetype nonceAt = afterSlots(envelope, 1);
    // An envelope carries no payload length: all that follows the nonce is taken as sealed, so a
    // stray byte at the end would keep it from opening.
    return xchacha20Poly1305Open(contentKeyOf(slots, own), QByteArrayView(envelope).sliced(nonceAt, 24),
                                 QByteArrayView(envelope).sliced(nonceAt + 24));
}

constexpr qint64 kTodayMs = 1797588000123; // 2026-12-18T10:00:00.123Z

// The program's clock stands at kTodayMs while this lives.
struct FrozenClock {
    // The member is built before the constructor body hands out its address, and the destructor
    // body takes the address back before the member goes, so the installed pointer does not
    // outlive the clock.
    platform::FakeClock clock{kTodayMs};
    FrozenClock() { platform::Clock::setInstance(&clock); }
    ~FrozenClock() { platform::Clock::setInstance(nullptr); }
    // A copy would clear the shared pointer when destroyed, while the first object was still in
    // use.
    FrozenClock(const FrozenClock &) = delete;
    FrozenClock &operator=(const FrozenClock &) = delete;
};

// The bytes of the container that spans two pieces: one past the piece size,
// so the second piece holds a single byte and carries the final flag.
QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The bytes run 7, 38, 69 and so on, and repeat every 251. The manifest keeps a digest of this
    // content but no copy, so a change to the formula would break the match with the recorded
    // file.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) % 251);
    return bytes;
}

TEST(FrozenVectors, SeedWordsGiveTheRecordedAddresses)
{
    for (const auto &[name, entry] : manifest().at("identities").items()) {
        SCOPED_TRACE(name);
        // These keys come from the words alone; the recorded address and public keys serve just
        // for comparison. If this fails, the derivation has changed, and the tests that open files
        // can be expected to fail with it.
        const IdentityKeys &keys = identities().at(name);
        EXPECT_EQ(keys.address(), text(entry.at("address")));
        EXPECT_EQ(keys.x25519Public().toHex(), text(entry.at("x25519Public")).toLatin1());
        EXPECT_EQ(keys.ed25519Public().toHex(), text(entry.at("ed25519Public")).toLatin1());
    }
}

TEST(FrozenVectors, EnvelopesOpenToTheRecordedContent)
{
    const Json &envelopes = manifest().at("envelopes");
    // With an empty list the loop would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(envelopes.empty());
    for (const Json &entry : envelopes) {
        const QString file = text(entry.at("file"));
        SCOPED_TRACE(file.toStdString());
        const QString armor = QString::fromUtf8(readBytes(vectorsDir() + QLatin1Char('/') + file));
        const IdentityKeys &sender = identityNamed(entry.at("from"));

        EnvelopeContent expected;
        expected.text = text(entry.at("text"));
        expected.meta = optionalText(entry, "meta");
        expected.sentAt = epochMsToTime(entry.at("sentAtMs").get<qint64>());
        expected.recipients = optionalList(entry, "recipients");

        // The armor: three lines, the markers around one line of Base64.
        const QStringList lines = armor.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QLatin1String(kArmorBegin));
        EXPECT_EQ(lines[2], QLatin1String(kArmorEnd));
        EXPECT_EQ(senderAddressFromArmor(armor), sender.address());

        // Version, sender key, slot count, and a length that follows from
        // the content alone: payload flags and time (9), the metadata with
        // its 32-bit length, the recipients with their count and lengths,
        // the text; then the nonce (24) and the tag (16).
        const QByteArray bytes = decodeArmor(armor);
        // The reads below go by fixed offsets, so this has to be an ASSERT; a failed EXPECT would
        // carry on into them.
        ASSERT_GE(bytes.size(), 1 + KeySlotHeader::kFixedBytes);
        EXPECT_EQ(quint8(bytes[0]), 2);
        const KeySlotHeader slots = KeySlotHeader::read(QByteArrayView(bytes).sliced(1));
        EXPECT_EQ(slots.senderPub, sender.x25519Public());
        EXPECT_EQ(slots.slots.size(), entry.at("slots").get<int>());
        // A text of 35 ASCII characters with neither metadata nor list gives 9 + 35 = 44; one
        // listed address of n bytes adds 1 + 1 + n.
        qsizetype payload = 9 + utf8Length(expected.text);
        if (expected.meta)
            payload += 4 + utf8Length(*expected.meta);
        if (expected.recipients) {
            payload += 1;
            for (const QString &address : *expected.recipients)
                payload += 1 + utf8Length(address);
        }
        // With two slots the nonce stands at 162, so the total is 162 + 24 + 16 = 202 bytes more
        // than the payload; with one slot it is 154 more. The next check ties the same size to the
        // recorded number.
        EXPECT_EQ(bytes.size(), afterSlots(bytes, 1) + 24 + payload + 16);
        EXPECT_EQ(bytes.size(), entry.at("bytes").get<qsizetype>());

        // The payload's bytes as written: flags, then the time big-endian.
        const std::optional<QByteArray> plain = envelopePayload(bytes, identityNamed(entry.at("openers").front()));
        ASSERT_TRUE(plain);
        // Metadata sets 1 and a list sets 2, so both together give 3, and a note to oneself
        // without metadata gives 0.
        EXPECT_EQ(quint8(plain->at(0)), (expected.meta ? 1 : 0) | (expected.recipients ? 2 : 0));
        EXPECT_EQ(qint64(readBigEndian<quint64>(*plain, 1)), entry.at("sentAtMs").get<qint64>());
        EXPECT_TRUE(plain->endsWith(expected.text.toUtf8()));

        for (const auto &[name, keys] : identities()) {
            SCOPED_TRACE(name);
            if (isOpener(entry, name))
                EXPECT_EQ(decryptEnvelopeNow(armor, keys), expected);
            else
                EXPECT_THROW(decryptEnvelopeNow(armor, keys), AuthenticationFailure);
        }
    }
}

TEST(FrozenVectors, ContainersOpenToTheRecordedFiles)
{
    QTemporaryDir out;

    const Json &containers = manifest().at("containers");
    ASSERT_FALSE(containers.empty());
    for (const Json &entry : containers) {
        const QString file = text(entry.at("file"));
        SCOPED_TRACE(file.toStdString());
        const QString path = vectorsDir() + QLatin1Char('/') + file;
        const QByteArray bytes = readBytes(path);
        const IdentityKeys &sender = identityNamed(entry.at("from"));

        CvfInfo expected;
        expected.sender = sender.address();
        // The list and the openers are separate entries: the sender can open a container without
        // being named in its list.
        expected.to = optionalList(entry, "listed");
        expected.name = text(entry.at("name"));
        expected.size = entry.at("size").get<qint64>();
        expected.chunk = entry.at("chunk").get<qint64>();
        expected.sentAt = epochMsToTime(entry.at("sentAtMs").get<qint64>());
        expected.note = optionalText(entry, "note");
        const QByteArray digest = text(entry.at("sha256")).toLatin1();

        // Magic, version, sender key, slot count, the nonce prefix (19), the
        // sealed header's length, its nonce (24); then one sealed piece per
        // chunk (an empty file has one empty piece), each 16 bytes longer.
        ASSERT_GE(bytes.size(), 5 + KeySlotHeader::kFixedBytes);
        EXPECT_EQ(bytes.first(4), QByteArray("CVF1"));
        EXPECT_EQ(quint8(bytes[4]), 1);
        const KeySlotHeader slots = KeySlotHeader::read(QByteArrayView(bytes).sliced(5));
        EXPECT_EQ(slots.senderPub, sender.x25519Public());
        EXPECT_EQ(slots.slots.size(), entry.at("slots").get<int>());
        const qsizetype lengthAt = headerLengthAt(bytes);
        const quint32 sealedLength = readBigEndian<quint32>(bytes, lengthAt);
        const QByteArray header = text(entry.at("header")).toUtf8();
        EXPECT_EQ(sealedLength, quint32(header.size() + 16));
        // The sealed length already counts the header's 16-byte tag, so no further 16 is added
        // here.
        const qint64 bodyAt = lengthAt + 4 + 24 + sealedLength;
        // Rounds up in whole numbers: a size equal to chunk gives (chunk - 1) / chunk + 1 = 1, and
        // chunk + 1 gives 2. An empty file still has one piece, whose tag counts in the total
        // below.
        const qint64 pieces = expected.size == 0 ? 1 : (expected.size - 1) / expected.chunk + 1;
        EXPECT_EQ(pieces, entry.at("pieces").get<qint64>());
        EXPECT_EQ(bytes.size(), bodyAt + expected.size + pieces * 16);
        EXPECT_EQ(bytes.size(), entry.at("bytes").get<qint64>());

        // The sealed header is the JSON text as written, key order included.
        EXPECT_EQ(sealedHeaderText(bytes, identityNamed(entry.at("openers").front())), header.toStdString());

        for (const auto &[name, keys] : identities()) {
            SCOPED_TRACE(name);
            const SlotKekSource kekFor = [&keys](QByteArrayView ephPub, QByteArrayView senderPub) {
                return slotKekNow(ephPub, keys, senderPub);
            };
            if (!isOpener(entry, name)) {
                EXPECT_THROW(openCvfBytes(bytes, kekFor), AuthenticationFailure);
                continue;
            }
            const CvfOpened opened = openCvfBytes(bytes, kekFor);
            EXPECT_EQ(opened.info, expected);
            EXPECT_EQ(opened.content.size(), expected.size);
            EXPECT_EQ(sha256(opened.content).toHex(), digest);
            // Where the manifest holds no content, the digest above stands in for it, so a large
            // file need not be stored as text.
            if (const auto content = entry.find("content"); content != entry.end()) {
                EXPECT_EQ(opened.content, text(*content).toUtf8());
            }

            // And through the file readers, with their piece pool.
            const QString output = out.filePath(QString::fromStdString(name) + QStringLiteral("-") + file);
            // The same container now goes from file to file, and both ways have to give the same
            // info and digest. The opener's name in the output path keeps one opener's result from
            // being taken for another's.
            EXPECT_EQ(runSync(decryptCvf(path, output, keys)), expected);
            EXPECT_EQ(sha256File(output).toHex(), digest);
        }
    }
}

// Sealing draws fresh keys and nonces, so today's writers can not give the
// same bytes; what they must still give is the same layout: the same
// lengths, and the same payload and header once opened.
TEST(FrozenVectors, TodaysWritersKeepTheLayout)
{
    for (const Json &entry : manifest().at("envelopes")) {
        const QString file = text(entry.at("file"));
        SCOPED_TRACE(file.toStdString());
        const IdentityKeys &sender = identityNamed(entry.at("from"));
        const IdentityKeys &opener = identityNamed(entry.at("openers").front());
        const QByteArray frozen = decodeArmor(QString::fromUtf8(readBytes(vectorsDir() + QLatin1Char('/') + file)));
        // The time is passed in, so envelopes need no frozen clock. With equal text, metadata,
        // recipient and time the opened payloads must match byte for byte.
        const QByteArray today = decodeArmor(encryptEnvelopeNow(
            text(entry.at("text")), identityNamed(entry.at("to")).address(), sender, optionalText(entry, "meta"),
            epochMsToTime(entry.at("sentAtMs").get<qint64>())));
        EXPECT_EQ(today.size(), frozen.size());
        // These 33 bytes are the version and the sender key; the ephemeral key that follows is
        // drawn anew for each envelope.
        EXPECT_EQ(today.first(1 + KeySlotHeader::kPublicKeyBytes), frozen.first(1 + KeySlotHeader::kPublicKeyBytes));
        const std::optional<QByteArray> todayPayload = envelopePayload(today, opener);
        const std::optional<QByteArray> frozenPayload = envelopePayload(frozen, opener);
        ASSERT_TRUE(todayPayload && frozenPayload);
        EXPECT_EQ(todayPayload->toHex().toStdString(), frozenPayload->toHex().toStdString());
    }

    // encryptCvf is given no time and takes it from the program's clock, so the clock has to stand
    // still for the headers to match.
    const FrozenClock clock;
    QTemporaryDir work;
    for (const Json &entry : manifest().at("containers")) {
        const QString file = text(entry.at("file"));
        SCOPED_TRACE(file.toStdString());
        // A container recorded at another time could not match, so the test stops here instead of
        // reporting a difference in the headers.
        ASSERT_EQ(entry.at("sentAtMs").get<qint64>(), kTodayMs);
        // Content left out of the manifest is rebuilt from its size alone; the digest check that
        // follows stops the test if the result is not what the frozen file holds.
        const QByteArray content = entry.contains("content") ? text(entry.at("content")).toUtf8()
                                                             : patternBytes(entry.at("size").get<qint64>());
        ASSERT_EQ(sha256(content).toHex(), text(entry.at("sha256")).toLatin1());
        const QString input = work.filePath(QStringLiteral("input"));
        {
            // The end of this block closes the file and so flushes it before encryptCvf reads it
            // by its path.
            QFile plain(input);
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(plain.write(content), content.size());
        }
        QStringList recipients;
        for (const Json &name : entry.at("to"))
            recipients.append(identityNamed(name).address());
        const IdentityKeys &sender = identityNamed(entry.at("from"));
        const QString output = work.filePath(file);
        runSync(encryptCvf(input, text(entry.at("name")), output, recipients, sender, optionalText(entry, "note")));

        const QByteArray frozen = readBytes(vectorsDir() + QLatin1Char('/') + file);
        const QByteArray today = readBytes(output);
        EXPECT_EQ(today.size(), frozen.size());
        // Magic, version and sender key make 4 + 1 + 32 = 37 bytes; the ephemeral key after them
        // differs from run to run.
        EXPECT_EQ(today.first(5 + KeySlotHeader::kPublicKeyBytes), frozen.first(5 + KeySlotHeader::kPublicKeyBytes));
        const IdentityKeys &opener = identityNamed(entry.at("openers").front());
        EXPECT_EQ(sealedHeaderText(today, opener), sealedHeaderText(frozen, opener));
    }
}

// The generator that made the files, kept so the way they were made stays
// visible. It writes a new set into $CORVANE_VECTORS_OUT; the committed set
// is never replaced by its output to make the tests above pass.
//   CORVANE_VECTORS_OUT=/tmp/vectors build/bin/corvane_tests
//     --gtest_also_run_disabled_tests --gtest_filter='FrozenVectors.DISABLED_Generate'
TEST(FrozenVectors, DISABLED_Generate)
{
    const QString outDir = qEnvironmentVariable("CORVANE_VECTORS_OUT");
    ASSERT_FALSE(outDir.isEmpty()) << "set CORVANE_VECTORS_OUT";
    ASSERT_TRUE(QDir().mkpath(outDir));
    const FrozenClock clock;

    // Standard BIP-39 test phrases, so anyone can make the same identities.
    const std::vector<std::pair<std::string, QString>> words{
        {"alice", QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                 "abandon about")},
        {"bob", QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow")},
        {"carol", QStringLiteral("letter advice cage absurd amount doctor acoustic avoid letter advice cage above")},
    };
    // The generator keeps its own keys and does not call identities(), which reads the committed
    // manifest, so a set can be made without one.
    std::map<std::string, IdentityKeys> keys;
    Json manifestOut = Json::object();
    manifestOut["identities"] = Json::object();
    for (const auto &[name, phrase] : words) {
        const IdentityKeys made = identityFromWords(phrase);
        keys.emplace(name, made);
        Json entry = Json::object();
        entry["words"] = platform::toStd(phrase);
        entry["address"] = platform::toStd(made.address());
        entry["x25519Public"] = made.x25519Public().toHex().toStdString();
        entry["ed25519Public"] = made.ed25519Public().toHex().toStdString();
        manifestOut["identities"][name] = entry;
    }
    // ASSERT needs a function that returns nothing, and a failed one leaves just this lambda,
    // though the test is still marked as failed.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(outDir + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };

    QString longText;
    for (int line = 1; line <= 60; ++line)
        longText += QStringLiteral("%1. **Line** %1 of a long note to self — _with_ `markdown`, ✓ and 🙂\n").arg(line);
    longText.chop(1);
    struct EnvelopeCase {
        const char *file;
        std::string from, to;
        QString text;
        std::optional<QString> meta;
        qint64 sentAtMs;
    };
    // The times lie one, two and three minutes after the first, so each envelope has its own. The
    // metadata case has an empty text, so its payload ends with the recipient list.
    const std::vector<EnvelopeCase> envelopeCases{
        {"alice_to_bob.armor", "alice", "bob", QStringLiteral("Hi Bob! Are we still on for Friday?"), std::nullopt,
         kTodayMs},
        {"bob_to_alice_unicode.armor", "bob", "alice",
         QStringLiteral("مرحبا 👋 — ¿qué tal? নমস্কার\nПривет, 世界! Merhaba; سلام"), std::nullopt, kTodayMs + 60'000},
        {"alice_to_bob_meta_empty.armor", "alice", "bob", QString(),
         QStringLiteral(R"({"type":"cv-login","data":{"target":"example","v":1,"sid":"5f1c"}})"), kTodayMs + 120'000},
        {"alice_to_self_long.armor", "alice", "alice", longText, std::nullopt, kTodayMs + 180'000},
    };
    manifestOut["envelopes"] = Json::array();
    for (const EnvelopeCase &c : envelopeCases) {
        const IdentityKeys &from = keys.at(c.from);
        const QString recipient = keys.at(c.to).address();
        const QString armor = encryptEnvelopeNow(c.text, recipient, from, c.meta, epochMsToTime(c.sentAtMs));
        write(QString::fromLatin1(c.file), armor.toUtf8());
        // Empty when the sender writes to themselves, which is recorded as null so that
        // optionalList reads it back as no list.
        const QStringList listed = listedRecipients({recipient}, from);
        Json entry = Json::object();
        entry["file"] = c.file;
        entry["from"] = c.from;
        entry["to"] = c.to;
        // The recipient stands first, and the tests open the raw payload with the first name. In a
        // note to oneself both are one person, named once and given one slot.
        entry["openers"] = c.from == c.to ? Json::array({c.from}) : Json::array({c.to, c.from});
        entry["text"] = platform::toStd(c.text);
        entry["meta"] = c.meta ? Json(platform::toStd(*c.meta)) : Json();
        entry["sentAtMs"] = c.sentAtMs;
        entry["recipients"] = listed.isEmpty() ? Json() : Json::array({platform::toStd(listed.first())});
        entry["slots"] = c.from == c.to ? 1 : 2;
        entry["bytes"] = decodeArmor(armor).size();
        manifestOut["envelopes"].push_back(entry);
    }

    struct ContainerCase {
        const char *file;
        std::string from;
        std::vector<std::string> to;
        QString name;
        QByteArray content;
        std::optional<QString> note;
        bool recordContent;
    };
    // The cases cover one recipient and two, a note, a name outside ASCII, an empty file, and a
    // file one byte past the piece size, whose content is left out of the manifest.
    const std::vector<ContainerCase> containerCases{
        {"alice_to_bob_small.cvf", "alice", {"bob"}, QStringLiteral("hello.txt"),
         QByteArray("Hello, Bob.\nThe plan is in the second file.\n"), QStringLiteral("For Friday"), true},
        {"alice_to_bob_empty.cvf", "alice", {"bob"}, QStringLiteral("empty"), QByteArray(), std::nullopt, true},
        {"bob_to_alice_carol_arabic_name.cvf", "bob", {"alice", "carol"}, QStringLiteral("تقرير ٢٠٢٦ — নোট.txt"),
         QStringLiteral("سطر واحد\nএকটি লাইন\n").toUtf8(), std::nullopt, true},
        {"alice_to_bob_two_pieces.cvf", "alice", {"bob"}, QStringLiteral("two_pieces.bin"),
         patternBytes(kCvfChunkBytes + 1), std::nullopt, false},
    };
    QTemporaryDir work;
    manifestOut["containers"] = Json::array();
    for (const ContainerCase &c : containerCases) {
        const QString input = work.filePath(QStringLiteral("input"));
        {
            QFile file(input);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(c.content), c.content.size());
        }
        QStringList recipients;
        for (const std::string &name : c.to)
            recipients.append(keys.at(name).address());
        const IdentityKeys &from = keys.at(c.from);
        const QString output = outDir + QLatin1Char('/') + QString::fromLatin1(c.file);
        runSync(encryptCvf(input, c.name, output, recipients, from, c.note));
        const QByteArray bytes = readBytes(output);

        const QStringList listed = listedRecipients(recipients, from);
        Json to = Json::array();
        for (const QString &address : listed)
            to.push_back(platform::toStd(address));
        // The header is taken from the file just written and not rebuilt, so the manifest holds
        // the exact text with its key order.
        const std::string header = sealedHeaderText(bytes, keys.at(c.to.front()));

        Json entry = Json::object();
        entry["file"] = c.file;
        entry["from"] = c.from;
        entry["to"] = c.to;
        Json openers = Json(c.to);
        openers.push_back(c.from);
        entry["openers"] = openers;
        entry["name"] = platform::toStd(c.name);
        entry["size"] = c.content.size();
        entry["chunk"] = kCvfChunkBytes;
        entry["sentAtMs"] = kTodayMs;
        entry["note"] = c.note ? Json(platform::toStd(*c.note)) : Json();
        entry["listed"] = to;
        entry["sha256"] = sha256(c.content).toHex().toStdString();
        if (c.recordContent)
            entry["content"] = c.content.toStdString();
        entry["header"] = header;
        // One slot per recipient and one for the sender. This holds because no case repeats a
        // recipient or names the sender among them; such a case would get fewer slots.
        entry["slots"] = int(c.to.size()) + 1;
        entry["pieces"] = c.content.isEmpty() ? 1 : (c.content.size() - 1) / kCvfChunkBytes + 1;
        entry["bytes"] = bytes.size();
        manifestOut["containers"].push_back(entry);
    }
    // The manifest comes last, because its entries hold sizes and headers read back from the
    // finished files.
    write(QStringLiteral("manifest.json"), QByteArray::fromStdString(manifestOut.dump(2)) + '\n');
}

} // namespace
