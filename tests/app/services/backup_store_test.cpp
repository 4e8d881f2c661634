/*
 * Runs the backup store against a real archive in a temporary folder, with the keychain and the
 * host channel under the tests' control. A backup exports the archive as a zip, seals it with the
 * identity read from the keychain and puts the result where the target in AppFlags points: the
 * default folder, a chosen folder, a chosen .cvb file or a content address handed to the host. The
 * tests follow that path through success, a full disk and two calls at once, then turn to finding
 * a copy again, restoring a target from settings and the badge. The archive, the messenger and the
 * temporary base are process-wide, so the fixture sets them up for each test.
 */
#include "app/services/backup_store.h"

#include "app/crypto/cvf.h"
#include "app/crypto/primitives.h"
#include "app/crypto/test_identities.h"
#include "app/services/scoped_folder.h"
#include "host/scoped_folder_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "vault_test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QPromise>

#include <csignal>
#include <sys/resource.h>

using corvane::AppFlags;
using corvane::ArchiveStore;
using corvane::BackupCopy;
using corvane::BackupStore;
using corvane::ScopedFolder;
using test_identities::alice;
using test_identities::bob;
using testing_support::errorOf;
using vault_test::readFile;
using vault_test::run;
using vault_test::writeFile;

namespace {

// Makes writes past `bytes` fail as on a full disk, for the whole process,
// until it goes out of scope.
class FileSizeLimit {
public:
    // The limit applies to the size of each single file, not to the total written, which lets a
    // test choose the file that fails.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // leaves the write to fail with an error that the store can report.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered: an unprivileged process cannot raise its hard limit
        // again, so the destructor could not undo that.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        // Comes after the limit is lifted; the other way round, a long write in between could end
        // the process.
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// Fixture with a stored identity, an archive opened for it and the real folder handler on the
// channel. Tests that need a different host swap the handler with answerChannelWith.
class BackupStoreTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        // The same identity that opens the archive below; a backup reads its keys from here, so
        // the tests can hold it up at that read.
        keychain->put(corvane::SecureStore::kIdentityKeys, QString::fromUtf8(platform::jsonBytes(alice().toJson())));
        run(ArchiveStore::instance().init(alice()));
        // A file in the archive, so a backup has some size.
        writeFile(run(ArchiveStore::instance().resolveCvf(bob().address(), QStringLiteral("1-1.cvf"))),
                  corvane::randomBytes(100000));
        platform::Messenger::instance().setHandler(platform::Side::host, ScopedFolder::kChannel,
                                                   corvane_host::scopedFolderHandler());
    }
    void TearDown() override
    {
        // The messenger outlives the test, while a handler from answerChannelWith holds a pointer
        // to this fixture, so it must not stay installed.
        platform::Messenger::instance().setHandler(platform::Side::host, ScopedFolder::kChannel, {});
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // The host answers on the channel with `answer`; calls are counted.
    void answerChannelWith(std::function<QVariant(const platform::MethodCall &)> answer)
    {
        // Takes the place of the handler from SetUp for all methods on the channel. The answer is
        // copied in, but whatever it captures by reference must live until the last call.
        platform::Messenger::instance().setHandler(
            platform::Side::host, ScopedFolder::kChannel, [this, answer](platform::MethodCall call) -> QCoro::Task<QVariant> {
                ++channelCalls;
                co_return answer(call);
            });
    }

    QString defaultFile() const { return dir.filePath(QStringLiteral("support/backups/corvane_backup.cvb")); }

    // Looks at any depth and at hidden files too, so that a partial file left in a work folder
    // shows up.
    QStringList tempFiles() const
    {
        QStringList out;
        QDirIterator it(dir.filePath(QStringLiteral("tmp")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        return out;
    }

    // Moves only while a handler from answerChannelWith is installed; the one from SetUp does not
    // count.
    int channelCalls = 0;
};

TEST_F(BackupStoreTest, TheBackupGoesWhereTheTargetPoints)
{
    // A target that ends in .cvb, in any capitalisation, is the backup file itself; another path
    // is a folder that gets the standard file name. Neither new/folder nor mine exists yet, so the
    // store has to make them.
    const struct {
        std::optional<QString> target;
        QString file;
        QString headerName;
    } cases[] = {
        {std::nullopt, defaultFile(), QStringLiteral("corvane_backup.cvb")},
        {dir.filePath(QStringLiteral("new/folder")), dir.filePath(QStringLiteral("new/folder/corvane_backup.cvb")),
         QStringLiteral("corvane_backup.cvb")},
        {dir.filePath(QStringLiteral("mine/Week.CVB")), dir.filePath(QStringLiteral("mine/Week.CVB")),
         QStringLiteral("Week.CVB")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        AppFlags::setBackupDir(c.target);
        // Gives the counter something to lose, so that the zero checked below shows that the
        // backup cleared it.
        AppFlags::bumpBackupChange();
        EXPECT_EQ(run(BackupStore::createLocalCopy()), c.file);
        const corvane::CvfInfo info = run(corvane::readCvfInfo(c.file, alice()));
        EXPECT_EQ(info.name, c.headerName);
        EXPECT_EQ(info.chunk, corvane::kCvfChunkBytes);
        EXPECT_FALSE(info.to.has_value());
        EXPECT_EQ(info.sender, alice().address());
        EXPECT_EQ(AppFlags::backupChangeCount(), 0);
        EXPECT_TRUE(AppFlags::lastBackupAt().has_value());

        // Only this identity opens it, and it holds the archive zip.
        const QString opened = dir.filePath(QStringLiteral("opened.zip"));
        const qint64 size = run(corvane::decryptCvf(c.file, opened, alice())).size;
        EXPECT_EQ(size, QFileInfo(opened).size());
        // These four bytes open a zip with at least one entry; an empty zip starts with its end
        // record instead.
        EXPECT_TRUE(readFile(opened).startsWith("PK\x03\x04"));
        EXPECT_THROW(run(corvane::readCvfInfo(c.file, bob())), corvane::AuthenticationFailure);
    }
    // The work folders are gone.
    EXPECT_EQ(tempFiles(), QStringList());
}

TEST_F(BackupStoreTest, AFailedBackupNeverCostsTheLastGoodOne)
{
    run(BackupStore::createLocalCopy());
    const QByteArray previous = readFile(defaultFile());
    const QString zip = dir.filePath(QStringLiteral("probe.zip"));
    // The same export that a backup makes, so its size shows where a limit will strike. What the
    // sealed file has beyond it is the cost of sealing.
    run(ArchiveStore::instance().exportZip(zip));
    const qint64 zipSize = QFileInfo(zip).size();
    const qint64 overhead = previous.size() - zipSize;
    // The second limit below must lie clearly between the two sizes, or it would not single out
    // the seal.
    ASSERT_GT(overhead, 200);

    // Half the zip's size stops the export. The second limit lets the zip through and stops the
    // sealed file: with an overhead of 240 bytes the zip has 120 to spare and the sealed file is
    // 120 too long.
    const struct {
        const char *what;
        qint64 limit;
    } cases[] = {
        {"the export fails", zipSize / 2},
        {"the seal fails", zipSize + overhead / 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AppFlags::bumpBackupChange();
        {
            // The limit holds for the whole process, so this block contains just the backup and
            // lifts the limit before the checks.
            FileSizeLimit full(rlim_t(c.limit));
            EXPECT_THROW(run(BackupStore::createLocalCopy()), platform::FileSystemException);
        }
        EXPECT_EQ(readFile(defaultFile()), previous);
        // Nothing half-written may stay beside the good copy, not even under a hidden name.
        EXPECT_EQ(QDir(QFileInfo(defaultFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("corvane_backup.cvb")});
        EXPECT_EQ(tempFiles(), QStringList());
        EXPECT_EQ(AppFlags::backupChangeCount(), 1);
        // The failed backup left its change counted; clearing it here lets the next case expect 1
        // again.
        AppFlags::markBackupTaken();
    }
}

TEST_F(BackupStoreTest, TwoBackupsAtOnceRunOneAfterTheOther)
{
    QPromise<void> gate;
    gate.start();
    keychain->readGate = gate.future();
    // QCoro tasks start when they are called, so both are under way before either is awaited, and
    // the order of these two lines decides which backup goes first.
    auto first = BackupStore::createLocalCopy();
    auto second = BackupStore::writeTo(dir.filePath(QStringLiteral("export.cvb")), QStringLiteral("export.cvb"));
    // The first waits on its key read; the second has not begun.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !keychain->readGate.has_value(); }));
    const int held = keychain->reads;
    // Gives the second backup several turns of the event loop in which it could begin. It would
    // have to read the keys, so the count would give it away.
    for (int i = 0; i < 5; ++i)
        testing_support::pumpEvents(10);
    EXPECT_EQ(keychain->reads, held);
    gate.finish();
    EXPECT_EQ(run(std::move(first)), defaultFile());
    run(std::move(second));
    EXPECT_EQ(run(corvane::readCvfInfo(dir.filePath(QStringLiteral("export.cvb")), alice())).name,
              QStringLiteral("export.cvb"));
}

TEST_F(BackupStoreTest, AdoptingATargetStoresItOnlyWhenTheTestWriteWorked)
{
    const QString good = dir.filePath(QStringLiteral("cloud"));
    QDir().mkpath(good);
    // A target is tried before it is kept: the trial leaves a real backup in the folder, as
    // checked below. A trial that fails gives false and not an exception.
    EXPECT_TRUE(run(BackupStore::adoptCustomTarget(good)));
    EXPECT_EQ(AppFlags::backupDir(), good);
    // The Linux host's bookmark is the folder's canonical path.
    EXPECT_EQ(AppFlags::backupDirBookmark(), QFileInfo(good).canonicalFilePath().toUtf8());
    EXPECT_TRUE(QFileInfo::exists(good + QStringLiteral("/corvane_backup.cvb")));
    EXPECT_TRUE(BackupStore::hasCustomDir());

    // Below a regular file no folder can be made.
    writeFile(dir.filePath(QStringLiteral("plain.txt")), "x");
    EXPECT_FALSE(run(BackupStore::adoptCustomTarget(dir.filePath(QStringLiteral("plain.txt/sub")))));
    // A refused target leaves the earlier one in force, so a bad choice does not cost a working
    // setting.
    EXPECT_EQ(AppFlags::backupDir(), good);

    // A content address that the host does not serve.
    const QString document = QStringLiteral("content://provider/document/42");
    EXPECT_FALSE(run(BackupStore::adoptCustomTarget(document)));
    EXPECT_EQ(AppFlags::backupDir(), good);
}

TEST_F(BackupStoreTest, ContentAddressesGoThroughTheHost)
{
    // Not answered (the Linux and macOS hosts): the local copy goes again.
    AppFlags::setBackupDir(QStringLiteral("content://provider/document/42"));
    EXPECT_EQ(errorOf<platform::StateError>([] { run(BackupStore::createLocalCopy()); }),
              QStringLiteral("write to backup target failed"));
    EXPECT_EQ(tempFiles(), QStringList());
    // A copy that the host did not take is no backup, even though the local file had been sealed,
    // so no time is recorded.
    EXPECT_FALSE(AppFlags::lastBackupAt().has_value());

    // A host that takes it: the local copy is the answer, named by the label
    // made safe while the header keeps the label.
    QVariantMap sent;
    // Says true to writeDoc and false to other methods. The arguments are overwritten on each
    // call, so `sent` holds those of the last one.
    answerChannelWith([&](const platform::MethodCall &call) {
        sent = call.arguments.toMap();
        return QVariant(call.method == QLatin1String("writeDoc"));
    });
    prefs->setString(QStringLiteral("backup_dir_label"), QStringLiteral("../My backup.cvb"));
    const QString local = run(BackupStore::createLocalCopy());
    // Used as it stands, the label's "../" would lead out of the temporary folder; the file must
    // lie directly in its root.
    EXPECT_EQ(QFileInfo(local).absolutePath(), platform::privateTempRoot());
    EXPECT_EQ(sent.value(QStringLiteral("path")).toString(), local);
    EXPECT_EQ(sent.value(QStringLiteral("uri")).toString(), QStringLiteral("content://provider/document/42"));
    EXPECT_EQ(run(corvane::readCvfInfo(local, alice())).name, QStringLiteral("../My backup.cvb"));
    EXPECT_EQ(BackupStore::targetDisplayName(), QStringLiteral("../My backup.cvb"));
}

TEST_F(BackupStoreTest, TargetInfoNameAndFolderFollowTheTarget)
{
    // No backup at the target is an empty result, not an error.
    EXPECT_EQ(run(BackupStore::targetInfo()), std::nullopt);
    EXPECT_EQ(BackupStore::targetDisplayName(), QStringLiteral("corvane_backup.cvb"));
    EXPECT_EQ(run(BackupStore::revealTarget()), BackupStore::defaultDirectory());

    run(BackupStore::createLocalCopy());
    const std::optional<BackupCopy> copy = run(BackupStore::targetInfo());
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->name, QStringLiteral("corvane_backup.cvb"));
    EXPECT_EQ(copy->size, QFileInfo(defaultFile()).size());
    EXPECT_EQ(copy->file, defaultFile());
    EXPECT_EQ(copy->uri, std::nullopt);

    const QString file = dir.filePath(QStringLiteral("keep/Mine.cvb"));
    AppFlags::setBackupDir(file);
    EXPECT_EQ(BackupStore::targetDisplayName(), QStringLiteral("Mine.cvb"));
    // For a .cvb target this is the folder around the file, given even though neither has been
    // made yet.
    EXPECT_EQ(run(BackupStore::revealTarget()), dir.filePath(QStringLiteral("keep")));
    // The default folder still holds the backup made above, but a chosen target is not swapped for
    // it.
    EXPECT_EQ(run(BackupStore::targetInfo()), std::nullopt);

    // A tree address: the host's list decides; only the standard name counts,
    // in any capitalisation.
    answerChannelWith([](const platform::MethodCall &call) -> QVariant {
        if (call.method != QLatin1String("listCvb"))
            return {};
        // The match comes last, behind a wrong name and an entry that is not a map, so a lookup
        // that gave up at either would miss it.
        return QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("copy.cvb")}},
                            QStringLiteral("not a map"),
                            QVariantMap{{QStringLiteral("name"), QStringLiteral("CORVANE_Backup.CVB")},
                                        {QStringLiteral("size"), 12.9},
                                        {QStringLiteral("modified"), qint64(1718000000000)},
                                        {QStringLiteral("uri"), QStringLiteral("content://t/doc")},
                                        {QStringLiteral("path"), QString()}}};
    });
    AppFlags::setBackupDir(QStringLiteral("content://provider/tree/7"));
    const std::optional<BackupCopy> listed = run(BackupStore::targetInfo());
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->name, QStringLiteral("CORVANE_Backup.CVB"));
    // The fraction is cut off, not rounded: 12.9 gives 12.
    EXPECT_EQ(listed->size, 12);
    EXPECT_EQ(listed->modified.toMSecsSinceEpoch(), 1718000000000);
    // The host sent an empty path, which has to read as no file. Otherwise materialize, which
    // prefers a file to an address, would hand out an empty path.
    EXPECT_EQ(listed->file, std::nullopt);
    EXPECT_EQ(listed->uri, QStringLiteral("content://t/doc"));
    // A tree address has no local folder to name, so the address itself comes back.
    EXPECT_EQ(run(BackupStore::revealTarget()), QStringLiteral("content://provider/tree/7"));
}

TEST_F(BackupStoreTest, MaterializeNeedsAFileOrAReadableDocument)
{
    answerChannelWith([](const platform::MethodCall &) { return QVariant(); });
    // With both a file and an address the file wins and the host is not asked. The path comes back
    // as given; nothing here creates it.
    const BackupCopy withFile{QStringLiteral("a.cvb"), {}, 1, QStringLiteral("/x/a.cvb"), QStringLiteral("content://d")};
    EXPECT_EQ(run(BackupStore::materialize(withFile)), QStringLiteral("/x/a.cvb"));
    EXPECT_EQ(channelCalls, 0);
    const BackupCopy onlyUri{QStringLiteral("a.cvb"), {}, 1, std::nullopt, QStringLiteral("content://d")};
    // The handler's null answer becomes an error with its own message, different from the one for
    // a copy that has neither file nor address.
    EXPECT_EQ(errorOf<platform::StateError>([&] { run(BackupStore::materialize(onlyUri)); }),
              QStringLiteral("backup copy is not readable"));
    const BackupCopy nothing{QStringLiteral("a.cvb"), {}, 1, std::nullopt, std::nullopt};
    EXPECT_EQ(errorOf<platform::StateError>([&] { run(BackupStore::materialize(nothing)); }),
              QStringLiteral("backup copy has no file"));
}

TEST_F(BackupStoreTest, RestoredTargetsComeBackOnlyWhenTheirBookmarkResolves)
{
    const QString folder = dir.filePath(QStringLiteral("restored"));
    QDir().mkpath(folder);
    // The settings carry the bookmark as Base64 text. On the Linux host the bytes beneath are the
    // folder's canonical path, so a test can build one by hand.
    const std::string bookmark = QFileInfo(folder).canonicalFilePath().toUtf8().toBase64().toStdString();
    const std::string missing = dir.filePath(QStringLiteral("gone")).toUtf8().toBase64().toStdString();
    using platform::Json;
    // What gets applied is the folder the bookmark resolves to, not backupDir: the last case says
    // "/old" and ends at the real folder. Still, backupDir decides whether the bookmark may be
    // used, since a content address or a .cvb file is refused even with one that resolves.
    const struct {
        const char *what;
        Json settings;
        bool applied;
    } cases[] = {
        {"a bookmark that is not Base64", Json{{"backupDir", "/old"}, {"backupDirBookmark", "%%%"}}, false},
        {"no bookmark", Json{{"backupDir", "/old"}}, false},
        {"a content address", Json{{"backupDir", "content://p/tree/1"}, {"backupDirBookmark", bookmark}}, false},
        {"a folder that no longer exists", Json{{"backupDir", "/old"}, {"backupDirBookmark", missing}}, false},
        {"a folder bookmark naming a .cvb target",
         Json{{"backupDir", "/old/x.cvb"}, {"backupDirBookmark", bookmark}}, false},
        {"a folder that resolves", Json{{"backupDir", " /old "}, {"backupDirBookmark", bookmark}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A target already set would keep the restored one out, so each case starts without one.
        AppFlags::setBackupDir(std::nullopt);
        run(BackupStore::applyRestoredDir(c.settings));
        EXPECT_EQ(AppFlags::backupDir(),
                  c.applied ? std::optional(QFileInfo(folder).canonicalFilePath()) : std::nullopt);
    }
    // A target set on this device wins.
    AppFlags::setBackupDir(QStringLiteral("/here"));
    // Entry 5 is the one that was applied above, so only the target already set can hold it back.
    // The index must follow if the cases are reordered.
    run(BackupStore::applyRestoredDir(cases[5].settings));
    EXPECT_EQ(AppFlags::backupDir(), QStringLiteral("/here"));
}

TEST_F(BackupStoreTest, TheBadgeCountsWhatABackupWouldSave)
{
    // Every keychain call waits a turn, as the Secret Service does.
    keychain->yieldEachCall = true;
    EXPECT_EQ(run(BackupStore::badgeCount()), 0);
    run(store().saveContacts({{QStringLiteral("Bob"), bob().address(), false}}));
    // Saving the contact counted one change.
    EXPECT_EQ(AppFlags::backupChangeCount(), 1);
    EXPECT_EQ(run(BackupStore::badgeCount()), 1);
    // Written straight to the preference, so that the count is zero while no backup has been taken
    // yet.
    prefs->setInt(QStringLiteral("backup_change_count"), 0);
    EXPECT_EQ(run(BackupStore::badgeCount()), 1); // never backed up, something to save
    AppFlags::markBackupTaken();
    for (int i = 0; i < 3; ++i)
        AppFlags::bumpBackupChange();
    EXPECT_EQ(run(BackupStore::badgeCount()), 3);
    AppFlags::setAutoBackupEnabled(true);
    // Three changes are still counted, but with auto-backup on they no longer show.
    EXPECT_EQ(run(BackupStore::badgeCount()), 0);
    AppFlags::setAutoBackupError();
    // A failed auto-backup shows as 1, a mark that something is wrong and not the number of
    // changes, which is still 3.
    EXPECT_EQ(run(BackupStore::badgeCount()), 1);
}

} // namespace
