/*
 * Runs the restore page against real backup files written into the test's own directory, and
 * checks which contacts end up in the store and which page follows. Files reach the page through
 * the IncomingFiles queue, seeded either before the page opens or while it is showing, so no file
 * dialog is involved. An import ends in a result sheet that has to be closed before the PIN setup
 * appears, which is why the tests poll with closeSheet() and pinSetup() together. The fixture sets
 * up the storage, the queue and the window before a page is opened, and takes the window down
 * first.
 */
#include "app/ui/onboarding/restore_backup_screen.h"

#include "app/crypto/envelope.h"
#include "app/facetkit/tokens.h"
#include "app/crypto/test_identities.h"
#include "app/l10n/locale_scope.h"
#include "app/services/backup_store.h"
#include "app/services/incoming_files.h"
#include "app/services/secure_store.h"
#include "app/ui/onboarding/pin_setup_screen.h"
#include "platform/core/private_files.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "app/services/vault_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QTest>

using corvane::ArchiveStore;
using corvane::Contact;
using corvane::RestoreBackupScreen;
using corvane::SecureStore;
using test_identities::alice;
using test_identities::bob;
using testing_support::waitUntil;
using vault_test::run;

namespace {

class RestoreBackupScreenTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        // Temporary files go under the test's own directory, which exists only after the base
        // SetUp. The folder itself is created by the next step.
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        // The queue is a process-wide instance. Resetting it here and in TearDown keeps a file
        // seeded by one test from starting an import in the next.
        corvane::IncomingFiles::resetInstance();
        platform::ui::Navigator::setAnimationsEnabled(false);
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("en_US")));
        window = std::make_unique<QWidget>();
        window->resize(500, 760);
        navigator = new platform::ui::Navigator(window.get());
        navigator->setGeometry(0, 0, 500, 760);
        // The profile has Alice's identity, the same one aliceBackup() opens the archive with.
        keychain->put(SecureStore::kIdentityKeys, QString::fromUtf8(platform::jsonBytes(alice().toJson())));
        window->show();
    }
    void TearDown() override
    {
        // The window goes first and its deferred deletions are run at once, so the widgets are
        // gone before the locale, the queue and the vault they may use.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        locale.reset();
        corvane::IncomingFiles::resetInstance();
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // Alice's backup holding one contact, then a profile without it.
    QString aliceBackup(const Contact &contact = Contact{QStringLiteral("Bob"), bob().address(), false})
    {
        run(ArchiveStore::instance().init(alice()));
        // The order matters: the contact has to be stored before the backup is written, and is
        // cleared afterwards. A contact found later can then only have come from an import.
        run(SecureStore::instance().saveContacts({contact}));
        run(ArchiveStore::instance().writeMeta());
        // The file is named after the contact, so Bob.cvb and Carol.cvb can exist side by side in
        // one test.
        const QString file = dir.filePath(contact.name + QStringLiteral(".cvb"));
        run(corvane::BackupStore::writeTo(file, QStringLiteral("2026-01-01.cvb")));
        run(SecureStore::instance().saveContacts({}));
        return file;
    }

    RestoreBackupScreen *open()
    {
        auto *screen = new RestoreBackupScreen;
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, screen));
        QCoreApplication::processEvents();
        return screen;
    }

    // Closes the newest sheet with its first button (the import's result).
    void closeSheet()
    {
        platform::ui::Route *top = navigator->currentRoute();
        // Does nothing while the restore page or the PIN setup is on top. Polling calls this again
        // and again, and without the check it would press those pages' own buttons.
        if (!top || top->findChild<RestoreBackupScreen *>() || top->findChild<corvane::PinSetupScreen *>())
            return;
        for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                return;
            }
        }
    }

    corvane::PinSetupScreen *pinSetup() const
    {
        // Looks at the current route only, so a PIN setup covered by a sheet does not count yet.
        platform::ui::Route *top = navigator->currentRoute();
        return top ? top->findChild<corvane::PinSetupScreen *>() : nullptr;
    }

    std::unique_ptr<corvane::LocaleScope> locale;
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *navigator = nullptr;
};

TEST_F(RestoreBackupScreenTest, TheHeadlineIsInTheNameStyleAtEveryTextScale)
{
    RestoreBackupScreen *screen = open();
    auto *headline = screen->findChild<QLabel *>(QStringLiteral("restoreKeysOnly"));
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->font().pixelSize(), 26);
    EXPECT_EQ(headline->font().weight(), facetkit::AppFonts::nameStyle(headline).font.weight());
    platform::ui::TextScale::setFactor(window.get(), 1.4);
    // 26 * 1.4 = 36.4, which gives 36 whole pixels. Going back to 1.0 has to give 26 again, so the
    // scale is applied to the base size and not to the last result.
    EXPECT_EQ(headline->font().pixelSize(), 36);
    platform::ui::TextScale::setFactor(window.get(), 1.0);
    EXPECT_EQ(headline->font().pixelSize(), 26);
}

TEST_F(RestoreBackupScreenTest, AQueuedBackupIsImportedWithoutTheDialogAndLeadsToPinSetup)
{
    const QString file = aliceBackup();
    // Seeded before the page exists, so the page has to pick up a file that was already waiting.
    corvane::IncomingFiles::instance().seed({file});
    open();
    // The result sheet appears at some later turn, so each poll tries to close it and then looks
    // for the PIN setup.
    ASSERT_TRUE(waitUntil([&] {
        closeSheet();
        return pinSetup() != nullptr;
    }, 20000));
    EXPECT_TRUE(pinSetup()->restored());
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_EQ(run(SecureStore::instance().loadContacts()).size(), 1);
}

TEST_F(RestoreBackupScreenTest, ASecondFileOpenedDuringAnImportIsIgnored)
{
    const QString first = aliceBackup();
    // Writing this backup replaces the stored contacts, so it holds Carol alone and the first
    // holds Bob alone. The final list therefore tells which file was imported.
    const QString second = aliceBackup(Contact{QStringLiteral("Carol"), test_identities::carol().address(), false});
    RestoreBackupScreen *screen = open();
    // The first import waits on its first keychain read until released.
    QPromise<void> gate;
    gate.start();
    keychain->readGate = gate.future();
    corvane::IncomingFiles::instance().seed({first});
    // An empty readGate shows that a read has taken the gate. The first import is then held at
    // that read, so the second file is sure to arrive while it is running.
    ASSERT_TRUE(waitUntil([&] { return screen->busy() && !keychain->readGate; }));
    corvane::IncomingFiles::instance().seed({second});
    gate.finish();
    ASSERT_TRUE(waitUntil([&] {
        closeSheet();
        return pinSetup() != nullptr;
    }, 20000));
    // The condition never holds, so this just runs the event loop for a while. A second import
    // started by mistake would get time to change the contacts before they are compared.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(run(SecureStore::instance().loadContacts()),
              (QList<Contact>{Contact{QStringLiteral("Bob"), bob().address(), false}}));
}

TEST_F(RestoreBackupScreenTest, AVanishedFileLeavesThePageIdleAndNotNowThenDismissedKeepsIt)
{
    RestoreBackupScreen *screen = open();
    corvane::IncomingFiles::instance().seed({dir.filePath(QStringLiteral("gone.cvb"))});
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(navigator->currentRoute()->findChild<RestoreBackupScreen *>(), screen);

    QTest::mouseClick(screen->notNowButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    // Popping the sheet's route stands for dismissing it without a choice, which must leave the
    // restore page as the only route.
    navigator->currentRoute()->pop();
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(navigator->routes().size(), 1);
    EXPECT_EQ(navigator->currentRoute()->findChild<RestoreBackupScreen *>(), screen);

    // Continue leads to the PIN setup, not restored.
    QTest::mouseClick(screen->notNowButton(), Qt::LeftButton);
    QAbstractButton *proceed = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        proceed = navigator->currentRoute()->findChild<QAbstractButton *>(QStringLiteral("backupProceedContinue"));
        return proceed && proceed->isVisible();
    }));
    QTest::mouseClick(proceed, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pinSetup() != nullptr; }));
    EXPECT_FALSE(pinSetup()->restored());
}

} // namespace
