/*
 * Packs the chat archive into a zip and reads zips back, both the store's own and ones built here
 * by hand to break its rules. Helpers write entries with arbitrary names, modes and contents
 * through libzip, then patch header bytes where the library itself would not write a false value.
 * Reading goes through readZip() on an initialised store, usually into a second data folder, and
 * is judged by the returned data, the log and the files left on disk. Bob is the usual sender and
 * alice owns the archive, so material sealed to alice opens and material for someone else does
 * not. The last test feeds extremely deep JSON to several parsers of outside text.
 */
#include "app/services/archive_store.h"

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/primitives.h"
#include "app/crypto/test_identities.h"
#include "app/services/backup_store.h"
#include "app/services/archive_zip_read.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/backup/backup_transfer.h"
#include "app/ui/chat/conversation/message_actions.h"
#include "host/launch_arguments.h"
#include "platform/core/private_files.h"
#include "platform/core/unique_fd.h"
#include "vault_test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <zip.h>

#include <sys/stat.h>
#include <array>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>

using corvane::ArchiveStore;
using corvane::ArchiveWrongProfileException;
using corvane::ArchiveZipData;
using corvane::ArchiveZipLimits;
using corvane::ChatMessage;
using corvane::ChatStore;
using corvane::Contact;
using test_identities::alice;
using test_identities::bob;
using test_identities::carol;
using vault_test::readFile;
using vault_test::run;
using vault_test::writeFile;

namespace {

struct ZipEntry {
    QByteArray name;
    QByteArray bytes;
    // A regular file unless a case says otherwise; the symbolic link case sets its own mode.
    zip_uint32_t unixMode = S_IFREG | 0644;
};

// A zip as another program might write it, names and modes as given.
void writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry &e : entries) {
        // The final 0 leaves the buffer owned by the caller, and libzip reads it only when the zip
        // is closed. The entries therefore have to live until zip_close below.
        zip_source_t *source = zip_source_buffer(zip, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.constData(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        // Unix permissions and file type sit in the upper 16 bits of the external attributes, and
        // the Unix system code tells a reader to look for them there.
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// Zip headers store numbers with the lowest byte first: 1000, which is 0x3E8, is written as E8 03
// 00 00. The four bytes must already exist, as this overwrites and never extends.
void putLe32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Makes the zip's headers claim `size` inflated bytes for its first entry.
void understateFirstEntry(const QString &path, quint32 size)
{
    QByteArray bytes = readFile(path);
    ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
    // The inflated size is recorded twice, at offset 22 of the entry's local header and at offset
    // 24 of its central record. Both are changed, so that the headers agree with each other and
    // only the data contradicts them.
    putLe32(bytes, 22, size);
    const qsizetype central = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    putLe32(bytes, central + 24, size);
    writeFile(path, bytes);
}

// Makes the zip's headers claim `size` inflated bytes for its entry at
// `index` (central directory order).
void claimSize(const QString &path, int index, quint32 size)
{
    QByteArray bytes = readFile(path);
    qsizetype central = -1;
    // Steps from one central record signature to the next, so index 1 stops at the second record.
    for (int i = 0; i <= index; ++i) {
        central = bytes.indexOf("PK\x01\x02", central + 1);
        ASSERT_GT(central, 0);
    }
    quint32 local = 0;
    // Offset 42 of a central record holds where the entry's local header begins. Reading from the
    // highest byte down turns 2C 01 00 00 into 300, and the size then goes to byte 322.
    for (int i = 3; i >= 0; --i)
        local = (local << 8) | quint8(bytes[central + 42 + i]);
    putLe32(bytes, qsizetype(local) + 22, size);
    putLe32(bytes, central + 24, size);
    writeFile(path, bytes);
}

// A ledger whose lines name the given files.
QByteArray ledgerNaming(const QList<QByteArray> &names)
{
    // The names go in without JSON escaping, so they must not need any. The digest is a fixed "x",
    // and files named this way are still restored, so a restore does not depend on the digest
    // matching the file.
    QByteArray ledger;
    for (const QByteArray &name : names)
        ledger += R"({"at":1,"out":true,"sha":"x","cvf":")" + name + "\"}\n";
    return ledger;
}

// The zip limits are static and outlive any one store, so they are put back to their defaults both
// before and after each test. The base fixture is set up first and torn down last.
class ArchiveZipTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        ArchiveStore::setZipLimits(std::nullopt);
    }
    void TearDown() override
    {
        ArchiveStore::setZipLimits(std::nullopt);
        VaultTest::TearDown();
    }

    ArchiveStore &archive() { return ArchiveStore::instance(); }
    QString root() const { return dir.filePath(QStringLiteral("support/archive")); }
    QString peerFile(const QString &peer, const QString &name) const { return root() + '/' + peer + '/' + name; }

    // A fresh archive of the same identity in another data folder, as on a
    // new device.
    void freshArchive(const QString &name = QStringLiteral("support2"))
    {
        // The order matters: the old instance goes first, then the data folder changes, and only
        // then does init() run and pick up the new place. The first archive stays on disk
        // untouched.
        ArchiveStore::resetInstance();
        platform::StandardDirs::setApplicationSupport(dir.filePath(name));
        run(archive().init(alice()));
    }

    // Every file below the test folder except the archive's.
    QStringList filesOutsideArchive() const
    {
        // Zips and the preferences file belong to the tests themselves. Anything else listed here
        // was put outside an archive folder.
        QStringList out;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QStringLiteral("/archive/")) && !path.endsWith(QStringLiteral(".zip"))
                && !path.endsWith(QStringLiteral("prefs.ini")))
                out.append(path);
        }
        return out;
    }
    QStringList archiveFiles() const
    {
        QStringList out;
        QDirIterator it(dir.filePath(QStringLiteral("support")), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next().mid(dir.path().size()));
        out.sort();
        return out;
    }

    // The given name is also stored inside the container, which is where a restored message gets
    // it from. The plain and the sealed file both stay in the test folder, so a test that lists
    // stray files has to delete them.
    QString sealedCvf(const QByteArray &content, const QString &name)
    {
        const QString plain = dir.filePath(QStringLiteral("plain-") + name);
        writeFile(plain, content);
        const QString out = dir.filePath(QStringLiteral("sealed-") + name);
        run(corvane::encryptCvf(plain, name, out, {alice().address()}, bob()));
        return out;
    }

    // A complete received line: text sealed by bob for alice, with the digest of that very armor,
    // so alice's store can open it.
    static QString textLine(const QString &text, qint64 at = 1718000000000)
    {
        const QString armored = corvane::encryptEnvelopeNow(text, alice().address(), bob());
        platform::Json line = platform::Json::object();
        line["at"] = at;
        line["out"] = false;
        line["sha"] = ChatStore::armorSha(armored).toStdString();
        line["armored"] = armored.toStdString();
        return QString::fromUtf8(platform::jsonBytes(line));
    }

    const QString peer = bob().address();
};

// Sends two chats through an export and back into an empty data folder, and has a second zip
// reader look at the file in between, so that an error shared by the store's writer and reader
// would still show.
TEST_F(ArchiveZipTest, ExportAndReadBackRoundTrip)
{
    run(archive().init(alice()));
    run(store().saveContacts({{QStringLiteral("Bob"), bob().address(), false},
                              {QStringLiteral("Carol"), carol().address(), true}}));
    run(store().saveContactAvatar(bob().address(), QByteArray("bob's face")));

    // Two peers: bob with a text and two files, carol with a text.
    const QByteArray photo = corvane::randomBytes(300000);
    const QByteArray doc = QByteArray("a short document");
    const QString photoCvf = sealedCvf(photo, QStringLiteral("photo.jpg"));
    const QString docCvf = sealedCvf(doc, QStringLiteral("doc.txt"));
    auto fileMessage = [&](const QString &cvfName, const QString &path) {
        ChatMessage m;
        m.at = QDateTime::fromMSecsSinceEpoch(1718000000500);
        // The digest of a file message is taken from the container on disk, not from any armor, of
        // which it has none.
        m.armorSha = run(ArchiveStore::fileSha(path));
        m.cvfName = cvfName;
        return m;
    };
    auto textMessage = [&](const QString &text, const corvane::IdentityKeys &from) {
        ChatMessage m;
        m.at = QDateTime::fromMSecsSinceEpoch(1718000000000);
        m.armored = corvane::encryptEnvelopeNow(text, alice().address(), from);
        m.armorSha = ChatStore::armorSha(m.armored);
        return m;
    };
    // QFile::copy creates no folders, so resolveCvf() has to have made the chat's folder by the
    // time it returns. The files are put in place before the lines that name them are appended.
    QFile::copy(photoCvf, run(archive().resolveCvf(peer, QStringLiteral("1-1.cvf"))));
    QFile::copy(docCvf, run(archive().resolveCvf(peer, QStringLiteral("1-2.cvf"))));
    run(archive().appendMessages(peer, {textMessage(QStringLiteral("hello alice"), bob()),
                                        fileMessage(QStringLiteral("1-1.cvf"), photoCvf),
                                        fileMessage(QStringLiteral("1-2.cvf"), docCvf)}));
    run(archive().appendMessages(carol().address(), {textMessage(QStringLiteral("hi from carol"), carol())}));
    // A stray file with a name outside ASCII travels too.
    writeFile(peerFile(peer, QStringLiteral("заметка.txt")), "stray");

    const QString zipPath = dir.filePath(QStringLiteral("out.zip"));
    // The target already exists, so the export has to replace it and not add to it.
    writeFile(zipPath, "an older zip");
    run(archive().exportZip(zipPath));

    // Another zip reader sees exactly the archive's files, as plain entries.
    QProcess python;
    // For each entry this prints its name, Unix mode, compression method, whether the name is
    // ASCII or flagged as UTF-8, and whether it is a folder.
    python.start(QStringLiteral(CORVANE_PYTHON),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                 "    print(i.filename, oct((i.external_attr >> 16) & 0o177777), i.compress_type,\n"
                                 "          bool(i.flag_bits & 0x800) or i.filename.isascii(), i.is_dir())\n"),
                  zipPath});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QString listing = QString::fromUtf8(python.readAllStandardOutput());
    const QString bobFolder = peer.toLower();
    const QString carolFolder = carol().address().toLower();
    QStringList expected{QStringLiteral("meta.cv1e"), bobFolder + QStringLiteral("/1-1.cvf"),
                         bobFolder + QStringLiteral("/1-2.cvf"), bobFolder + QStringLiteral("/messages.ndjson"),
                         bobFolder + QStringLiteral("/заметка.txt"), carolFolder + QStringLiteral("/messages.ndjson")};
    // The metadata comes first and the rest follow sorted by name. Sorting here avoids assuming
    // which of the two addresses comes first.
    std::sort(expected.begin() + 1, expected.end());
    QStringList lines;
    // Expected for each entry: a regular file with mode 0644, method 8, which is deflate, a
    // properly flagged name, and no folder.
    for (const QString &name : expected)
        lines.append(name + QStringLiteral(" 0o100644 8 True False"));
    EXPECT_EQ(listing.trimmed().split(QLatin1Char('\n')), lines);

    // Reading into an empty second folder means that whatever turns up there came from the zip.
    freshArchive();
    const ArchiveZipData data = run(archive().readZip(zipPath));
    ASSERT_TRUE(data.settings.has_value());
    EXPECT_EQ((*data.settings)["themeMode"], "system");
    const QList<Contact> contacts{{QStringLiteral("Bob"), bob().address(), false},
                                  {QStringLiteral("Carol"), carol().address(), true}};
    EXPECT_EQ(data.contacts, contacts);
    ASSERT_EQ(data.avatars.size(), 1u);
    EXPECT_EQ(data.avatars.at(bob().address()), QByteArray("bob's face"));

    ASSERT_EQ(data.messagesByPeer.size(), 2u);
    EXPECT_EQ(data.messagesByPeer[0].first, bobFolder);
    const QList<ChatMessage> &bobs = data.messagesByPeer[0].second;
    ASSERT_EQ(bobs.size(), 3);
    EXPECT_EQ(bobs[0].text, QStringLiteral("hello alice"));
    // The ledger line carries neither name nor size, so both have to come from opening the
    // restored container.
    EXPECT_EQ(bobs[1].fileName, QStringLiteral("photo.jpg"));
    EXPECT_EQ(bobs[1].fileSize, photo.size());
    EXPECT_EQ(bobs[2].fileName, QStringLiteral("doc.txt"));
    // A restored message counts as handed off but not delivered, and it is given an id, which its
    // ledger line does not hold.
    for (const ChatMessage &m : bobs) {
        EXPECT_TRUE(m.handedOff);
        EXPECT_FALSE(m.delivered);
        EXPECT_FALSE(m.id.isEmpty());
    }
    EXPECT_EQ(data.messagesByPeer[1].second.value(0).text, QStringLiteral("hi from carol"));
    const QString restored = dir.filePath(QStringLiteral("support2/archive/")) + bobFolder;
    // Containers travel as they are, byte for byte, without being sealed again.
    EXPECT_EQ(readFile(restored + QStringLiteral("/1-1.cvf")), readFile(photoCvf));
    EXPECT_EQ(readFile(restored + QStringLiteral("/1-2.cvf")), readFile(docCvf));
    // Nothing of the zip's writing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".out.zip*")}, QDir::Files | QDir::Hidden), QStringList());
}

// One bad line costs only itself. Seven lines go in, with three kinds of line ending: two sealed
// texts, one blank line, and four that give no message. Two skips are logged.
TEST_F(ArchiveZipTest, LedgerLinesAreTakenOneByOne)
{
    run(archive().init(alice()));
    const QString folder = peer.toLower();
    // Already here: the zip's copy of this file never replaces it.
    writeFile(peerFile(folder, QStringLiteral("kept.cvf")), "mine");
    const QByteArray ledger = (QStringLiteral("{}\n") + textLine(QStringLiteral("one")) + QStringLiteral("\r\n\r\n") +
                               QStringLiteral(R"({"at":1,"out":true,"sha":"x","cvf":"absent.cvf"})") +
                               QStringLiteral("\r") + QStringLiteral(R"({"at":1,"out":true,"sha":"x","cvf":"../up.cvf"})") +
                               QStringLiteral("\n[1]\n") + textLine(QStringLiteral("two"), 1718000009999))
                                  .toUtf8();
    const QString zipPath = dir.filePath(QStringLiteral("in.zip"));
    writeZip(zipPath, {{folder.toUtf8() + "/messages.ndjson", ledger},
                       {folder.toUtf8() + "/kept.cvf", "theirs"}});

    // Held in an optional so that capturing can stop before the checks; the text has to be fetched
    // while the capture is still alive.
    std::optional<vault_test::LogCapture> log;
    log.emplace();
    const ArchiveZipData data = run(archive().readZip(zipPath));
    const QString logged = vault_test::LogCapture::text();
    log.reset();

    // A zip without a metadata entry is acceptable: the settings are absent and the contacts and
    // avatars empty, and the messages still come through.
    EXPECT_FALSE(data.settings.has_value());
    EXPECT_TRUE(data.contacts.isEmpty());
    EXPECT_TRUE(data.avatars.empty());
    ASSERT_EQ(data.messagesByPeer.size(), 1u) << logged.toStdString();
    const QList<ChatMessage> &messages = data.messagesByPeer[0].second;
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].text, QStringLiteral("one"));
    EXPECT_EQ(messages[1].text, QStringLiteral("two"));
    EXPECT_EQ(messages[1].at.toMSecsSinceEpoch(), 1718000009999);
    EXPECT_NE(messages[0].id, messages[1].id);
    EXPECT_EQ(logged.count(QStringLiteral("[ArchiveStore] zip line skipped: ")), 2) << logged.toStdString();
    EXPECT_EQ(readFile(peerFile(folder, QStringLiteral("kept.cvf"))), QByteArray("mine"));
}

// Runs a table of zips, each in a freshly emptied archive. Each case states how the read ends and
// exactly which files remain, and after each one nothing may lie outside the archive.
TEST_F(ArchiveZipTest, HostileZipsRestoreNothingOutsideTheirRules)
{
    const QByteArray folder = bob().address().toLower().toUtf8();
    // A real container: a restored file that is not one is removed again.
    // Its making leaves nothing beside the zips.
    const QByteArray good = [&] {
        const QString sealed = sealedCvf("sealed bytes", QStringLiteral("good.txt"));
        const QByteArray bytes = readFile(sealed);
        // Both helper files have to go, since every case expects filesOutsideArchive() to be
        // empty.
        QFile::remove(sealed);
        QFile::remove(dir.filePath(QStringLiteral("plain-good.txt")));
        return bytes;
    }();
    // Seals minimal metadata from an identity to itself. Made for carol, it cannot be opened by
    // alice, and that has to be reported as the wrong profile and not as a damaged file.
    auto meta = [](const corvane::IdentityKeys &to) {
        return corvane::encryptEnvelopeNow(QStringLiteral(R"({"version":1})"), to.address(), to).toUtf8();
    };
    const ZipEntry cvf{folder + "/good.cvf", good};
    const ZipEntry names{folder + "/messages.ndjson", ledgerNaming({"good.cvf"})};
    // Two MiB of zeros deflate to very little, so a check of the compressed size would let them
    // pass; the caps set below are 1 MiB of inflated data.
    const QByteArray zeros(2 << 20, '\0');
    // A temporary name in the form .name.part-XXXXXX would take 1 + 251 + 12 = 264 bytes, above
    // the 255 that common file systems allow. Restoring this file therefore needs a temporary name
    // that does not contain it.
    const QByteArray longName = QByteArray(247, 'n') + ".cvf"; // 251 bytes
    QList<ZipEntry> many{cvf, names};
    // With the two entries already in the list this makes 20,002, within the 30,000 that its case
    // allows.
    for (int i = 0; i < 20000; ++i)
        many.append({folder + "/e" + QByteArray::number(i) + ".cvf", {}});
    const QString goodFile = "/support2/archive/" + QString::fromUtf8(folder) + "/good.cvf";
    enum class Outcome { format, wrongProfile, read };
    const struct Case {
        const char *what;
        QList<ZipEntry> entries;
        Outcome outcome;
        // For a read that fails, the empty list is checked as well: a sound file restored before
        // the fault was met must be gone again.
        QStringList restored; // below the archive, when the read succeeds
        // Runs on the finished zip, since false sizes have to be patched in after libzip has
        // written the true ones.
        std::function<void(const QString &zip)> doctor = nullptr;
        // Adjusts only this case's copy of the limits. Four entries against a maximum of 3, for
        // instance, are refused for their number alone.
        std::function<void(ArchiveZipLimits &)> limit = nullptr;
    } cases[] = {
        {"a zero-filled ledger above its cap", {{folder + "/messages.ndjson", zeros}, cvf}, Outcome::format, {}},
        {"a zero-filled metadata file above its cap", {{"meta.cv1e", zeros}, cvf, names}, Outcome::format, {}},
        {"a size the central directory understates",
         {{folder + "/messages.ndjson", zeros}, cvf},
         Outcome::format,
         {},
         [](const QString &zip) { understateFirstEntry(zip, 1000); },
         [](ArchiveZipLimits &l) { l = ArchiveZipLimits{}; }},
        {"a size the central directory overstates, after a sound file",
         {cvf, {folder + "/liar.cvf", good}, {folder + "/messages.ndjson", ledgerNaming({"good.cvf", "liar.cvf"})}},
         Outcome::format,
         {},
         [](const QString &zip) { claimSize(zip, 1, 0x40000000u); }},
        {"too many entries", {cvf, {folder + "/b.cvf", good}, {folder + "/c.cvf", good}, {folder + "/d.cvf", good}},
         Outcome::format, {}, nullptr, [](ArchiveZipLimits &l) { l.maxEntries = 3; }},
        {"a name above its cap", {{folder + "/" + QByteArray(300, 'n') + ".cvf", good}, cvf}, Outcome::format, {}},
        {"a ledger not in UTF-8", {cvf, {folder + "/messages.ndjson", "{}\n\xff\xfe{}"}}, Outcome::format, {}},
        {"another identity's metadata", {cvf, names, {"meta.cv1e", meta(carol())}}, Outcome::wrongProfile, {}},
        {"a damaged metadata entry", {cvf, names, {"meta.cv1e", "not an envelope at all"}}, Outcome::format, {}},
        {"a second metadata entry, even a sound one",
         {{"meta.cv1e", meta(alice())}, cvf, names, {"/meta.cv1e", meta(alice())}},
         Outcome::format,
         {}},
        {"names that leave the folder or break its rules",
         {{"../up.cvf", good},
          {"/tmp/abs.cvf", good},
          {folder + "/../../up2.cvf", good},
          {folder + "/..dots.cvf", good},
          {folder + "/x/deep.cvf", good},
          {folder + "/CAPS.CVF", good},
          {folder + "/bad\x01name.cvf", good},
          {folder + "/link.cvf", "/etc/passwd", S_IFLNK | 0777},
          {"notanaddress/n.cvf", good},
          cvf,
          {folder + "/messages.ndjson",
           ledgerNaming({"good.cvf", "../up.cvf", "..dots.cvf", "CAPS.CVF", "link.cvf", "x/deep.cvf"})}},
         Outcome::read,
         {goodFile}},
        {"an upper-case folder and a leading slash",
         {{"/" + folder.toUpper() + "/up.cvf", good}, {"/" + folder.toUpper() + "/messages.ndjson", ledgerNaming({"up.cvf"})}},
         Outcome::read,
         {"/support2/archive/" + QString::fromUtf8(folder) + "/up.cvf"}},
        {"a large file no ledger line names", {cvf, names, {folder + "/bomb.cvf", zeros}}, Outcome::read, {goodFile}},
        {"a file named only by another peer's ledger",
         {cvf, {carol().address().toLower().toUtf8() + "/messages.ndjson", ledgerNaming({"good.cvf"})}},
         Outcome::read,
         {}},
        {"20,000 entries no ledger names", many, Outcome::read, {goodFile}, nullptr,
         [](ArchiveZipLimits &l) { l.maxEntries = 30000; }},
        {"a 251-byte name beside a sound file",
         {cvf, {folder + "/" + longName, good}, {folder + "/messages.ndjson", ledgerNaming({"good.cvf", longName})}},
         Outcome::read,
         {goodFile, "/support2/archive/" + QString::fromUtf8(folder) + "/" + QString::fromUtf8(longName)},
         nullptr,
         [](ArchiveZipLimits &l) { l.maxNameBytes = 1024; }},
    };
    // Tight enough to cross with small zips, yet wide enough for the other cases: the longest list
    // of bad names has 11 entries, and a 300-byte name is above the 200 allowed.
    ArchiveZipLimits limits;
    limits.maxEntries = 12;
    limits.maxNameBytes = 200;
    limits.maxMetaBytes = 1 << 20;
    limits.maxLedgerBytes = 1 << 20;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshArchive(QStringLiteral("support2"));
        // Comes after init(), which writes into the archive folder itself. Emptying it also
        // removes what the previous case restored, since all cases share one data folder.
        QDir(dir.filePath(QStringLiteral("support2/archive"))).removeRecursively();
        ArchiveZipLimits caseLimits = limits;
        if (c.limit)
            c.limit(caseLimits);
        ArchiveStore::setZipLimits(caseLimits);
        const QString zipPath = dir.filePath(QStringLiteral("hostile%1.zip").arg(n++));
        writeZip(zipPath, c.entries);
        if (c.doctor)
            c.doctor(zipPath);

        auto reading = [&] { run(archive().readZip(zipPath)); };
        switch (c.outcome) {
        case Outcome::format:
            EXPECT_THROW(reading(), platform::FormatException);
            break;
        case Outcome::wrongProfile:
            EXPECT_THROW(reading(), ArchiveWrongProfileException);
            break;
        case Outcome::read:
            EXPECT_NO_THROW(reading());
            break;
        }
        QStringList restored;
        QDirIterator it(dir.filePath(QStringLiteral("support2/archive")), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(dir.path().size());
            // The store may write its own metadata file here, so that one is left out of the
            // comparison.
            if (!path.endsWith(QStringLiteral("/meta.cv1e")))
                restored.append(path);
        }
        restored.sort();
        QStringList expected = c.restored;
        expected.sort();
        EXPECT_EQ(restored, expected);
        // Searches the whole test folder, so a file that climbed out of the archive through "../"
        // would show up here.
        EXPECT_EQ(filesOutsideArchive(), QStringList());
    }
}

// Damages one entry in the middle of its data, so that reading fails after part of the file has
// already been copied. Neither the target nor a hidden partial file may remain, and the same store
// must then restore the sound zip in full.
TEST_F(ArchiveZipTest, ARestoreBrokenOffInsideAnEntryLeavesNoFileAndTheNextOneIsWhole)
{
    run(archive().init(alice()));
    const QByteArray folder = bob().address().toLower().toUtf8();
    // Three MiB of random content hardly compress, so the middle of the zip is sure to lie inside
    // this entry's data and not in a header.
    const QByteArray content = readFile(sealedCvf(corvane::randomBytes(3 << 20), QStringLiteral("big.bin")));
    const QString goodZip = dir.filePath(QStringLiteral("good.zip"));
    writeZip(goodZip, {{folder + "/messages.ndjson", ledgerNaming({"big.cvf"})}, {folder + "/big.cvf", content}});

    // The entry's compressed bytes damaged in the middle: inflating or the
    // checksum fails partway through the copy.
    QByteArray damaged = readFile(goodZip);
    for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] = char(~damaged[i]);
    const QString badZip = dir.filePath(QStringLiteral("bad.zip"));
    writeFile(badZip, damaged);

    // Only the common base type is expected, because the damage may surface while inflating or
    // only at the checksum.
    EXPECT_THROW(run(archive().readZip(badZip)), platform::Exception);
    const QString target = peerFile(QString::fromUtf8(folder), QStringLiteral("big.cvf"));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());

    run(archive().readZip(goodZip));
    EXPECT_EQ(readFile(target), content);
}

// Plants remains of interrupted work next to work still going on, then starts the store. The start
// has to tell them apart: a lock that someone holds protects a folder, a lock file nobody holds
// does not, and a folder without one is judged by its age.
TEST_F(ArchiveZipTest, LeftoversOfKilledRestoresAndBackupsGoAtStartAndNeverIntoABackup)
{
    const QString folder = bob().address().toLower();
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    // Moves the temporary root into the test folder, so that the cleaning at start meets only what
    // is planted here. The guard puts the default back even when an assertion leaves the test
    // early.
    platform::setTemporaryBase(temp);
    auto restoreBase = qScopeGuard([] { platform::setTemporaryBase({}); });
    const QString work = platform::privateTempRoot();
    writeFile(peerFile(folder, QStringLiteral("kept.cvf")), "mine");
    writeFile(peerFile(folder, QStringLiteral(".part-a1B2c3")), QByteArray(1000, 'x'));
    writeFile(peerFile(folder, QStringLiteral(".kept2.cvf.part-Zz9yX8")), QByteArray(1000, 'x'));
    // A backup killed mid-write (it held its lock until the kill), one of an
    // earlier build long ago (no lock), and one running now.
    writeFile(work + QStringLiteral("/cv_export-killed/.lock"), {});
    writeFile(work + QStringLiteral("/cv_export-killed/.archive.zip.part-abc"), QByteArray(1000, 'z'));
    writeFile(work + QStringLiteral("/cv_export-older/archive.zip"), "old");
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-3);
    // Sets the folder's own times three days back. This has to follow the write above, because
    // creating a file in a folder refreshes the folder's modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(work + QStringLiteral("/cv_export-older")).constData(),
                          std::array<timespec, 2>{timespec{longAgo.toSecsSinceEpoch(), 0},
                                                  timespec{longAgo.toSecsSinceEpoch(), 0}}
                              .data(),
                          0),
              0);
    writeFile(work + QStringLiteral("/cv_export-running/.lock"), {});
    // The lock lasts as long as this descriptor is open. It belongs to this one opening of the
    // file, so the store finds it taken even though it runs in the same process and opens the file
    // again.
    platform::UniqueFd held(::open(QFile::encodeName(work + QStringLiteral("/cv_export-running/.lock")).constData(), O_RDONLY));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    // Restores likewise: one killed with the decrypted backup in it, one
    // running now.
    writeFile(work + QStringLiteral("/cv_import_Kill3d/.lock"), {});
    writeFile(work + QStringLiteral("/cv_import_Kill3d/backup.zip"), QByteArray(1000, 'z'));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/cv_import_Runn1n")));
    // The folder counts as in use while this pointer lives, so it has to outlast init() below.
    const std::shared_ptr<void> restoring =
        corvane::BackupStore::holdImportWorkNow(work + QStringLiteral("/cv_import_Runn1n"));

    // The cleaning happens here, so everything above must be in place before the first init().
    run(archive().init(alice()));
    EXPECT_EQ(QDir(root() + '/' + folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.cvf")});
    EXPECT_EQ(QDir(work).entryList({QStringLiteral("cv_export-*"), QStringLiteral("cv_import_*")},
                                   QDir::Dirs | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("cv_export-running"), QStringLiteral("cv_import_Runn1n")}));

    // A hidden file that appears later is never packed.
    writeFile(peerFile(folder, QStringLiteral(".part-late")), "partial");
    const QString zipPath = dir.filePath(QStringLiteral("out.zip"));
    run(archive().exportZip(zipPath));
    zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(zip, nullptr);
    QStringList packed;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        packed.append(QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0)));
    // Closes the zip without writing anything back.
    zip_discard(zip);
    // The hidden file is left out, and no entry stands for the folder itself.
    EXPECT_EQ(packed, (QStringList{QStringLiteral("meta.cv1e"), folder + QStringLiteral("/kept.cvf")}));
}

// A restored file no message can show is removed again; a line repeated
// byte for byte is one message, and failed lines beyond the kept ones are
// counted, so a ledger's memory follows its messages, not its lines.
TEST_F(ArchiveZipTest, JunkFilesAndRepeatedLinesLeaveNothingBehind)
{
    run(archive().init(alice()));
    const QString folder = peer.toLower();
    // Already here before the import: not the import's to remove.
    writeFile(peerFile(folder, QStringLiteral("old.cvf")), "not a container");
    // Three names with three fates: good.cvf is restored and shown, junk.cvf is restored and then
    // removed because it is no container, and old.cvf was here before, so it gives no message but
    // stays.
    QByteArray ledger = ledgerNaming({"good.cvf", "junk.cvf", "old.cvf"});
    const QByteArray hello = textLine(QStringLiteral("hello")).toUtf8() + '\n';
    // The same bytes a thousand times over count as one message and 999 repeats.
    ledger += hello.repeated(1000);
    // Goes 50 past the number of line errors that are kept, so the rest has to appear as a count.
    ledger += QByteArray("[1]\n").repeated(corvane::zip_read::kMaxKeptLineErrors + 50);
    const QString zipPath = dir.filePath(QStringLiteral("junk.zip"));
    writeZip(zipPath, {{folder.toUtf8() + "/messages.ndjson", ledger},
                       {folder.toUtf8() + "/good.cvf", readFile(sealedCvf("photo", QStringLiteral("p.jpg")))},
                       {folder.toUtf8() + "/junk.cvf", "not a container either"}});

    std::optional<vault_test::LogCapture> log;
    log.emplace();
    const ArchiveZipData data = run(archive().readZip(zipPath));
    const QString logged = vault_test::LogCapture::text();
    log.reset();

    ASSERT_EQ(data.messagesByPeer.size(), 1u) << logged.toStdString();
    QStringList shown;
    // A file message is shown by its container's name, any other by its text.
    for (const ChatMessage &m : data.messagesByPeer[0].second)
        shown.append(m.cvfName.value_or(m.text));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("good.cvf"), QStringLiteral("hello")}));
    EXPECT_EQ(QDir(root() + '/' + folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("good.cvf"), QStringLiteral("old.cvf")}));
    // Exactly 50, so the lines naming junk.cvf and old.cvf are not counted among the failed ones.
    EXPECT_TRUE(logged.contains(QStringLiteral("zip line skipped: 50 more lines failed"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("zip line skipped: 999 lines repeat an earlier one")))
        << logged.toStdString();
}

TEST_F(ArchiveZipTest, ReadingNeedsTheKeysAndAZip)
{
    // The zip named here does not exist, so the StateError also shows that the store checks for
    // its keys before it opens the file.
    EXPECT_EQ(testing_support::errorOf<platform::StateError>(
                  [&] { run(archive().readZip(dir.filePath(QStringLiteral("x.zip")))); }),
              QStringLiteral("ArchiveStore not initialized"));
    run(archive().init(alice()));
    const QString notZip = dir.filePath(QStringLiteral("not.zip"));
    writeFile(notZip, "just text, no zip at all");
    EXPECT_THROW(run(archive().readZip(notZip)), platform::FormatException);
}

// A deep value followed by another member made the parser copy the deep one,
// recursively, until the stack ran out. Every entry that parses outside text
// answers such a text as malformed.
TEST_F(ArchiveZipTest, DeeplyNestedJsonIsMalformedAtEveryEntry)
{
    // Builds well-formed JSON that is merely very deep; 3 levels give [[[]]] between head and
    // tail. The tail adds the member that follows the deep value.
    const auto deep = [](qsizetype levels, const QByteArray &head, const QByteArray &tail) {
        return head + QByteArray(levels, '[') + QByteArray(levels, ']') + tail;
    };
    const QByteArray member = deep(1'000'000, R"({"":)", R"(,"a":0})");
    run(archive().init(alice()));

    // Each callback returns true when its parser answered in its own way for malformed text: by
    // skipping a line, throwing, returning the input unchanged or giving no value.
    struct Entry {
        const char *name;
        std::function<bool()> refused;
    };
    const Entry entries[] = {
        {"backup ledger line",
         [&] {
             const QString zipPath = dir.filePath(QStringLiteral("deep.cvb"));
             writeZip(zipPath, {{peer.toLower().toUtf8() + "/messages.ndjson",
                                 member + '\n' + textLine(QStringLiteral("after")).toUtf8() + '\n'}});
             const ArchiveZipData data = run(archive().readZip(zipPath));
             // The deep line is skipped; the next one is still read.
             return data.messagesByPeer.size() == 1 && data.messagesByPeer[0].second.size() == 1;
         }},
        {"older JSON backup",
         [&] {
             const QByteArray text = deep(1'000'000, R"({"type":"corvane_backup","x":)", R"(,"contacts":[]})");
             return testing_support::errorOf<platform::FormatException>(
                        [&] { corvane::parseCv1Backup(QString::fromUtf8(text)); })
                    == QStringLiteral("not a corvane backup file");
         }},
        {"envelope metadata view",
         [&] {
             // This view has no error to report, so a refusal shows as the text handed back
             // exactly as it came.
             const QString meta = QString::fromUtf8(member);
             return corvane::prettyMessageMeta(meta) == meta;
         }},
        {"single-instance hand-off",
         [&] {
             // As deep as the hand-off's size bound lets a line be.
             const qsizetype levels = (corvane_host::kMaxForwardBytes - 32) / 2;
             // Each level costs two bytes, one bracket on each side, hence the division by 2. Head
             // and tail take 11 + 12 = 23 bytes, which fits in the 32 set aside, so the line stays
             // within the bound and its size is not what gets it refused.
             return !corvane_host::decodeForward(deep(levels, R"({"v":1,"x":)", R"(,"links":[]})")).has_value();
         }},
    };
    // The name is printed on failure because all entries share this one check. Running out of
    // stack would end the whole process instead of failing a single expectation.
    for (const Entry &entry : entries)
        EXPECT_TRUE(entry.refused()) << entry.name;
}

} // namespace
