// Corvane against a second implementation of the envelope and .cvf formats,
// written separately in Python from the format description
// (crypto_reference.py beside this file): each side opens what the other
// seals. Skipped where Python 3 with PyNaCl (Debian: python3-nacl) is missing.
#include "app/crypto/address_text.h"
#include "app/crypto/bech32.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/crypto/primitives.h"

#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using testing_support::runSync;

namespace {

// CORVANE_FIXTURES_DIR has to be a string literal, since it is joined to the rest at compile time.
// The path climbs out of the fixtures directory, so it hangs on that macro and not on the
// directory the tests are started from.
QString script() { return QStringLiteral(CORVANE_FIXTURES_DIR "/../app/crypto/crypto_reference.py"); }

// The interpreter to run the reference with, or an empty string when no candidate can import
// PyNaCl. SetUp() turns the empty string into a skip, so the helpers below may take the path as
// usable.
QString python()
{
    // The static makes the search run once per test process. An empty result is kept as well, so a
    // machine without PyNaCl does not pay for the probes again in each test.
    static const QString found = [] {
        // The system interpreter goes first because Debian's package installs for that one, while
        // the python3 on PATH may belong to a virtual environment without it.
        QStringList candidates{QStringLiteral("/usr/bin/python3")};
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates.append(onPath);
        for (const QString &candidate : candidates) {
            if (!QFileInfo(candidate).isExecutable())
                continue;
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import nacl.bindings")});
            // waitForFinished() is also false when the process could not start. The exit code
            // means something only after a normal exit, so that is checked before it.
            if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// Runs one command of the reference that is expected to succeed and returns its raw standard
// output, which callers read as JSON, armor or lines of hex.
QByteArray reference(const QStringList &arguments)
{
    QProcess process;
    process.start(python(), QStringList{script()} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        // ADD_FAILURE and not ASSERT, which cannot be used in a function that returns a value. The
        // test is marked failed but goes on with an empty result.
        ADD_FAILURE() << "reference failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The reference's error text for an input it must refuse ("<opened>" when it
// did not refuse it).
QString referenceRefusal(const QStringList &arguments)
{
    QProcess process;
    process.start(python(), QStringList{script()} + arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("<timed out>");
    // The same marker as in ourRefusal(), so two sides that both open a damaged input would
    // compare equal. Callers therefore also check that our side did not return it.
    if (process.exitCode() == 0)
        return QStringLiteral("<opened>");
    // Exit code 2 is how the reference reports a refusal. Another code, such as the 1 of an
    // uncaught Python exception, becomes a text that matches none of our errors and fails the
    // comparison.
    if (process.exitCode() != 2)
        return QStringLiteral("<crashed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    // Trimmed because the line break after the printed message would spoil the comparison with our
    // text.
    return QString::fromUtf8(process.readAllStandardError()).trimmed();
}

// Our own error text for the same input, AuthenticationFailure by its name.
QString ourRefusal(const std::function<void()> &fn)
{
    // AuthenticationFailure is caught ahead of the general exception so that its name is returned
    // and not its message. Exceptions of other kinds pass through and fail the test.
    try {
        fn();
    } catch (const AuthenticationFailure &) {
        return QStringLiteral("AuthenticationFailure");
    } catch (const platform::Exception &error) {
        return error.message();
    }
    return QStringLiteral("<opened>");
}

// Wraps the bytes as they are, without checking them, so that tests can put damaged envelopes into
// a well-formed armor. The Base64 stays on one line.
QString armorOf(const QByteArray &bytes)
{
    return QLatin1String(kArmorBegin) + u'\n' + QString::fromLatin1(bytes.toBase64()) + u'\n'
        + QLatin1String(kArmorEnd);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed assertion leaves only this helper, not the test that called it. Truncating matters
    // because the tests reuse file names: a shorter input must not keep the tail of a longer one.
    // The file is closed on return, before the reference reads it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// GoogleTest builds a new fixture for each test, so each has its own temporary directory, while
// the constant seeds give the same two identities in each run.
class ReferenceInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp() keeps the test body from running.
        if (python().isEmpty())
            GTEST_SKIP() << "Python 3 with PyNaCl is not installed";
    }
    QTemporaryDir dir;
    const IdentityKeys alice = identityKeysFromSeed(QByteArray(64, 'a'));
    const IdentityKeys bob = identityKeysFromSeed(QByteArray(64, 'b'));
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(ReferenceInterop, ContainerSealedHereOpensThere)
{
    // An empty file, and one that ends 123 bytes past a whole number of mebibytes.
    for (qint64 size : {qint64(0), qint64(2 * 1024 * 1024 + 123)}) {
        const QByteArray plain = randomBytes(size);
        writeAll(path("plain.bin"), plain);
        // The name given here differs from the name of the file on disk, so the header can only
        // have it from this argument.
        runSync(encryptCvf(path("plain.bin"), QStringLiteral("Résumé.pdf"), path("out.cvf"), {bob.address()}, alice,
                           QStringLiteral("a note")));
        const QByteArray printed = reference({QStringLiteral("open-cvf"), path("out.cvf"), path("back.bin"),
                                              QString::fromLatin1(bob.x25519Private().toHex())});
        const QJsonObject header = QJsonDocument::fromJson(printed).object();
        // The reference prints the header's keys in their written order.
        qsizetype last = -1;
        // The order is checked in the raw output because QJsonObject sorts its keys. A missing key
        // gives -1, which is not above `last` even at the start, so it fails too.
        for (const char *key : {"\"name\"", "\"size\"", "\"chunk\"", "\"sentAt\"", "\"note\"", "\"to\""}) {
            const qsizetype at = printed.indexOf(key);
            EXPECT_GT(at, last) << key;
            last = at;
        }
        EXPECT_EQ(readAll(path("back.bin")), plain);
        // keys() returns them sorted, hence the alphabetical list. It also shows that no further
        // key was printed.
        EXPECT_EQ(header.keys(), (QStringList{"chunk", "name", "note", "sender", "sentAt", "size", "to"}));
        EXPECT_EQ(header.value("name").toString(), QStringLiteral("Résumé.pdf"));
        EXPECT_EQ(header.value("size").toInteger(), size);
        EXPECT_EQ(header.value("sender").toString(), alice.address());
        EXPECT_EQ(header.value("to").toArray(), QJsonArray{bob.address()});
    }
}

TEST_F(ReferenceInterop, ContainerSealedThereOpensHere)
{
    // Empty, exactly one mebibyte, and seven bytes more, to cover both an even end and a short
    // remainder.
    for (qint64 size : {qint64(0), qint64(1024 * 1024), qint64(1024 * 1024 + 7)}) {
        const QByteArray plain = randomBytes(size);
        writeAll(path("plain.bin"), plain);
        reference({QStringLiteral("seal-cvf"), path("plain.bin"), path("in.cvf"),
                   QString::fromLatin1(bob.x25519Private().toHex()), QStringLiteral("photo.jpg"), QString(),
                   alice.address()});
        const CvfInfo info = runSync(decryptCvf(path("in.cvf"), path("back.bin"), alice));
        EXPECT_EQ(readAll(path("back.bin")), plain);
        EXPECT_EQ(info.sender, bob.address());
        EXPECT_EQ(info.name, QStringLiteral("photo.jpg"));
        EXPECT_EQ(info.size, size);
        EXPECT_EQ(info.to, QStringList{alice.address()});
        // No time is passed to seal-cvf, so this is the constant the reference writes. The final
        // 123 shows that milliseconds survive.
        EXPECT_EQ(info.sentAt.toMSecsSinceEpoch(), 1234567890123);
        EXPECT_FALSE(info.note.has_value());
    }

    // Sealed to its sender alone, with a note of blanks and a name outside ASCII.
    writeAll(path("plain.bin"), "backup");
    reference({QStringLiteral("seal-cvf"), path("plain.bin"), path("self.cvf"),
               QString::fromLatin1(bob.x25519Private().toHex()), QStringLiteral("Sauvegarde été.cvb"),
               QStringLiteral("   "), bob.address()});
    const CvfInfo info = runSync(decryptCvf(path("self.cvf"), path("back.bin"), bob));
    EXPECT_EQ(readAll(path("back.bin")), "backup");
    EXPECT_EQ(info.name, QStringLiteral("Sauvegarde été.cvb"));
    // Blanks count as a note: they are neither trimmed nor taken for a missing one.
    EXPECT_EQ(info.note, QStringLiteral("   "));
    EXPECT_FALSE(info.to.has_value());
    // Byte 69 is the number of slots. It lies four bytes later than in an envelope, where it is
    // byte 65, just as the sender's key starts at 5 here and at 1 there.
    EXPECT_EQ(quint8(readAll(path("self.cvf"))[69]), 1);
}

// Damaged containers: both sides refuse them with the same error.
TEST_F(ReferenceInterop, ContainersBothRefuseAlike)
{
    writeAll(path("plain.bin"), randomBytes(1024 * 1024 + 10));
    runSync(encryptCvf(path("plain.bin"), std::nullopt, path("good.cvf"), {bob.address()}, alice));
    const QByteArray good = readAll(path("good.cvf"));
    // Works on a copy, so each case carries one change and `good` stays intact for the next.
    auto changed = [&](qsizetype at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The damage moves roughly from front to back: the first bytes, the slot count, the header,
    // then the end. The plain text runs 10 bytes past a mebibyte, and the cut of 17 + 10 = 27
    // bytes removes more than those. One case only adds a byte, which must be refused as well.
    const QByteArray cases[] = {
        good.left(3),
        changed(0, 'X'),
        changed(4, char(9)),
        changed(69, char(0)),
        changed(89 + 96, char(1)), // header length above the limit
        changed(117 + 96 + 5, char(good[117 + 96 + 5] ^ 1)),
        good.left(good.size() - 1),
        good.left(good.size() - 17 - 10),
        good + QByteArray(1, '\0'),
        changed(good.size() - 3, char(good[good.size() - 3] ^ 4)),
    };
    for (const QByteArray &bytes : cases) {
        writeAll(path("bad.cvf"), bytes);
        // The two sides write to different output files, so neither can disturb the other's
        // result.
        const QString ours = ourRefusal([&] { runSync(decryptCvf(path("bad.cvf"), path("ours.bin"), bob)); });
        EXPECT_NE(ours, QStringLiteral("<opened>"));
        EXPECT_EQ(ours, referenceRefusal({QStringLiteral("open-cvf"), path("bad.cvf"), path("theirs.bin"),
                                          QString::fromLatin1(bob.x25519Private().toHex())}));
    }
}

TEST_F(ReferenceInterop, EnvelopesBothWays)
{
    // Two-byte letters, an emoji outside the basic plane and a line break have to survive the
    // change between UTF-16 and UTF-8 in both directions.
    const QString text = QStringLiteral("Grüße from both sides 🙂\nsecond line");
    writeAll(path("armor.txt"), encryptEnvelopeNow(text, bob.address(), alice, QStringLiteral("m")).toUtf8());
    const QJsonObject opened = QJsonDocument::fromJson(reference({QStringLiteral("open-envelope"), path("armor.txt"),
                                                                  QString::fromLatin1(bob.x25519Private().toHex())}))
                                   .object();
    EXPECT_EQ(opened.value("text").toString(), text);
    EXPECT_EQ(opened.value("meta").toString(), QStringLiteral("m"));
    EXPECT_EQ(opened.value("sender").toString(), alice.address());
    EXPECT_EQ(opened.value("recipients").toArray(), QJsonArray{bob.address()});

    writeAll(path("text.txt"), text.toUtf8());
    const QString armor = QString::fromUtf8(reference({QStringLiteral("seal-envelope"), path("text.txt"),
                                                       QString::fromLatin1(bob.x25519Private().toHex()),
                                                       alice.address(), QStringLiteral("1700000000999")}));
    const EnvelopeContent content = decryptEnvelopeNow(armor, alice);
    EXPECT_EQ(content.text, text);
    // The metadata argument was left out above, which is different from passing an empty one as
    // below.
    EXPECT_FALSE(content.meta.has_value());
    EXPECT_EQ(content.sentAt.toMSecsSinceEpoch(), 1700000000999);
    EXPECT_EQ(content.recipients, QStringList{alice.address()});
    // Takes the armor alone, without a private key: the sender's address can be read before
    // anything is opened.
    EXPECT_EQ(senderAddressFromArmor(armor), bob.address());

    // An empty metadata text stays present; sealed to oneself: one slot, no list.
    const QString toSelf = QString::fromUtf8(reference({QStringLiteral("seal-envelope"), path("text.txt"),
                                                        QString::fromLatin1(alice.x25519Private().toHex()),
                                                        alice.address(), QStringLiteral("-5"), QString()}));
    const EnvelopeContent own = decryptEnvelopeNow(toSelf, alice);
    // An absent optional does not equal an empty string, so this also proves that the metadata is
    // present.
    EXPECT_EQ(own.meta, QString());
    EXPECT_FALSE(own.recipients.has_value());
    // A time before 1970 must come through as a signed number.
    EXPECT_EQ(own.sentAt.toMSecsSinceEpoch(), -5);
    EXPECT_EQ(decodeArmor(toSelf)[65], 1);
}

// An armor as messengers pass it on (wrapped, indented, no-break spaces,
// byte-order marks, other space separators, text around it) opens on both
// sides; texts both must refuse give the same error.
TEST_F(ReferenceInterop, ArmorsBothReadAlike)
{
    const QString armor = encryptEnvelopeNow(QStringLiteral("handed on"), bob.address(), alice);
    // Our own armor has three lines, and the second is the whole Base64 body.
    const QString body = armor.split(u'\n')[1];
    QString mangled = QStringLiteral("see below:") + QChar(0x2028) + QLatin1String(kArmorBegin) + QStringLiteral("\r\n ");
    for (qsizetype i = 0; i < body.size(); ++i) {
        mangled += body[i];
        // 11 leaves 3 when divided by 4, so the positions 0, 11, 22 and 33 give the remainders 0,
        // 3, 2 and 1, and all four characters take their turn. The line breaks fall after
        // positions 39, 79 and so on, independently of them.
        if (i % 11 == 0)
            mangled += QChar(i % 4 == 0 ? 0x00A0 : i % 4 == 1 ? 0xFEFF : i % 4 == 2 ? 0x200A : 0x205F);
        if (i % 40 == 39)
            mangled += QStringLiteral("\n\t");
    }
    mangled += QChar(0x3000) + QLatin1String(kArmorEnd) + QStringLiteral(" thanks");
    writeAll(path("armor.txt"), mangled.toUtf8());
    const QJsonObject opened = QJsonDocument::fromJson(reference({QStringLiteral("open-envelope"), path("armor.txt"),
                                                                  QString::fromLatin1(bob.x25519Private().toHex())}))
                                   .object();
    EXPECT_EQ(opened.value("text").toString(), QStringLiteral("handed on"));
    EXPECT_EQ(decryptEnvelopeNow(mangled, bob).text, QStringLiteral("handed on"));

    const QByteArray bytes = decodeArmor(armor);
    // Changes the decoded bytes and wraps them again, so the Base64 stays valid and the refusal
    // has to come from the envelope itself.
    auto changed = [&](qsizetype at, char value) {
        QByteArray copy = bytes;
        copy[at] = value;
        return armorOf(copy);
    };
    // Just long enough to reach the slot count at byte 65, which stays zero, with nothing after
    // it.
    QByteArray zeroSlots(66, '\0');
    zeroSlots[0] = char(2);
    const QString begin = QLatin1String(kArmorBegin);
    const QString end = QLatin1String(kArmorEnd);
    // In the first case a complete armor follows a stray end marker and is still refused. In the
    // second the two markers share their five dashes. The last two put the odd character after 8
    // Base64 characters, on a boundary between groups of four.
    const QString cases[] = {
        end + u'\n' + armor,
        QStringLiteral("-----BEGIN SECRET MESSAGE V1-----END SECRET MESSAGE V1-----"),
        begin + u'\n' + end,
        armorOf(zeroSlots),
        changed(0, char(3)),
        changed(65, char(9)),
        armorOf(bytes.left(105 + 96)),
        changed(34, char(bytes[34] ^ 1)),
        changed(bytes.size() - 1, char(bytes[bytes.size() - 1] ^ 1)),
        // U+0085 and U+001F are not white space in an armor.
        begin + u'\n' + body.left(8) + QChar(0x85) + body.mid(8) + u'\n' + end,
        begin + u'\n' + body.left(8) + QChar(0x1F) + body.mid(8) + u'\n' + end,
    };
    for (const QString &text : cases) {
        writeAll(path("bad.txt"), text.toUtf8());
        QString ours = ourRefusal([&] { decryptEnvelopeNow(text, bob); });
        // The one difference in wording that is accepted. Other messages have to agree to the
        // letter.
        if (ours == QStringLiteral("Invalid Base64 in armor"))
            ours = QStringLiteral("Invalid Base64");
        EXPECT_NE(ours, QStringLiteral("<opened>"));
        EXPECT_EQ(ours, referenceRefusal({QStringLiteral("open-envelope"), path("bad.txt"),
                                          QString::fromLatin1(bob.x25519Private().toHex())}))
            << text.toStdString();
    }
}

// One key, one address. The reference computes, with its own curve
// arithmetic, the sixteen keys that agree with every private key exactly as
// Alice's does (a point of order 8 added, the top bit set): sealed under any
// of them, an envelope or a container opens only under Alice's own key, and
// an address of a variant is refused. Every key the reference makes the
// honest way passes.
TEST_F(ReferenceInterop, KeyVariantsOpenForNobody)
{
    // One key in hex per line. The trim removes the last line break, which would otherwise add an
    // empty seventeenth entry.
    const QList<QByteArray> lines = reference({QStringLiteral("torsion-variants"),
                                               QString::fromLatin1(alice.x25519Public().toHex())})
                                        .trimmed()
                                        .split('\n');
    ASSERT_EQ(lines.size(), 16);
    QList<QByteArray> variants;
    for (const QByteArray &line : lines)
        variants.append(QByteArray::fromHex(line));
    // The first entry is Alice's unchanged key and serves as the control in the loop below, where
    // index 0 must open and the others must not.
    ASSERT_EQ(variants.first(), alice.x25519Public());
    ASSERT_EQ(QSet<QByteArray>(variants.begin(), variants.end()).size(), 16);

    const QByteArray armored = decodeArmor(encryptEnvelopeNow(QStringLiteral("hi"), bob.address(), alice));
    writeAll(path("plain.bin"), "file");
    runSync(encryptCvf(path("plain.bin"), std::nullopt, path("good.cvf"), {bob.address()}, alice));
    const QByteArray container = readAll(path("good.cvf"));
    // X25519 private keys are clamped to a multiple of 8, which cancels an added point whose order
    // divides 8, and the top bit of a public key is ignored. Eight such points times two values of
    // the bit make the sixteen keys.
    const SecretBytes agreed = x25519SharedSecret(bob.x25519Private(), alice.x25519Public());
    for (qsizetype i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        const QByteArray &variant = variants[i];
        // A real disguise: the agreement is the same.
        EXPECT_EQ(x25519SharedSecret(bob.x25519Private(), variant), agreed);

        QByteArray envelope = armored;
        // The variant has the same 32 bytes of length as the key it replaces, so nothing behind it
        // moves.
        envelope.replace(1, 32, variant);
        QByteArray file = container;
        file.replace(5, 32, variant);
        writeAll(path("variant.cvf"), file);
        const QString address = encodeIdentityAddress(variant);
        if (i == 0) {
            EXPECT_EQ(decryptEnvelopeNow(armorOf(envelope), bob).text, QStringLiteral("hi"));
            EXPECT_EQ(runSync(decryptCvf(path("variant.cvf"), path("out.bin"), bob)).sender, alice.address());
            EXPECT_EQ(parseAddressText(address).address, alice.address());
        } else {
            // The shared secret was just shown to be the same, so it cannot be what makes opening
            // fail. The refusal has to depend on the bytes of the sender's key.
            EXPECT_THROW(decryptEnvelopeNow(armorOf(envelope), bob), AuthenticationFailure);
            EXPECT_THROW(runSync(decryptCvf(path("variant.cvf"), path("out.bin"), bob)), AuthenticationFailure);
            // encodeIdentityAddress() accepts a variant and gives it a well-formed address. It is
            // the parsing that turns it away.
            EXPECT_EQ(ourRefusal([&] { parseAddressText(address); }), QStringLiteral("Invalid X25519 public key"));
        }
    }

    // The opposite check: a test for canonical keys that is too strict would lock out real users,
    // so 64 ordinary public keys must pass it.
    const QList<QByteArray> honest = reference({QStringLiteral("public-keys"), QStringLiteral("64")}).trimmed().split('\n');
    ASSERT_EQ(honest.size(), 64);
    for (const QByteArray &key : honest)
        EXPECT_TRUE(isCanonicalX25519PublicKey(QByteArray::fromHex(key))) << key.constData();
}
