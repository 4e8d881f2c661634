#include "app/crypto/big_endian.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/primitives.h"
#include "platform/core/clock.h"
#include "platform/core/json.h"

#include "app/crypto/test_identities.h"
#include "fifo_watchdog.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

#include <sys/stat.h>

using namespace corvane;
using testing_support::errorOf;
using testing_support::runSync;

namespace {

using test_identities::alice;
using test_identities::bob;
using test_identities::carol;
using test_identities::identity;

constexpr qint64 kMiB = 1 << 20;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Where the pieces begin, read from the container's own fields.
// The container: magic and version (5), the key-slot header, the nonce prefix
// (19), the sealed header's length (4), its nonce (24) and the sealed header.
constexpr qsizetype kSlotHeaderAt = 5;

KeySlotHeader slotHeader(const QByteArray &container)
{
    return KeySlotHeader::read(QByteArrayView(container).sliced(kSlotHeaderAt));
}

qint64 bodyOffset(const QByteArray &container)
{
    const qint64 at = kSlotHeaderAt + KeySlotHeader::bytesFor(int(slotHeader(container).slots.size())) + 19;
    return at + 4 + 24 + readBigEndian<quint32>(container, at);
}

class Cvf : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::FakeClock clock{1700000000123};

    void SetUp() override { platform::Clock::setInstance(&clock); }
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString plainFile(qint64 size, const QString &name = QStringLiteral("plain.bin"))
    {
        writeAll(path(name), randomBytes(size));
        return path(name);
    }

    void seal(const QString &input, const QString &output, const QStringList &to, const IdentityKeys &from,
              std::optional<QString> note = std::nullopt, CvfProgress progress = {},
              std::optional<QString> name = std::nullopt)
    {
        runSync(encryptCvf(input, name, output, to, from, note, std::move(progress)));
    }

    CvfInfo open(const QString &input, const QString &output, const IdentityKeys &keys, CvfProgress progress = {})
    {
        return runSync(decryptCvf(input, output, keys, std::move(progress)));
    }

    QStringList leftovers() const
    {
        return QDir(dir.path()).entryList(QStringList{QStringLiteral(".cvf-part-*")}, QDir::Files | QDir::Hidden);
    }
};

} // namespace

// Sizes around the piece size: piece count, layout, progress once per piece.
// Every progress call arrives before the task completes, and none after it:
// a callback's captured state (a dialog) may be gone once the task has ended.
// runSync stops turning the event loop the moment the task completes, so a
// fraction still queued then would be missing here or arrive in the pumping
// after it.
TEST_F(Cvf, PieceCountsAndProgress)
{
    const std::pair<qint64, qint64> cases[] = {{0, 1}, {1, 1}, {kMiB, 1}, {2 * kMiB, 2}, {2 * kMiB + 1, 3}};
    for (const auto &[size, pieces] : cases) {
        SCOPED_TRACE(size);
        const QString input = plainFile(size);
        bool ended = false;
        QList<double> sealProgress;
        seal(input, path("out.cvf"), {bob().address()}, alice(), std::nullopt, [&](double f) {
            EXPECT_FALSE(ended) << "progress after the task ended";
            sealProgress.append(f);
        });
        ended = true;
        const QByteArray container = readAll(path("out.cvf"));
        EXPECT_EQ(container.size(), bodyOffset(container) + size + 16 * pieces);
        ASSERT_EQ(sealProgress.size(), pieces);
        EXPECT_EQ(sealProgress.last(), 1.0);

        ended = false;
        QList<double> openProgress;
        const CvfInfo info = open(path("out.cvf"), path("back.bin"), bob(), [&](double f) {
            EXPECT_FALSE(ended) << "progress after the task ended";
            openProgress.append(f);
        });
        ended = true;
        EXPECT_EQ(readAll(path("back.bin")), readAll(input));
        EXPECT_EQ(info.size, size);
        EXPECT_EQ(info.chunk, kMiB);
        EXPECT_EQ(openProgress, sealProgress);
        for (int i = 0; i < 3; ++i)
            testing_support::pumpEvents(1);
    }
}

// The nonce of the last piece carries the last-piece flag: a 2 MiB file's
// second piece opens with flag 1 and index 1, and nothing follows it.
TEST_F(Cvf, LastPieceFlagAndIndexInTheNonce)
{
    seal(plainFile(2 * kMiB), path("out.cvf"), {bob().address()}, alice());
    const QByteArray c = readAll(path("out.cvf"));
    const KeySlotHeader slots = slotHeader(c);
    const auto key = unwrapKeySlotsNow(slots.ephPub, bob(), slots.senderPub, slots.slots);
    ASSERT_TRUE(key.has_value());
    const QByteArray prefix = c.mid(kSlotHeaderAt + KeySlotHeader::bytesFor(int(slots.slots.size())), 19);
    const qint64 body = bodyOffset(c);
    const QByteArray second = c.mid(body + kMiB + 16);
    ASSERT_EQ(second.size(), kMiB + 16);
    EXPECT_TRUE(xchacha20Poly1305Open(*key, prefix + QByteArray::fromHex("0000000101"), second).has_value());
    EXPECT_FALSE(xchacha20Poly1305Open(*key, prefix + QByteArray::fromHex("0000000100"), second).has_value());
    EXPECT_TRUE(xchacha20Poly1305Open(*key, prefix + QByteArray::fromHex("0000000000"), c.mid(body, kMiB + 16))
                    .has_value());
}

TEST_F(Cvf, HeaderFieldsAndRecipients)
{
    const QString input = plainFile(1000, QStringLiteral("report.pdf"));
    seal(input, path("out.cvf"), {bob().address(), carol().address(), bob().address(), alice().address()}, alice(),
         QStringLiteral("  "));
    for (const IdentityKeys *opener : {&alice(), &bob(), &carol()}) {
        const CvfInfo info = runSync(readCvfInfo(path("out.cvf"), *opener));
        EXPECT_EQ(info.sender, alice().address());
        EXPECT_EQ(info.to, (QStringList{bob().address(), carol().address()}));
        EXPECT_EQ(info.name, QStringLiteral("report.pdf"));
        EXPECT_EQ(info.size, 1000);
        EXPECT_EQ(info.sentAt, QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        EXPECT_EQ(info.note, QStringLiteral("  "));
        EXPECT_EQ(open(path("out.cvf"), path("back.bin"), *opener), info);
    }
    EXPECT_EQ(quint8(readAll(path("out.cvf"))[69]), 3);
    EXPECT_THROW(runSync(readCvfInfo(path("out.cvf"), identity('d'))), AuthenticationFailure);

    // Sealed only to the sender (a backup): one slot, no "to", and an empty
    // note is not written; the name override replaces the base name.
    seal(input, path("self.cvf"), {alice().address()}, alice(), QString(), {}, QStringLiteral("backup.cvb"));
    EXPECT_EQ(quint8(readAll(path("self.cvf"))[69]), 1);
    const CvfInfo self = runSync(readCvfInfo(path("self.cvf"), alice()));
    EXPECT_FALSE(self.to.has_value());
    EXPECT_FALSE(self.note.has_value());
    EXPECT_EQ(self.name, QStringLiteral("backup.cvb"));

    // A path without any "/" is its own name.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    seal(QStringLiteral("report.pdf"), QStringLiteral("rel.cvf"), {bob().address()}, alice());
    QDir::setCurrent(previous);
    EXPECT_EQ(runSync(readCvfInfo(path("rel.cvf"), bob())).name, QStringLiteral("report.pdf"));
}

TEST_F(Cvf, ManyRecipients)
{
    QStringList recipients;
    QList<IdentityKeys> people;
    for (int i = 0; i < 254; ++i) {
        QByteArray seed(64, 'r');
        seed[0] = char(i);
        people.append(identityKeysFromSeed(seed));
        recipients.append(people.last().address());
    }
    const QString input = plainFile(5000);
    seal(input, path("many.cvf"), recipients, alice());
    EXPECT_EQ(quint8(readAll(path("many.cvf"))[69]), 255);
    open(path("many.cvf"), path("back.bin"), people[200]);
    EXPECT_EQ(readAll(path("back.bin")), readAll(input));

    recipients.append(bob().address());
    EXPECT_EQ(errorOf<platform::ArgumentError>([&] { seal(input, path("too.cvf"), recipients, alice()); }),
              "Too many recipients: 256");
    EXPECT_FALSE(QFile::exists(path("too.cvf")));
}

// Swapped, cut and appended pieces.
TEST_F(Cvf, BodyTampering)
{
    seal(plainFile(3 * kMiB - 100), path("out.cvf"), {bob().address()}, alice());
    const QByteArray c = readAll(path("out.cvf"));
    const qint64 body = bodyOffset(c);
    const qint64 piece = kMiB + 16;
    QByteArray swapped = c.left(body) + c.mid(body + piece, piece) + c.mid(body, piece) + c.mid(body + 2 * piece);
    QByteArray flipped = c;
    flipped[body + piece + 5] = char(flipped[body + piece + 5] ^ 1);
    QByteArray headerFlipped = c;
    headerFlipped[body - 3] = char(headerFlipped[body - 3] ^ 1);
    const std::pair<QByteArray, QString> formatCases[] = {
        {c.left(body + 2 * piece), "Truncated .cvf body"},
        {c.left(c.size() - 1), "Truncated .cvf body"},
        {c.left(body), "Truncated .cvf body"},
        {c + "x", "Trailing data after .cvf body"},
        {c + c.mid(body + 2 * piece), "Trailing data after .cvf body"},
    };
    for (const auto &[bytes, message] : formatCases) {
        writeAll(path("bad.cvf"), bytes);
        EXPECT_EQ(errorOf<platform::FormatException>([&] { open(path("bad.cvf"), path("back.bin"), bob()); }), message);
        EXPECT_FALSE(QFile::exists(path("back.bin")));
    }
    for (const QByteArray &bytes : {swapped, flipped, headerFlipped}) {
        writeAll(path("bad.cvf"), bytes);
        EXPECT_THROW(open(path("bad.cvf"), path("back.bin"), bob()), AuthenticationFailure);
        EXPECT_FALSE(QFile::exists(path("back.bin")));
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(Cvf, MalformedStarts)
{
    seal(plainFile(10), path("out.cvf"), {bob().address()}, alice());
    const QByteArray c = readAll(path("out.cvf"));
    QByteArray version = c;
    version[4] = char(2);
    QByteArray noSlots = c;
    noSlots[69] = char(0);
    auto withHeaderLength = [&](quint32 length) {
        QByteArray bytes = c;
        const qint64 at = 89 + 48 * 2;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((length >> (24 - 8 * i)) & 0xff);
        return bytes;
    };
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("CVF"), "Truncated .cvf"},
        {QByteArray(), "Truncated .cvf"},
        {QByteArray("PK\x03\x04 and more bytes"), "Not a .cvf file"},
        {version, "Unsupported .cvf version: 2"},
        {noSlots, "No slots in .cvf"},
        {c.left(70 + 48), "Truncated .cvf"},
        {withHeaderLength(15), "Bad .cvf header length"},
        {withHeaderLength(65537), "Bad .cvf header length"},
        {withHeaderLength(0xffffffff), "Bad .cvf header length"},
        {withHeaderLength(65536), "Truncated .cvf"},
    };
    for (const auto &[bytes, message] : cases) {
        writeAll(path("bad.cvf"), bytes);
        EXPECT_EQ(errorOf<platform::FormatException>([&] { runSync(readCvfInfo(path("bad.cvf"), bob())); }), message);
    }

    writeAll(path("short"), "CVF");
    EXPECT_FALSE(runSync(looksLikeCvf(path("short"))));
    writeAll(path("magic"), "CVF1");
    EXPECT_TRUE(runSync(looksLikeCvf(path("magic"))));
    EXPECT_TRUE(runSync(looksLikeCvf(path("out.cvf"))));
    EXPECT_THROW(runSync(looksLikeCvf(path("missing"))), platform::FileSystemException);
}

// A pipe, a folder or a device is refused before anything reads it: opening
// a pipe for reading would wait for a writer, on whatever thread asked.
TEST_F(Cvf, OnlyRegularFilesAreOpened)
{
    const QString fifo = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    for (const QString &input : {fifo, path("folder"), QStringLiteral("/dev/zero")}) {
        testing_support::FifoWatchdog watchdog(fifo);
        EXPECT_EQ(errorOf<platform::FileSystemException>([&] { runSync(looksLikeCvf(input)); }),
                  QStringLiteral("Not a regular file"))
            << input.toStdString();
        EXPECT_EQ(errorOf<platform::FileSystemException>(
                      [&] { seal(input, path("out.cvf"), {bob().address()}, alice()); }),
                  QStringLiteral("Not a regular file"))
            << input.toStdString();
        EXPECT_FALSE(watchdog.fired()) << input.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("out.cvf")));
    EXPECT_TRUE(leftovers().isEmpty());
    // A regular file is read as before, in blocking mode.
    seal(plainFile(3 * kMiB + 5), path("out.cvf"), {bob().address()}, alice());
    EXPECT_EQ(open(path("out.cvf"), path("back.bin"), bob()).size, 3 * kMiB + 5);
    EXPECT_EQ(readAll(path("back.bin")), readAll(path("plain.bin")));
}

namespace {

// A container from Alice to Bob around a header and body made by hand.
QByteArray craftContainer(const QByteArray &headerJson, const QByteArray &body = {})
{
    const QByteArray key = randomBytes(32);
    const WrappedKeySlots wrapped = wrapKeySlotsNow(key, collectSlotPubs({bob().address()}, alice()), alice());
    QByteArray c("CVF1\x01", 5);
    c += alice().x25519Public() + wrapped.ephPub + char(wrapped.slots.size());
    for (const QByteArray &slot : wrapped.slots)
        c += slot;
    c += randomBytes(19);
    const QByteArray nonce = randomBytes(24);
    const QByteArray sealed = xchacha20Poly1305Seal(key, nonce, headerJson);
    for (int shift = 24; shift >= 0; shift -= 8)
        c += char((sealed.size() >> shift) & 0xff);
    return c + nonce + sealed + body;
}

} // namespace

// Headers that are sealed correctly but say something a reader must refuse;
// a huge piece size never turns into a huge allocation.
TEST_F(Cvf, HostileHeaders)
{
    const std::pair<const char *, QString> cases[] = {
        {R"({"name":"a","size":-1,"chunk":1048576,"sentAt":0})", "Bad .cvf size"},
        {R"({"name":"a","size":18446744073709551615,"chunk":1048576,"sentAt":0})", "Bad .cvf size"},
        {R"({"name":"a","size":10,"chunk":0,"sentAt":0})", "Bad chunk size"},
        {R"({"name":"a","size":10,"chunk":-5,"sentAt":0})", "Bad chunk size"},
        {R"({"name":"a","size":10,"chunk":67108865,"sentAt":0})", "Bad chunk size"},
        {R"({"name":"a","size":9000000000000000000,"chunk":1,"sentAt":0})", "Truncated .cvf body"},
        {R"({"name":"a","size":4000000000,"chunk":67108864,"sentAt":0})", "Truncated .cvf body"},
        {R"({"name":"a","size":10.0,"chunk":1048576,"sentAt":0})", "Invalid .cvf header"},
        {R"({"size":10,"chunk":1048576,"sentAt":0})", "Invalid .cvf header"},
        {R"({"name":5,"size":10,"chunk":1048576,"sentAt":0})", "Invalid .cvf header"},
        {R"({"name":"a","size":10,"chunk":1048576,"sentAt":"now"})", "Invalid .cvf header"},
        {R"({"name":"a","size":10,"chunk":1048576,"sentAt":0,"to":"x"})", "Invalid .cvf header"},
        {R"({"name":"a","size":10,"chunk":1048576,"sentAt":0,"to":[1]})", "Invalid .cvf header"},
        {R"({"name":"a","size":10,"chunk":1048576,"sentAt":0,"note":false})", "Invalid .cvf header"},
        {R"(["name"])", "Invalid .cvf header"},
        {R"({"name":"a",)", "Invalid .cvf header"},
        {"{\"name\":\"\xc3\x28\",\"size\":1,\"chunk\":1,\"sentAt\":0}", "Invalid .cvf header"},
    };
    for (const auto &[json, message] : cases) {
        writeAll(path("bad.cvf"), craftContainer(json));
        EXPECT_EQ(errorOf<platform::FormatException>([&] { open(path("bad.cvf"), path("back.bin"), bob()); }), message)
            << json;
        EXPECT_FALSE(QFile::exists(path("back.bin")));
    }
    writeAll(path("bad.cvf"), craftContainer(R"({"name":"a","size":0,"chunk":1,"sentAt":8640000000000001})"));
    EXPECT_THROW(runSync(readCvfInfo(path("bad.cvf"), bob())), platform::RangeError);

    // The largest accepted piece size with a short body: cut short, refused.
    writeAll(path("big.cvf"), craftContainer(R"({"name":"a","size":67108864,"chunk":67108864,"sentAt":0})",
                                             QByteArray(100, 'x')));
    EXPECT_EQ(errorOf<platform::FormatException>([&] { open(path("big.cvf"), path("back.bin"), bob()); }),
              "Truncated .cvf body");
}

// Opening never leaves a partial output; a file already at the output path
// is replaced only by a complete, verified result.
TEST_F(Cvf, OutputFileRules)
{
    const QString input = plainFile(2 * kMiB + 5);
    seal(input, path("out.cvf"), {bob().address()}, alice());
    writeAll(path("existing.bin"), "earlier content");

    EXPECT_THROW(open(path("out.cvf"), path("existing.bin"), carol()), AuthenticationFailure);
    EXPECT_EQ(readAll(path("existing.bin")), "earlier content");

    QByteArray c = readAll(path("out.cvf"));
    c[c.size() - 20] = char(c[c.size() - 20] ^ 1);
    writeAll(path("tampered.cvf"), c);
    EXPECT_THROW(open(path("tampered.cvf"), path("existing.bin"), bob()), AuthenticationFailure);
    EXPECT_EQ(readAll(path("existing.bin")), "earlier content");
    EXPECT_THROW(open(path("tampered.cvf"), path("fresh.bin"), bob()), AuthenticationFailure);
    EXPECT_FALSE(QFile::exists(path("fresh.bin")));

    open(path("out.cvf"), path("existing.bin"), bob());
    EXPECT_EQ(readAll(path("existing.bin")), readAll(input));

    // Opening a container over itself works: the output is a new file.
    QFile::copy(path("out.cvf"), path("inplace"));
    open(path("inplace"), path("inplace"), bob());
    EXPECT_EQ(readAll(path("inplace")), readAll(input));

    // Sealing: a failure leaves an existing output as it was.
    writeAll(path("existing.cvf"), "earlier container");
    EXPECT_THROW(seal(path("missing.bin"), path("existing.cvf"), {bob().address()}, alice()),
                 platform::FileSystemException);
    EXPECT_EQ(readAll(path("existing.cvf")), "earlier container");
    EXPECT_THROW(open(path("out.cvf"), dir.path(), bob()), platform::FileSystemException);
    EXPECT_TRUE(leftovers().isEmpty());
}

// An input that shrinks while it is sealed fails; one that grows is sealed
// at the length it had when sealing began. The task runs at once up to its
// first wait, by which time it has taken the input's length; the file
// changes right after.
TEST_F(Cvf, InputChangingDuringSealing)
{
    const QString input = plainFile(20 * kMiB);
    const QByteArray original = readAll(input);
    // Cut short once the first piece is sealed: the workers may or may not
    // have read the rest by then, and either way sealing must fail.
    bool resized = false;
    auto shrink = [&](double) {
        if (!std::exchange(resized, true)) {
            EXPECT_TRUE(QFile::resize(input, 5 * kMiB));
        }
    };
    QCoro::Task<void> shrinking =
        encryptCvf(input, std::nullopt, path("shrunk.cvf"), {bob().address()}, alice(), std::nullopt, shrink);
    try {
        runSync(std::move(shrinking));
        ADD_FAILURE() << "sealing a shrinking file succeeded";
    } catch (const platform::FileSystemException &error) {
        EXPECT_EQ(error.message(), "Input file changed during encryption");
        EXPECT_EQ(error.path(), input);
    }
    EXPECT_TRUE(resized);
    EXPECT_FALSE(QFile::exists(path("shrunk.cvf")));
    EXPECT_TRUE(leftovers().isEmpty());

    writeAll(input, original);
    QCoro::Task<void> growing = encryptCvf(input, std::nullopt, path("grown.cvf"), {bob().address()}, alice());
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(randomBytes(3 * kMiB));
    }
    runSync(std::move(growing));
    const CvfInfo info = open(path("grown.cvf"), path("back.bin"), bob());
    EXPECT_EQ(info.size, 20 * kMiB);
    EXPECT_EQ(readAll(path("back.bin")), original);
}

TEST_F(Cvf, HeaderLimitIsCheckedBeforeSealing)
{
    const QString input = plainFile(10);
    EXPECT_EQ(errorOf<platform::ArgumentError>(
                  [&] { seal(input, path("n.cvf"), {bob().address()}, alice(), QString(70000, u'n')); }),
              "Note too long");
    EXPECT_FALSE(QFile::exists(path("n.cvf")));
    // A note just within the limit is written and read back.
    const QString note(65536 - 16 - 300, u'n');
    seal(input, path("n.cvf"), {bob().address()}, alice(), note);
    EXPECT_EQ(runSync(readCvfInfo(path("n.cvf"), bob())).note, note);
}

// Two containers sealed and opened at the same time share the piece
// workers without mixing their pieces; an early failure in a long file
// ends the run cleanly while later pieces are in flight.
TEST_F(Cvf, ConcurrentRunsAndEarlyFailure)
{
    const QString first = plainFile(9 * kMiB + 3, QStringLiteral("first.bin"));
    const QString second = plainFile(7 * kMiB, QStringLiteral("second.bin"));
    auto both = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> a = encryptCvf(first, std::nullopt, path("first.cvf"), {bob().address()}, alice());
        QCoro::Task<void> b = encryptCvf(second, std::nullopt, path("second.cvf"), {carol().address()}, alice());
        co_await std::move(a);
        co_await std::move(b);
        QCoro::Task<CvfInfo> c = decryptCvf(path("first.cvf"), path("first.out"), bob());
        QCoro::Task<CvfInfo> d = decryptCvf(path("second.cvf"), path("second.out"), carol());
        co_await std::move(c);
        co_await std::move(d);
    };
    runSync(both());
    EXPECT_EQ(readAll(path("first.out")), readAll(first));
    EXPECT_EQ(readAll(path("second.out")), readAll(second));

    QByteArray c = readAll(path("first.cvf"));
    c[bodyOffset(c) + 10] = char(c[bodyOffset(c) + 10] ^ 1);
    writeAll(path("early.cvf"), c);
    int progressCalls = 0;
    EXPECT_THROW(open(path("early.cvf"), path("early.out"), bob(), [&](double) { ++progressCalls; }),
                 AuthenticationFailure);
    EXPECT_FALSE(QFile::exists(path("early.out")));
    EXPECT_TRUE(leftovers().isEmpty());
    // Let any progress still queued arrive: none was sent for the failed piece.
    testing_support::waitUntil([] { return false; }, 50);
    EXPECT_EQ(progressCalls, 0);
}

// Hostile input: containers with random bytes changed, cut or extended fail
// only with the documented kinds of error and leave no output behind.
TEST_F(Cvf, MutatedContainersFailCleanly)
{
    const QString plain = plainFile(3000);
    seal(plain, path("small.cvf"), {bob().address()}, alice(), QStringLiteral("note"));
    const QByteArray bytes = readAll(path("small.cvf"));
    for (int round = 0; round < 200; ++round) {
        const QByteArray mutated = test_identities::randomlyMutated(bytes, 3);
        writeAll(path("mutated.cvf"), mutated);
        try {
            // Only a change that does not concern Bob (the other slot) opens.
            open(path("mutated.cvf"), path("mutated.out"), bob());
            EXPECT_EQ(readAll(path("mutated.out")), readAll(plain));
        } catch (const AuthenticationFailure &) {
        } catch (const platform::FormatException &) {
        } catch (const platform::RangeError &) {
        } catch (const std::exception &error) {
            ADD_FAILURE() << "unexpected error: " << error.what();
        }
        QFile::remove(path("mutated.out"));
    }
    EXPECT_TRUE(leftovers().isEmpty());
}
