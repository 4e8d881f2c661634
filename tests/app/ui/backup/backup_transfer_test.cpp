/*
 * Tests backup import and export against the real stores and archive, including the sheets shown
 * to the user. The fixture sets up Alice's profile, a window with a navigator and a scripted owner
 * confirmation; its import() runs importBackup as a coroutine while it clicks away the sheets and
 * keeps their texts. Tests prepare a sealed .cvb, an exported zip or a JSON file, import it, and
 * then compare contacts, messages, settings and leftover temporary files. A change of identity has
 * to go through useIdentity, because the store singletons must be dropped along with the old keys.
 */
#include "app/ui/backup/backup_transfer.h"

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/test_identities.h"
#include "app/facetkit/toast.h"
#include "app/l10n/locale_scope.h"
#include "app/services/backup_store.h"
#include "app/services/scoped_folder.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/file_dialogs.h"
#include "host/scoped_folder_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/core/private_files.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "app/services/vault_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

using corvane::AppFlags;
using corvane::ArchiveStore;
using corvane::BackupStore;
using corvane::ChatStore;
using corvane::Contact;
using corvane::SecureStore;
using test_identities::alice;
using test_identities::bob;
using testing_support::waitUntil;
using vault_test::run;

namespace {

TEST(BackupNames, CvbExtensionCloudFoldersAndTheExportName)
{
    // Repeated endings shrink to one whatever their case, while a single .CVB is left as typed.
    // Another extension stays in front, so backup.zip becomes backup.zip.cvb.
    const struct {
        const char *in;
        const char *out;
    } extensions[] = {
        {"/home/a/backup", "/home/a/backup.cvb"},
        {"/home/a/backup.cvb", "/home/a/backup.cvb"},
        {"/home/a/backup.CVB", "/home/a/backup.CVB"},
        {"/home/a/backup.cvb.cvb", "/home/a/backup.cvb"},
        {"/home/a/backup.cvb.CVB.cvb", "/home/a/backup.cvb"},
        {"/home/a/backup.zip", "/home/a/backup.zip.cvb"},
    };
    for (const auto &c : extensions)
        EXPECT_EQ(corvane::ensureCvbExtension(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // Folder names are compared without regard to case and with either kind of separator. OneDrive
    // may carry a suffix such as " - Firm", but "dropboxes" is not taken for Dropbox.
    const struct {
        const char *path;
        bool cloud;
    } folders[] = {
        {"/Users/a/Library/CloudStorage/x/b.cvb", true},
        {"/Users/a/Library/Mobile Documents/b.cvb", true},
        {"/home/a/Dropbox/b.cvb", true},
        {"G:\\My Drive\\b.cvb", true},
        {"/home/a/Google Drive/sub/b.cvb", true},
        {"/home/a/iCloud Drive/b.cvb", true},
        {"/home/a/iCloudDrive/b.cvb", true},
        {"C:\\Users\\a\\OneDrive - Firm\\b.cvb", true},
        {"/home/a/ONEDRIVE/b.cvb", true},
        {"/home/a/docs/dropbox", false}, // the file's own name does not count
        {"b.cvb", false},
        {"/home/a/dropboxes/b.cvb", false},
    };
    for (const auto &c : folders)
        EXPECT_EQ(corvane::isCloudFolderPath(QString::fromUtf8(c.path)), c.cloud) << c.path;

    // Month and day are padded to two digits, so March 7 gives 03-07.
    EXPECT_EQ(corvane::exportFileName(QDate(2026, 3, 7)), QStringLiteral("2026-03-07"));
    EXPECT_EQ(corvane::exportFileName(QDate(2025, 12, 31)), QStringLiteral("2025-12-31"));
}

// The import against the real stores and archive, in a window whose
// navigator shows its sheets.
class BackupImportTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        // A temporary folder of its own lets importLeftoverExists() see this test's files and no
        // others.
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        // Sheets then come and go without a transition that the polling in import() would have to
        // wait out.
        platform::ui::Navigator::setAnimationsEnabled(false);
        // The tests compare sheet texts word for word, so the language is fixed.
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("en_US")));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        navigator = new platform::ui::Navigator(window.get());
        navigator->setGeometry(0, 0, 900, 700);
        page = new QWidget;
        // The page is the lowest route and stays there; a sheet shows up as a route above it.
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
        window->show();
        // Lets the window appear, since closeSheets() looks for visible labels and buttons.
        QCoreApplication::processEvents();
        useIdentity(alice());
        // Counts the questions and reads ownerAnswer when asked, so a test can change the answer
        // after SetUp.
        corvane::setImportOwnerConfirmation([this](QWidget *, QString) -> QCoro::Task<bool> {
            ++ownerChecks;
            co_return ownerAnswer;
        });
    }
    void TearDown() override
    {
        corvane::setImportOwnerConfirmation(nullptr);
        // The window goes first and takes the navigator and the page with it. Objects waiting for
        // deleteLater are then deleted at once, while the stores they may still use exist.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        locale.reset();
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // Makes the given keys the profile in use. Contacts and messages already in the keychain stay
    // there.
    void useIdentity(const corvane::IdentityKeys &keys)
    {
        // put() writes straight to the backend, so it passes by the write counters and the
        // scripted failures.
        keychain->put(SecureStore::kIdentityKeys, QString::fromUtf8(platform::jsonBytes(keys.toJson())));
        // The singletons may still hold what they loaded for the former identity. They are dropped
        // after the new keys are in place, so the next use reads those.
        SecureStore::resetInstance();
        ArchiveStore::resetInstance();
        ChatStore::resetInstance();
        run(ArchiveStore::instance().init(keys));
    }

    // Starts an import and answers every sheet it shows with its first
    // button; the texts of those sheets are kept.
    bool import(const QString &path, corvane::OwnerCheck check = corvane::OwnerCheck::ask)
    {
        std::optional<bool> result;
        // The closure is a named local because the coroutine writes result through it across
        // suspensions.
        auto task = [&]() -> QCoro::Task<void> {
            result = co_await corvane::importBackup(page, path, check);
        };
        auto running = task();
        // Each poll first deals with one sheet and then looks for the result, because the import
        // waits for its sheets to be answered.
        const bool done = waitUntil([&] {
            closeSheets();
            return result.has_value();
        }, 20000);
        EXPECT_TRUE(done);
        // A timeout counts as a failed import, on top of the failed expectation above.
        return result.value_or(false);
    }

    // Handles at most one sheet per call and does nothing while the page itself is on top.
    void closeSheets()
    {
        platform::ui::Route *top = navigator->currentRoute();
        // The page also contains widgets, so without this test its own buttons could be clicked.
        if (!top || top->findChild<QWidget *>() == page || top->isAncestorOf(page))
            return;
        if (auto *message = top->findChild<QLabel *>(QStringLiteral("sheetMessage")); message && message->isVisible()) {
            // The same sheet can be seen in several polls, so its text is added once. Two sheets
            // in a row with equal text therefore count as one entry.
            if (sheets.isEmpty() || sheets.last() != message->text())
                sheets.append(message->text());
        }
        for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                // Stops after one click, because the click may close the sheet and delete the
                // other buttons in the list.
                return;
            }
        }
    }

    // Gathers the messages of the toasts in the window right now, which is where an import reports
    // a file it could not open.
    QStringList toasts() const
    {
        QStringList out;
        for (const facetkit::AppToastPill *pill : window->findChildren<facetkit::AppToastPill *>())
            out.append(pill->message());
        return out;
    }

    QList<Contact> contacts() { return run(SecureStore::instance().loadContacts()); }
    QList<corvane::ChatMessage> messages(const QString &peer) { return run(ChatStore::instance().messages(peer)); }

    bool importLeftoverExists() const
    {
        return !QDir(platform::privateTempRoot()).entryList({QStringLiteral("cv_import*")}, QDir::AllEntries).isEmpty();
    }

    // A profile with a contact, a message from her and one to her, sealed
    // into a .cvb by the current identity.
    QString seededBackup()
    {
        // The keys are Alice's whichever identity is in use, so both messages are between Alice
        // and Bob.
        const corvane::IdentityKeys me = alice();
        run(SecureStore::instance().saveContacts({Contact{QStringLiteral("Bob"), bob().address(), true}}));
        // The second argument is the recipient and the third the sealer: this envelope goes from
        // Bob to Alice, and the one below from Alice to Bob.
        const QString in = corvane::encryptEnvelopeNow(QStringLiteral("hi alice"), me.address(), bob());
        run(ChatStore::instance().addIncoming(in, std::nullopt, me.address(), bob().address(), bob().address(),
                                              QDateTime::currentDateTimeUtc(), QStringLiteral("hi alice")));
        const QString out = corvane::encryptEnvelopeNow(QStringLiteral("hi bob"), bob().address(), me);
        run(ChatStore::instance().addOutgoing(out, bob().address(), QStringLiteral("hi bob")));
        // Writes the archive's own record before the copy is made, so that the backup carries the
        // current one.
        run(ArchiveStore::instance().writeMeta());
        const QString file = dir.filePath(QStringLiteral("seeded.cvb"));
        run(BackupStore::writeTo(file, QStringLiteral("2026-01-01.cvb")));
        return file;
    }

    // Uses one file name, so a second call replaces the earlier file.
    QString writeJson(const QByteArray &json)
    {
        const QString file = dir.filePath(QStringLiteral("backup.json"));
        vault_test::writeFile(file, json);
        return file;
    }

    std::unique_ptr<corvane::LocaleScope> locale;
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *navigator = nullptr;
    QWidget *page = nullptr;
    // Grows over several imports in one test, so a test either clears it or looks at the last
    // entry.
    QStringList sheets;
    int ownerChecks = 0;
    bool ownerAnswer = true;
};

TEST_F(BackupImportTest, AnOwnBackupRestoresIntoAnEmptyProfileAndTwiceDoublesNothing)
{
    const QString file = seededBackup();
    // A fresh profile of the same identity.
    run(SecureStore::instance().saveContacts({}));
    run(ChatStore::instance().deleteChat(bob().address()));
    // The later counts prove a restore only if the chat is really empty at this point.
    ASSERT_TRUE(messages(bob().address()).isEmpty());

    ASSERT_TRUE(import(file));
    ASSERT_EQ(contacts().size(), 1);
    EXPECT_TRUE(contacts().first().isFavorite);
    QList<corvane::ChatMessage> restored = messages(bob().address());
    ASSERT_EQ(restored.size(), 2);
    // Both messages were stored at nearly the same moment, so the texts are sorted to make the
    // comparison independent of their order.
    QStringList texts{restored[0].text, restored[1].text};
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("hi alice"), QStringLiteral("hi bob")}));
    // The numbers count contacts: one contact and two messages came back, and the sheet says 1
    // new.
    EXPECT_TRUE(sheets.join('|').contains(QStringLiteral("1 new, 0 updated"))) << sheets.join('|').toStdString();

    // The same copy again changes nothing, says so, and leaves nothing to
    // back up.
    AppFlags::markBackupTaken();
    ASSERT_TRUE(import(file));
    EXPECT_EQ(contacts().size(), 1);
    EXPECT_EQ(messages(bob().address()).size(), 2);
    EXPECT_TRUE(sheets.last().contains(QStringLiteral("0 new, 0 updated"))) << sheets.last().toStdString();
    EXPECT_EQ(AppFlags::backupChangeCount(), 0);
    EXPECT_FALSE(importLeftoverExists());
}

// A backup target saved with the profile is taken up again by a restore on
// a device where none is set, when it still exists there.
TEST_F(BackupImportTest, TheBackupTargetInTheBackupIsTakenUpAgain)
{
    // Connects the real host side of the folder channel, which this test needs to take up a folder
    // again.
    platform::Messenger::instance().setHandler(platform::Side::host, corvane::ScopedFolder::kChannel,
                                               corvane_host::scopedFolderHandler());
    // Runs on an early return from a failed assertion too, so the handler does not stay on for
    // other tests.
    const auto unhook = qScopeGuard([] {
        platform::Messenger::instance().setHandler(platform::Side::host, corvane::ScopedFolder::kChannel, {});
    });
    const QString folder = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // canonicalFilePath() resolves links in the temporary path and returns an empty string for a
    // missing folder, which is why the folder is made first.
    const QString target = QFileInfo(folder).canonicalFilePath();
    // Set before the backup is made so that the backup contains it, then removed so that the
    // import finds no target.
    AppFlags::setBackupDir(target, target.toUtf8());
    const QString file = seededBackup();
    AppFlags::setBackupDir(std::nullopt);
    ASSERT_TRUE(import(file));
    EXPECT_EQ(AppFlags::backupDir(), target);
}

TEST_F(BackupImportTest, ABackupSealedByAnyoneElseIsRefusedBeforeAnythingIsStored)
{
    // Bob's own backup, and a container Bob sealed to Alice.
    useIdentity(bob());
    const QString bobs = seededBackup();
    const QString zip = dir.filePath(QStringLiteral("bob.zip"));
    // Has to come before Bob's contacts are cleared, so that the container is made from a filled
    // profile.
    run(ArchiveStore::instance().exportZip(zip));
    const QString forged = dir.filePath(QStringLiteral("forged.cvb"));
    // Sealed to Alice, so her keys can open it; what gives it away is that Bob is the sender and
    // not she.
    run(corvane::encryptCvf(zip, QStringLiteral("2026-01-01.cvb"), forged, {alice().address()}, bob()));
    run(SecureStore::instance().saveContacts({}));

    useIdentity(alice());
    run(SecureStore::instance().saveContacts({}));
    // Both files must end in the same refusal, with no contact stored and no unpacked file left
    // behind.
    for (const QString &file : {bobs, forged}) {
        sheets.clear();
        EXPECT_FALSE(import(file)) << file.toStdString();
        ASSERT_FALSE(sheets.isEmpty());
        EXPECT_TRUE(sheets.first().contains(QStringLiteral("different profile"))) << sheets.first().toStdString();
        EXPECT_TRUE(contacts().isEmpty());
        EXPECT_FALSE(importLeftoverExists());
    }
}

TEST_F(BackupImportTest, AZipLineSealedByAThirdPartyIsSkipped)
{
    seededBackup();
    // A line Carol sealed, filed in Bob's folder and marked outgoing.
    const QString forged =
        corvane::encryptEnvelopeNow(QStringLiteral("forged"), alice().address(), test_identities::carol());
    // The checksum fits the envelope and the line is well formed, so what is wrong with it is who
    // sealed it.
    const platform::Json line = {{"at", 1765000000000},
                                 {"out", true},
                                 {"sha", platform::toStd(ChatStore::armorSha(forged))},
                                 {"armored", platform::toStd(forged)}};
    const QString ledger = QDir(run(ArchiveStore::instance().root()))
                               .filePath(bob().address() + QStringLiteral("/") + ArchiveStore::kLedgerName);
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The ledger holds one JSON object per line, so the newline is part of the entry.
    file.write(platform::jsonBytes(line) + "\n");
    // Closing writes out the buffered line before the export reads the ledger.
    file.close();
    const QString zip = dir.filePath(QStringLiteral("archive.zip"));
    run(ArchiveStore::instance().exportZip(zip));
    run(ChatStore::instance().deleteChat(bob().address()));

    ASSERT_TRUE(import(zip));
    const QList<corvane::ChatMessage> restored = messages(bob().address());
    // Three lines went into the zip and two come back.
    ASSERT_EQ(restored.size(), 2);
    for (const corvane::ChatMessage &message : restored) {
        EXPECT_NE(message.text, QStringLiteral("forged"));
        // Checks that skipping the bad line did not disturb the direction of the two real ones.
        EXPECT_EQ(message.outgoing, message.text == QStringLiteral("hi bob"));
    }
}

// A chat message as the older JSON form holds it.
platform::Json jsonMessage(const QString &armored, const QString &text, bool outgoing)
{
    // The checksum is worked out from the envelope, but text and direction are taken as given, so
    // a caller can make them contradict what was sealed.
    corvane::ChatMessage m;
    m.id = ChatStore::newId();
    m.text = text;
    m.outgoing = outgoing;
    m.at = QDateTime::currentDateTime();
    m.armored = armored;
    m.armorSha = ChatStore::armorSha(armored);
    return m.toJson();
}

// The chat has three entries and one message survives, with its text and direction taken from the
// envelope and not from the JSON around it.
TEST_F(BackupImportTest, TheJsonFormKeepsOnlyWhatItsSealsVouchFor)
{
    const corvane::IdentityKeys me = alice();
    const QString fromBob = corvane::encryptEnvelopeNow(QStringLiteral("real"), me.address(), bob());
    // A third party's envelope filed under Bob's chat, and one claiming
    // to be outgoing that Bob sealed.
    const QString fromCarol =
        corvane::encryptEnvelopeNow(QStringLiteral("forged"), me.address(), test_identities::carol());
    const auto message = jsonMessage;
    platform::Json chat = platform::Json::array();
    // A real envelope with the wrong text and direction: it is kept as "real" and incoming.
    chat.push_back(message(fromBob, QStringLiteral("changed text"), true));
    chat.push_back(message(fromCarol, QStringLiteral("forged"), false));
    // The same envelope once more, now with a file name, which must not lead to a second message.
    platform::Json fileOnly = message(fromBob, QStringLiteral("file"), false);
    fileOnly["fileName"] = "a.pdf";
    chat.push_back(fileOnly);
    // The contact's address is in capitals here and is expected in its normal form after the
    // import.
    platform::Json root = {{"type", "corvane_backup"},
                           {"contacts", {{{"name", "Bob"}, {"address", platform::toStd(bob().address().toUpper())}}}},
                           {"chats", {{platform::toStd(bob().address()), chat}}},
                           {"settings", {{"relockSeconds", 10}, {"pinWipeThreshold", 0}}}};
    // Sets the values to compare against: the file brings a relock of 10 seconds where 60 is set,
    // and a wipe threshold of 0 where 5 is set.
    AppFlags::setPinWipeThreshold(5);
    AppFlags::setRelockSeconds(60);
    ownerAnswer = false;
    ASSERT_TRUE(import(writeJson(platform::jsonBytes(root))));
    const QList<corvane::ChatMessage> kept = messages(bob().address());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().text, QStringLiteral("real"));
    EXPECT_FALSE(kept.first().outgoing);
    ASSERT_EQ(contacts().size(), 1);
    EXPECT_EQ(contacts().first().address, bob().address());
    // Stricter relock (60 → 30) needs no owner; no wipe at all is weaker and
    // the owner said no, so the result does not claim the settings.
    EXPECT_EQ(sheets.last(), QStringLiteral("Import: 1 new, 0 updated"));
    // The 10 seconds in the file are not taken as they are; the stored value ends at 30.
    EXPECT_EQ(AppFlags::relockSeconds(), 30);
    EXPECT_EQ(AppFlags::pinWipeThreshold(), 5);
    // One question in total, although the file brings two settings.
    EXPECT_EQ(ownerChecks, 1);

    // During onboarding the owner counts as confirmed.
    ASSERT_TRUE(import(writeJson(platform::jsonBytes(root)), corvane::OwnerCheck::confirmed));
    EXPECT_TRUE(sheets.last().contains(QStringLiteral("settings applied"))) << sheets.last().toStdString();
    EXPECT_EQ(AppFlags::pinWipeThreshold(), 0);
    // Still one: the confirmed import applied the weaker threshold without asking.
    EXPECT_EQ(ownerChecks, 1);
}

TEST_F(BackupImportTest, WhatIsNotABackupChangesNothing)
{
    // "P" is also the first byte of a zip file, and the file ends there. In the last row 0xC3
    // opens a two-byte UTF-8 sequence, but a quotation mark follows it.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"one byte", "P"},
        {"not json", "hello"},
        {"wrong type", R"({"type":"other","contacts":[]})"},
        {"bad address", R"({"type":"corvane_contacts","contacts":[{"name":"A","address":"cv1qqqq"}]})"},
        {"bad utf-8", QByteArray(R"({"type":"corvane_contacts","contacts":[{"name":")") + char(0xC3) + R"(","address":"x"}]})"},
    };
    for (const auto &c : cases) {
        sheets.clear();
        EXPECT_FALSE(import(writeJson(c.bytes))) << c.name;
        ASSERT_FALSE(sheets.isEmpty()) << c.name;
        EXPECT_EQ(sheets.first(), QStringLiteral("This is not a Corvane file")) << c.name;
        EXPECT_TRUE(contacts().isEmpty()) << c.name;
    }

    // Past 64 MiB nothing is read; a FIFO is never opened.
    const QString big = dir.filePath(QStringLiteral("big.json"));
    {
        // 65 << 20 is 68157440 bytes, just above the limit of 67108864. resize() sets the length
        // without writing the content, and the block closes the file before the import.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(65) << 20));
    }
    sheets.clear();
    EXPECT_FALSE(import(big));
    EXPECT_EQ(sheets.value(0), QStringLiteral("This is not a Corvane file"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading blocks until a writer comes, so an import that tried it would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(import(fifo));
    // This failure is reported by a toast, unlike the files above, which get a sheet.
    EXPECT_TRUE(toasts().contains(QStringLiteral("Failed to open the file")));
    EXPECT_FALSE(importLeftoverExists());
}

TEST_F(BackupImportTest, AContactAddedWhileTheImportWaitsSurvives)
{
    const QByteArray json = R"({"type":"corvane_contacts","contacts":[{"name":"Bob","address":")"
                            + bob().address().toUtf8() + R"("}]})";
    // Each keychain call now waits one turn of the event loop, so the import and the added contact
    // really overlap.
    keychain->yieldEachCall = true;
    std::optional<bool> result;
    auto task = [&]() -> QCoro::Task<void> { result = co_await corvane::importBackup(page, writeJson(json)); };
    auto running = task();
    // Starts while the import is still under way, so both want to change the same contact list.
    auto adding = SecureStore::instance().upsertContact(Contact{QStringLiteral("Carol"), test_identities::carol().address()});
    ASSERT_TRUE(waitUntil([&] {
        closeSheets();
        return result.has_value();
    }, 20000));
    // A task can be moved but not copied. Waiting for it here makes sure that the new contact is
    // stored before the count.
    run(std::move(adding));
    // Bob from the file and Carol from the other call: neither write replaced the list of the
    // other.
    EXPECT_EQ(contacts().size(), 2);
}

TEST_F(BackupImportTest, AWriteFailingDuringTheMergeKeepsWhatWasStoredAndShowsNoResult)
{
    const corvane::IdentityKeys me = alice();
    const corvane::IdentityKeys carol = test_identities::carol();
    // Stored before: a contact, and a message in Bob's and in Carol's chat.
    const Contact dave{QStringLiteral("Dave"), test_identities::identity('d').address(), false};
    run(SecureStore::instance().saveContacts({dave}));
    // The same message text goes into both chats, each sealed by its own peer.
    for (const auto &[peer, keys] : {std::pair{bob().address(), bob()}, std::pair{carol.address(), carol}}) {
        const QString earlier = corvane::encryptEnvelopeNow(QStringLiteral("earlier"), me.address(), keys);
        run(ChatStore::instance().addIncoming(earlier, std::nullopt, me.address(), peer, peer,
                                              QDateTime::currentDateTimeUtc(), QStringLiteral("earlier")));
    }
    // The backup brings Bob as a contact and a new message in both chats;
    // writing Carol's chat fails.
    platform::Json chats = platform::Json::object();
    for (const auto &[peer, keys] : {std::pair{bob().address(), bob()}, std::pair{carol.address(), carol}}) {
        const QString later = corvane::encryptEnvelopeNow(QStringLiteral("later"), me.address(), keys);
        chats[platform::toStd(peer)] = platform::Json::array({jsonMessage(later, QStringLiteral("later"), false)});
    }
    const platform::Json root = {{"type", "corvane_backup"},
                                 {"contacts", {{{"name", "Bob"}, {"address", platform::toStd(bob().address())}}}},
                                 {"chats", chats}};
    // Messages are stored under one key per peer, so a single chat can be made to fail.
    const QString failing = ChatStore::kMessagesPrefix + carol.address();
    // The hook runs before the backend is touched, so a throw leaves the value stored earlier as
    // it was.
    keychain->beforeWrite = [&failing](const QString &key) {
        if (key == failing)
            throw platform::StateError(QStringLiteral("disk full"));
    };
    EXPECT_FALSE(import(writeJson(platform::jsonBytes(root))));
    // The hook refers to a local variable, while the keychain lives on until after the test body,
    // so it is removed here.
    keychain->beforeWrite = {};

    ASSERT_FALSE(sheets.isEmpty());
    EXPECT_TRUE(sheets.last().startsWith(QStringLiteral("Storage access error"))) << sheets.join('|').toStdString();
    // No sheet along the way may claim a count of new contacts, since the import did not finish.
    for (const QString &sheet : std::as_const(sheets))
        EXPECT_FALSE(sheet.contains(QStringLiteral(" new, "))) << sheet.toStdString();
    const QList<Contact> stored = contacts();
    EXPECT_TRUE(stored.contains(dave));
    // Dave from before and Bob from the file: the contacts merged before the failure stay.
    EXPECT_EQ(stored.size(), 2);
    // Drops messages held in memory, so that the texts below come from the keychain.
    ChatStore::resetInstance();
    for (const QString &peer : {bob().address(), carol.address()}) {
        QStringList texts;
        for (const corvane::ChatMessage &message : messages(peer))
            texts.append(message.text);
        // Requires just the earlier message; whether the later one reached Bob's chat is left
        // open.
        EXPECT_TRUE(texts.contains(QStringLiteral("earlier"))) << texts.join('|').toStdString();
    }
}

TEST_F(BackupImportTest, HidingTheDataTabIsOfferedOnceEvenWhenTheOfferIsDismissed)
{
    AppFlags::setAutoBackupEnabled(true);
    ASSERT_TRUE(AppFlags::showDataTab());
    ASSERT_FALSE(AppFlags::hideDataTabAsked());
    // The first round dismisses the offer, and the second must finish without showing one.
    for (int round = 0; round < 2; ++round) {
        bool done = false;
        auto offering = [&]() -> QCoro::Task<void> {
            co_await corvane::maybeOfferHideDataTab(page);
            done = true;
        };
        auto running = offering();
        if (round == 0) {
            // Two routes are the page and the offer above it.
            ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
            // Closes the offer without pressing a button, which must still count as having been
            // asked.
            navigator->currentRoute()->pop();
        }
        // Nothing answers a sheet in the second round, so a repeated offer would leave this
        // waiting until it times out.
        ASSERT_TRUE(waitUntil([&] { return done; })) << round;
        EXPECT_EQ(navigator->routes().size(), 1) << round;
    }
    EXPECT_TRUE(AppFlags::hideDataTabAsked());
    // Dismissing the offer is not consent, so the tab stays visible.
    EXPECT_TRUE(AppFlags::showDataTab());
}

TEST_F(BackupImportTest, TheExportIsNamedForTheDayOnTheProgramsClock)
{
    // Late in the evening, local time, of a day that is not today.
    clock.setNow(QDateTime(QDate(2031, 5, 4), QTime(23, 30)).toMSecsSinceEpoch());
    QString suggested;
    const QString picked = dir.filePath(QStringLiteral("picked"));
    // Stands in for the save dialog: it notes the suggested name and returns a path without an
    // extension.
    corvane::setSaveLocationStub([&](const QString &name) {
        suggested = name;
        return std::optional<QString>(picked);
    });
    // The stub refers to locals of this test, so it is taken out when the test ends, however it
    // ends.
    const auto restore = qScopeGuard([] { corvane::setSaveLocationStub({}); });
    EXPECT_TRUE(run(corvane::exportBackup(page)));
    EXPECT_EQ(suggested, QStringLiteral("2031-05-04"));
    // The picked path had no extension, so the export was written with .cvb added.
    const corvane::CvfInfo info = run(corvane::readCvfInfo(picked + QStringLiteral(".cvb"), alice()));
    // The name inside the container comes from the date and not from the file name that was
    // picked.
    EXPECT_EQ(info.name, QStringLiteral("2031-05-04.cvb"));
    EXPECT_EQ(info.sender, alice().address());
}

} // namespace
