// The profile card, its log-out road and the data screen, offscreen; and
// their pictures for a person to look at (light and dark, text scale 1.0
// and 1.4, English, Arabic and Bengali), run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='ProfileDataPictures.*'
#include "app/crypto/address_text.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/settings.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/secure_store.h"
#include "app/services/scoped_folder.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/data/data_screen.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/onboarding/restore_backup_screen.h"
#include "app/ui/onboarding/seed_import_screen.h"
#include "app/ui/profile/delete_account.h"
#include "app/ui/profile/profile_screen.h"
#include "app/ui/shell/shell_keys.h"
#include "app/ui/contacts/contacts_test_support.h"
#include "platform/channels/method_channel.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QDir>
#include <QPromise>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro6/qcoro/qcorofuture.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

// Swaps the calls behind a profile wipe for fakes that only record what was asked of them, so the
// tests can drive the real screens and then read the fields below. A test sets ownerAnswer before
// it clicks, since the fake owner check reads it at the moment it is asked.
class ProfileDataTest : public contacts_test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        ProfileWipeCalls calls;
        calls.confirmOwner = [this](QWidget *, QString reason) -> QCoro::Task<bool> {
            reasons.append(reason);
            co_return ownerAnswer;
        };
        calls.wipe = [this]() -> QCoro::Task<void> {
            ++wipes;
            // The co_return makes this lambda a coroutine. Without it the body would be an
            // ordinary function that ends without returning its Task.
            co_return;
        };
        calls.setApiUnlocked = [this](bool unlocked) { apiUnlocked = unlocked; };
        calls.restartAuthFlow = [this](QWidget *) { ++restarts; };
        calls.showError = [](QWidget *, std::exception_ptr) -> QCoro::Task<void> { co_return; };
        setProfileWipeCalls(calls);
    }
    void TearDown() override
    {
        // The fakes capture this fixture, so they are taken out before the rest of it goes; a
        // later call through them would reach a dead object.
        resetProfileWipeCalls();
        Fixture::TearDown();
    }

    // Opens the log-out sheet and presses Enter in it; true when the
    // second question showed.
    bool logOutThroughEnter(ProfileScreen *screen)
    {
        click(screen->findChild<QWidget *>(QStringLiteral("profileLogOut")));
        QWidget *sheet = inTop(QStringLiteral("logOutSheet"));
        if (!sheet)
            return false;
        // Key events are meant for the widget with the focus, which needs an active window. If
        // nothing has the focus even then, the key goes to the window itself.
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Return);
        return inTop<QAbstractButton>(QStringLiteral("confirmButton")) != nullptr;
    }

    // One entry for each owner check, in order, so the size also tells how many checks were made.
    QStringList reasons;
    bool ownerAnswer = true;
    int wipes = 0;
    int restarts = 0;
    // Starts as true so that a false later can only come from the wipe road calling
    // setApiUnlocked(false).
    bool apiUnlocked = true;
};

TEST_F(ProfileDataTest, ABlankNameShowsMyProfileAndLeavesTheCodeWithoutAName)
{
    AppFlags::setDisplayName(QStringLiteral("   "));
    auto *screen = new ProfileScreen(keys, false, true, {});
    showPage(screen);
    EXPECT_EQ(screen->content()->card()->title(), QStringLiteral("My profile"));
    // A name of three spaces counts as no name: the code is the prefix and the address alone. The
    // literal pins the format itself, and the next line ties formatAddressQr to it.
    EXPECT_EQ(screen->content()->qrText(), QStringLiteral("cv:") + keys.address());
    EXPECT_EQ(screen->content()->qrText(), formatAddressQr(keys.address()));

    // A name stored anywhere shows at once.
    AppFlags::setDisplayName(QStringLiteral(" Ann "));
    // The name was stored with a space on each side, yet the title and the code are both expected
    // with the bare "Ann".
    ASSERT_TRUE(waitUntil([&] { return screen->content()->card()->title() == QStringLiteral("Ann"); }));
    EXPECT_EQ(screen->content()->qrText(), formatAddressQr(keys.address(), QStringLiteral("Ann")));
    EXPECT_TRUE(screen->content()->shareText().contains(screen->content()->qrText()));
}

// Three rounds on one screen: No at the second question, Yes with a failing owner check, and Yes
// with a passing one. The counters are not reset between rounds, so each round also shows that the
// ones before it added nothing.
TEST_F(ProfileDataTest, LogOutAsksTwiceAndAFailedOwnerCheckErasesNothing)
{
    auto *screen = new ProfileScreen(keys, false, true, {});
    showPage(screen);

    // Enter goes on to the second question; No keeps everything.
    ASSERT_TRUE(logOutThroughEnter(screen));
    ASSERT_TRUE(answer(false));
    // The condition is never true, so this is a plain pause of 100 ms. That nothing happens can't
    // be waited for; the pause gives an unwanted owner check or wipe the time to show up.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_EQ(wipes, 0);

    // Yes, then the owner check fails: nothing is erased.
    ownerAnswer = false;
    ASSERT_TRUE(logOutThroughEnter(screen));
    ASSERT_TRUE(answer(true));
    // Exactly one entry: the round answered with No never reached the owner check.
    ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; }));
    EXPECT_EQ(reasons.first(), QStringLiteral("Log out"));
    EXPECT_EQ(wipes, 0);
    EXPECT_TRUE(apiUnlocked);
    EXPECT_EQ(restarts, 0);

    ownerAnswer = true;
    ASSERT_TRUE(logOutThroughEnter(screen));
    ASSERT_TRUE(answer(true));
    // The restart is the step to wait for, as the wipe and the lock are expected to lie behind it;
    // the two checks below therefore need no waits of their own.
    ASSERT_TRUE(waitUntil([&] { return restarts == 1; }));
    EXPECT_EQ(wipes, 1);
    EXPECT_FALSE(apiUnlocked);
}

// A backup saved from the log-out sheet is a backup: the question "without a
// backup?" is left out, the owner check is not.
TEST_F(ProfileDataTest, AfterABackupSavedFromTheSheetLogOutDoesNotAskWithoutABackup)
{
    // The real export, on this profile's identity and archive.
    platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
    testing_support::runSync(SecureStore::instance().saveIdentity(keys, {}));
    testing_support::runSync(ArchiveStore::instance().init(keys));
    QTemporaryDir folder;
    const QString picked = folder.filePath(QStringLiteral("before-log-out"));
    // Stands in for the save dialog and answers with a path that has no suffix. The wait below
    // looks for before-log-out.cvb, so the suffix must be added after the dialog has answered.
    setSaveLocationStub([&](const QString &) { return std::optional<QString>(picked); });
    // A failed ASSERT returns from the test at once, so the cleanup sits in a guard. The stub
    // refers to the local path and must not stay installed once this test is over.
    const auto unstub = qScopeGuard([] {
        setSaveLocationStub({});
        platform::setTemporaryBase({});
    });
    auto *screen = new ProfileScreen(keys, false, true, {});
    showPage(screen);
    click(screen->findChild<QWidget *>(QStringLiteral("profileLogOut")));
    ASSERT_TRUE(inTop(QStringLiteral("logOutSheet")));
    auto *backup = inTop<facetkit::SecondaryButton>(QStringLiteral("logOutBackup"));
    ASSERT_TRUE(backup);
    click(backup);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(picked + QStringLiteral(".cvb")); }));
    // The file lands before the export has answered; only its answer marks the
    // backup as saved, so wait for the button to finish before going on.
    ASSERT_TRUE(waitUntil([&] { return !backup->isBusy(); }, 30000));
    QWidget *wipe = inTop(QStringLiteral("logOutWipe"));
    ASSERT_TRUE(wipe);
    click(wipe);
    // Nothing answers a question between the click and this wait. If the second question still
    // came up, the restart would never follow and the wait would run out.
    ASSERT_TRUE(waitUntil([&] { return restarts == 1; }));
    EXPECT_EQ(reasons, QStringList{QStringLiteral("Log out")});
    EXPECT_EQ(wipes, 1);
}

TEST_F(ProfileDataTest, AWipeThatFailsPartWayStillLocksAndRestarts)
{
    // Starts from the fakes of SetUp and replaces two of them, so the lock and the restart are
    // still recorded in the fixture.
    ProfileWipeCalls calls = profileWipeCalls();
    int errors = 0;
    // The co_return after the throw is never reached but keeps the lambda a coroutine. The
    // exception is then stored in the Task and comes out where it is awaited, as a failure in the
    // middle of a real wipe would.
    calls.wipe = []() -> QCoro::Task<void> { throw platform::StateError(QStringLiteral("disk")); co_return; };
    calls.showError = [&errors](QWidget *, std::exception_ptr) -> QCoro::Task<void> {
        ++errors;
        co_return;
    };
    setProfileWipeCalls(calls);
    auto *page = new QWidget;
    showPage(page);
    std::optional<bool> done;
    // A coroutine lambda reads its captures through the lambda object, so the lambda is kept in a
    // variable that lives as long as the call; calling a temporary would leave the captures
    // dangling after the first suspension.
    auto task = [&]() -> QCoro::Task<void> {
        co_await wipeProfileAndRestart(page, QStringLiteral("Delete profile"));
        done = true;
    };
    auto running = task();
    // done is set only when the call returns normally. An exception that came out of
    // wipeProfileAndRestart would leave it empty and fail this wait, so the error has to go to
    // showError instead.
    ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
    EXPECT_FALSE(apiUnlocked);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(errors, 1);
}

TEST_F(ProfileDataTest, TheDataScreenSavesWithoutACopyAndItsHooksEndWithAnyScreen)
{
    auto *screen = new DataScreen;
    showPage(screen);
    // The hint appears once the screen has found that there is no copy; the state is read only
    // after that.
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QWidget *>(QStringLiteral("dataEmptyHint")); }));
    // No copy yet: Save is enabled without a change.
    EXPECT_EQ(screen->state().changes, 0);
    EXPECT_FALSE(screen->state().copy);
    EXPECT_TRUE(screen->canSave());
    EXPECT_TRUE(DataScreenHooks::saveHook());
    EXPECT_TRUE(DataScreenHooks::importHook());

    // A second screen (the settings' Data section) going empties both.
    auto second = std::make_unique<DataScreen>();
    // The first screen is still shown when the second one dies. Both hooks end up empty all the
    // same: they are shared by the data screens, and the one that goes clears them without handing
    // them back to the other.
    second.reset();
    EXPECT_FALSE(DataScreenHooks::saveHook());
    EXPECT_FALSE(DataScreenHooks::importHook());

    // Counts and dates in the interface's locale.
    EXPECT_EQ(DataScreen::formatCount(12345, QStringLiteral("en")), QStringLiteral("12,345"));
    // Russian groups thousands with a no-break space (U+00A0), so an ordinary space here would not
    // match.
    EXPECT_EQ(DataScreen::formatCount(12345, QStringLiteral("ru")), QStringLiteral("12\u00a0345"));
    // Arabic and Bengali keep their separators but write the ASCII digits
    // their catalogs insert values with, so a screen shows one digit script.
    for (const char *name : {"ar", "ar_EG", "bn", "fa"}) {
        const QString count = DataScreen::formatCount(12345, QString::fromLatin1(name));
        const QString date = DataScreen::formatDate(QDateTime(QDate(2026, 3, 7), QTime(9, 5)), QString::fromLatin1(name));
        for (const QString &text : {count, date}) {
            // Only digits are judged; separators and month names pass whatever their script. An
            // Arabic-Indic one (U+0661) is a digit above 0x80 and would fail, while an ASCII "1"
            // (U+0031) passes.
            for (const QChar c : text)
                EXPECT_TRUE(!c.isDigit() || c.unicode() < 0x80) << name << " " << text.toStdString();
        }
    }
    const QDateTime time(QDate(2026, 3, 7), QTime(9, 5));
    EXPECT_TRUE(DataScreen::formatDate(time, QStringLiteral("en")).contains(QStringLiteral("09:05")))
        << DataScreen::formatDate(time, QStringLiteral("en")).toStdString();
}

// Turning autosave on first asks where to keep the copies; until that is
// answered the switch stays off, and a dismissed question leaves it off.
TEST_F(ProfileDataTest, TheAutosaveSwitchWaitsForWhereToKeepTheBackup)
{
    auto *screen = new DataScreen;
    showPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<facetkit::SettingsSwitch *>(QStringLiteral("dataAutosaveSwitch")); }));
    click(screen->findChild<facetkit::SettingsSwitch *>(QStringLiteral("dataAutosaveSwitch")));
    ASSERT_TRUE(inTop(QStringLiteral("autoBackupLocal")));
    // The screen may rebuild its rows meanwhile (a reload of the backup
    // state): the switch shown is looked up again each time.
    auto *asking = screen->findChild<facetkit::SettingsSwitch *>(QStringLiteral("dataAutosaveSwitch"));
    ASSERT_TRUE(asking);
    EXPECT_FALSE(asking->value());
    EXPECT_FALSE(AppFlags::autoBackupEnabled());
    // Removes the question without choosing an answer, as a person who dismisses it would.
    top()->pop();
    // Lets what follows the dismissal run before the switch is looked up again; the pointer from
    // before may belong to a row that is gone.
    QCoreApplication::processEvents();
    auto *shown = screen->findChild<facetkit::SettingsSwitch *>(QStringLiteral("dataAutosaveSwitch"));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->value());
    EXPECT_FALSE(AppFlags::autoBackupEnabled());
}

TEST_F(ProfileDataTest, TwoReloadsAnsweredInReverseLeaveTheNewerAnswerShown)
{
    // The backup is a document the host describes; each question about it
    // waits until the test answers, and the answer names the question.
    std::vector<std::shared_ptr<QPromise<void>>> gates;
    // Plays the host. Each docInfo question gets a gate of its own and stays suspended until the
    // test finishes that gate, which lets the test choose the order of the answers.
    platform::Messenger::instance().setHandler(
        platform::Side::host, ScopedFolder::kChannel, [&gates](platform::MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method != QLatin1String("docInfo"))
                co_return QVariant();
            // Shared between the list and the waiting coroutine, so the gate stays valid for both
            // when the list grows and moves its elements.
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            // Numbered before the gate is added, so the name carries the gate's own index: the
            // first question is answered with copy-0.cvb and the third with copy-2.cvb.
            const QString name = QStringLiteral("copy-%1.cvb").arg(gates.size());
            gates.push_back(gate);
            co_await gate->future();
            co_return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("size"), 1}};
        });
    // Declared after gates, so it runs before gates is destroyed; the handler holds a reference to
    // that list.
    const auto restore = qScopeGuard(
        [] { platform::Messenger::instance().setHandler(platform::Side::host, ScopedFolder::kChannel, {}); });
    AppFlags::setBackupDir(QStringLiteral("content://docs/document/backup"));
    const auto shownName = [](DataScreen *screen) {
        return screen->state().copy ? screen->state().copy->name : QString();
    };

    auto *screen = new DataScreen;
    showPage(screen);
    ASSERT_TRUE(waitUntil([&] { return !gates.empty(); }));
    // The screen may ask on its own when it opens, so the count so far is the base for the two
    // reloads. With one question already asked, the older reload waits on gate 1 and the newer on
    // gate 2, and the name to expect is copy-2.cvb.
    const size_t first = gates.size();
    platform::spawn(screen->reload(), QStringLiteral("test"));
    platform::spawn(screen->reload(), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return gates.size() == first + 2; }));
    // Answers the questions from the opening first, which leaves just the two reloads in the race.
    for (size_t i = 0; i < first; ++i)
        gates[i]->finish();
    const QString newer = QStringLiteral("copy-%1.cvb").arg(first + 1);
    gates[first + 1]->finish();
    ASSERT_TRUE(waitUntil([&] { return shownName(screen) == newer; }));
    // The older reload is answered last. The pause after it gives its answer time to arrive, and
    // the newer name must still stand.
    gates[first]->finish();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(shownName(screen), newer);
}

using ProfileDataPictures = ProfileDataTest;

TEST_F(ProfileDataPictures, EveryPage)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    AppFlags::setDisplayName(QStringLiteral("Ann Example"));
    struct Look {
        platform::ui::Brightness brightness;
        double scale;
        const char *locale;
    };
    // Five of the twelve possible combinations, chosen so that each brightness, scale and language
    // occurs at least once.
    const Look looks[] = {{platform::ui::Brightness::light, 1.0, "en"}, {platform::ui::Brightness::dark, 1.0, "en"},
                          {platform::ui::Brightness::light, 1.4, "en"}, {platform::ui::Brightness::dark, 1.4, "ar"},
                          {platform::ui::Brightness::light, 1.0, "bn"}};
    for (const Look &look : looks) {
        platform::ui::Theme::instance().setBrightness(look.brightness);
        locale->setLocale(QLocale(QString::fromLatin1(look.locale)));
        platform::ui::TextScale::setFactor(window.get(), look.scale);
        resizeWindow(520, 820);
        // Part of every file name. The scale is written in its shortest form, so 1.0 becomes "1":
        // the first look gives profile-light-1-en.png and the fourth profile-dark-1.4-ar.png.
        const QString tag = QStringLiteral("%1-%2-%3")
                                .arg(look.brightness == platform::ui::Brightness::dark ? QStringLiteral("dark")
                                                                                        : QStringLiteral("light"))
                                .arg(look.scale)
                                .arg(QString::fromLatin1(look.locale));
        // Waits 250 ms before the grab so that the page can finish its loading and layout; a
        // picture taken at once could show a half-built page.
        const auto shot = [&](const QString &name) {
            waitUntil([] { return false; }, 250);
            EXPECT_TRUE(window->grab().save(QDir(out).filePath(name + QStringLiteral("-") + tag + QStringLiteral(".png"))));
        };
        // Takes the routes off from the top down until none is left. The log-out sheet and the
        // profile page below it go in one call, and the next page starts on an empty navigator.
        const auto clear = [&] {
            while (!navigator->routes().isEmpty())
                navigator->removeRoute(navigator->routes().last());
        };
        clear();
        auto *profile = new ProfileScreen(keys, false, true, {});
        showPage(profile);
        shot(QStringLiteral("profile"));
        click(profile->findChild<QWidget *>(QStringLiteral("profileLogOut")));
        ASSERT_TRUE(inTop(QStringLiteral("logOutSheet")));
        shot(QStringLiteral("logout"));
        clear();
        showPage(new DataScreen);
        shot(QStringLiteral("data"));
        clear();
        auto *import = new SeedImportScreen;
        showPage(import);
        import->field()->setPlainText(QStringLiteral("legal winner thank"));
        // Three words are too few for a recovery phrase. The submit runs to its end first, so the
        // picture shows how the screen answers such input.
        testing_support::runSync(import->submit());
        shot(QStringLiteral("seedimport"));
        clear();
        showPage(new RestoreBackupScreen);
        shot(QStringLiteral("restore"));
        clear();
    }
    // The theme is one object for the whole run, so it is put back to light for the tests that
    // follow.
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
}

} // namespace
