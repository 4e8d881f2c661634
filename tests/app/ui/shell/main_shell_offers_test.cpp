// The shell's offers after the keys load (introduction, display name,
// companion link, clipboard check) and its update offer, with recording
// offers in place of the sheets.
#include "app/facetkit/settings.h"
#include "app/services/app_flags.h"
#include "app/services/update_check.h"
#include "app/ui/settings/about_rows.h"
#include "app/ui/settings/settings_calls.h"
#include "platform/core/spawn.h"
#include "shell_test_support.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using shell_test::waitUntil;

namespace {

// The fixture's recording offers note each step in offers.calls. A test can hold a step at a gate,
// look at the shell in the middle of it, and then let it go on.
class ShellOffersTest : public shell_test::ShellFixture {
protected:
    void TearDown() override
    {
        // The replaced settings calls and the manual check flag outlive a test, so both are put
        // back before the next one starts a shell.
        resetSettingsCalls();
        manualUpdateCheckActive().set(false);
        ShellFixture::TearDown();
    }

    // Waits for the chain to reach its end, or for `ms` to pass.
    bool chainEnded(int ms = 3000)
    {
        // The clipboard check is the last step, so its entry means the chain got through. An entry
        // left from an earlier shell would end the wait at once, so offers.calls is cleared before
        // a second shell starts.
        return waitUntil([&] { return offers.calls.contains(QStringLiteral("clipboard")); }, ms);
    }
    // A pause of 50 ms for things that must not happen: it gives an unwanted offer the time to
    // show up before the test counts.
    void settle() { waitUntil([] { return false; }, 50); }
};

TEST_F(ShellOffersTest, OffersRunInOrderAndTheNameIsAskedOnceStoredBeforeItsSheet)
{
    storeIdentity();
    offers.nameAnswer = QStringLiteral("  Ann  ");
    // The chain stops inside the name step until the gate opens, which lets the test see the state
    // while the sheet is up.
    offers.gatedStep = QStringLiteral("name");
    auto shell = makeShell();
    ASSERT_TRUE(waitUntil([&] { return offers.gate.waiting(); }));
    // The mark is stored before the sheet shows, so a sheet that is cut short still counts as
    // asked.
    EXPECT_TRUE(offers.askedBeforeSheet);
    EXPECT_TRUE(shell->offeringName());
    offers.gate.open();
    ASSERT_TRUE(chainEnded());
    EXPECT_EQ(offers.calls, (QStringList{"intro", "name", "companion", "clipboard"}));
    // The answer was given with spaces around it and is stored trimmed.
    EXPECT_EQ(AppFlags::displayName(), QStringLiteral("Ann"));
    EXPECT_FALSE(shell->offeringName());

    // The next start asks no more.
    delete shell.data();
    offers.calls.clear();
    offers.gatedStep.clear();
    makeShell();
    ASSERT_TRUE(chainEnded());
    EXPECT_EQ(offers.calls, (QStringList{"intro", "companion", "clipboard"}));
}

TEST_F(ShellOffersTest, TheNameIsOfferedOnlyWithoutANameAndBeforeItWasAsked)
{
    storeIdentity();
    // A stored name or an earlier question is each enough to hold the offer back; the three cases
    // try neither, the name alone and the mark alone.
    struct Case {
        std::optional<QString> name;
        bool asked;
        bool offered;
    };
    const Case cases[] = {
        {std::nullopt, false, true},
        {QStringLiteral("Bob"), false, false},
        {std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        // The cases share one set of preferences. The first case leaves the mark set, which would
        // spoil the second, where it must still be unset at the end.
        prefs->remove(QStringLiteral("name_offer_asked"));
        AppFlags::setDisplayName(c.name);
        if (c.asked)
            AppFlags::setNameOfferAsked();
        offers.calls.clear();
        auto shell = makeShell();
        ASSERT_TRUE(chainEnded());
        EXPECT_EQ(offers.calls.contains(QStringLiteral("name")), c.offered) << c.name.value_or("-").toStdString();
        // The mark is set by an offer or was there before. For Bob neither holds, so skipping the
        // offer must not set it.
        EXPECT_EQ(AppFlags::nameOfferAsked(), c.offered || c.asked);
        // Closing the sheet stores nothing.
        EXPECT_EQ(AppFlags::displayName(), c.name);
        delete shell.data();
    }
}

TEST_F(ShellOffersTest, AVisibleLockScreenSkipsTheIntroTheNameAndTheCompanion)
{
    storeIdentity();
    // The count is shared by the whole process and is set before the shell starts, so the chain
    // finds the lock screen from its first step.
    LockScreen::visibleCount().set(1);
    auto shell = makeShell();
    ASSERT_TRUE(chainEnded());
    EXPECT_EQ(offers.calls, QStringList{"clipboard"});
    // A skipped question does not count as asked, so a later start can still offer the name.
    EXPECT_FALSE(AppFlags::nameOfferAsked());
}

TEST_F(ShellOffersTest, AFailingNameSheetStopsTheChainAndClearsTheMark)
{
    storeIdentity();
    offers.nameFails = true;
    // The capture has to be in place before the shell starts, or the failure could be logged
    // before anyone listens.
    vault_test::LogCapture log;
    auto shell = makeShell();
    ASSERT_TRUE(waitUntil([] { return vault_test::LogCapture::text().contains(QStringLiteral("[MainShell] offers failed: sheet broke")); }));
    // The companion and clipboard steps get time to run, so their absence from the list shows that
    // the chain really stopped.
    settle();
    EXPECT_EQ(offers.calls, (QStringList{"intro", "name"}));
    EXPECT_FALSE(shell->offeringName());
    EXPECT_TRUE(AppFlags::nameOfferAsked());
}

TEST_F(ShellOffersTest, AShellDisposedMidChainRunsNothingMore)
{
    storeIdentity();
    offers.gatedStep = QStringLiteral("intro");
    auto shell = makeShell();
    ASSERT_TRUE(waitUntil([&] { return offers.gate.waiting(); }));
    // The shell is deleted while its chain waits inside the introduction. Opening the gate then
    // resumes a step whose shell is gone, and nothing after it may run.
    delete shell.data();
    offers.gate.open();
    settle();
    EXPECT_EQ(offers.calls, QStringList{"intro"});
    EXPECT_FALSE(AppFlags::nameOfferAsked());
}

TEST_F(ShellOffersTest, TheUpdateIsOfferedOnceAndOnlyWhenNothingStandsInTheWay)
{
    storeIdentity();
    UpdateInfo update;
    update.version = QStringLiteral("2.3.0");
    update.build = 61;
    // Each value is one reason for the shell to hold back, apart from none. An open offer still
    // counts 1 sheet, the one that is already showing.
    enum class Block { none, noUpdate, offerOpen, manualCheck, lockScreen, dismissed };
    struct Case {
        const char *name;
        Block block;
        int sheets;
    };
    const Case cases[] = {
        {"offered", Block::none, 1},
        {"no update", Block::noUpdate, 0},
        {"an offer already open", Block::offerOpen, 1},
        {"a manual check running", Block::manualCheck, 0},
        {"a lock screen showing", Block::lockScreen, 0},
        {"a dismissed build", Block::dismissed, 0},
    };
    // One shell serves all the cases, and its first chain must be over so that only update offers
    // are counted in the loop.
    auto shell = makeShell();
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(chainEnded());
    for (const Case &c : cases) {
        // The update is taken away first, so that setting it again below is a change and triggers
        // the offer. The dismissed build goes back to 0, or build 61 could not be offered a second
        // time.
        UpdateCheck::available().set(std::nullopt);
        UpdateCheck::dismissedBuild().set(0);
        offers.updateSheets = 0;
        offers.holdUpdateSheets = c.block == Block::offerOpen;
        // The obstacles are in place before the update becomes available, because that alone makes
        // the shell try to offer it.
        manualUpdateCheckActive().set(c.block == Block::manualCheck);
        LockScreen::visibleCount().set(c.block == Block::lockScreen ? 1 : 0);
        if (c.block == Block::dismissed)
            UpdateCheck::dismissedBuild().set(update.build);
        // Finding the update is one trigger; a return to the front comes
        // with it.
        if (c.block != Block::noUpdate)
            UpdateCheck::available().set(update);
        shell->maybeOfferUpdate();
        settle();
        // The sheet is still held at its gate when another trigger comes, and the count must stay
        // at 1. The gate is then opened so that the sheet is finished before the next case.
        if (c.block == Block::offerOpen) {
            shell->maybeOfferUpdate();
            settle();
            offers.updateGate.open();
            settle();
        }
        EXPECT_EQ(offers.updateSheets, c.sheets) << c.name;
    }
    // A newer build is offered again.
    LockScreen::visibleCount().set(0);
    manualUpdateCheckActive().set(false);
    offers.updateSheets = 0;
    offers.holdUpdateSheets = false;
    // The last case left build 61 dismissed. Build 62 is a different one, and becoming available
    // is enough to offer it, without a call to maybeOfferUpdate().
    update.build = 62;
    UpdateCheck::available().set(update);
    settle();
    EXPECT_EQ(offers.updateSheets, 1);
}

TEST_F(ShellOffersTest, ClickingTheBannerOpensTheOfferEvenForADismissedBuild)
{
    storeIdentity();
    UpdateInfo update;
    update.version = QStringLiteral("2.3.0");
    update.build = 61;
    auto shell = makeShell();
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(chainEnded());
    // Seen and dismissed: the banner still shows, and no offer comes by itself.
    UpdateCheck::dismissedBuild().set(update.build);
    // The build is dismissed before it becomes available; in the other order the shell would offer
    // it at once.
    UpdateCheck::available().set(update);
    settle();
    ASSERT_EQ(offers.updateSheets, 0);
    auto *banner = shell->findChild<QWidget *>(QStringLiteral("updateBanner"));
    ASSERT_TRUE(banner);
    auto *row = banner->findChild<facetkit::SettingsListRow *>();
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    EXPECT_EQ(offers.updateSheets, 1);

    // A second click while the sheet is open shows no second sheet.
    offers.holdUpdateSheets = true;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    // The count was 1, the first click on the held sheet made it 2, and the second click added
    // nothing. Once the gate is open a further click makes it 3.
    EXPECT_EQ(offers.updateSheets, 2);
    offers.updateGate.open();
    settle();
    offers.holdUpdateSheets = false;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    EXPECT_EQ(offers.updateSheets, 3);
}

TEST_F(ShellOffersTest, TheShellOffersNothingWhileTheSettingsCheckByHand)
{
    storeIdentity();
    UpdateInfo update;
    update.version = QStringLiteral("2.3.0");
    update.build = 61;
    // The check finds the update as the real one does: it becomes available
    // before the check answers, which is a trigger of the shell's offer.
    shell_test::Gate checkAnswer;
    shell_test::Gate aboutSheet;
    int aboutSheets = 0;
    // Starting from the default calls leaves all but the two replaced ones as they are.
    SettingsCalls calls = defaultSettingsCalls();
    calls.checkNow = [&]() -> QCoro::Task<UpdateCheckResult> {
        auto waiting = checkAnswer.wait();
        co_await std::move(waiting);
        UpdateCheck::available().set(update);
        co_return UpdateCheckResult::found;
    };
    calls.showUpdateOfferSheet = [&](QWidget *, UpdateInfo shown) -> QCoro::Task<void> {
        ++aboutSheets;
        auto waiting = aboutSheet.wait();
        co_await std::move(waiting);
        UpdateCheck::dismissOffer(shown);
    };
    setSettingsCalls(calls);

    auto shell = makeShell();
    ASSERT_TRUE(waitLoaded(*shell));
    ASSERT_TRUE(chainEnded());
    auto *about = new AboutRows(window.get());
    // The check is started without waiting for it, since the test has to go on and open the gates
    // the check stops at.
    platform::spawn(about->checkUpdates(), QStringLiteral("[Test] manual check"));
    ASSERT_TRUE(waitUntil([&] { return checkAnswer.waiting(); }));
    EXPECT_TRUE(manualUpdateCheckActive().value());

    checkAnswer.open();
    ASSERT_TRUE(waitUntil([&] { return aboutSheet.waiting(); }));
    // A return to the front while the About sheet shows offers nothing more.
    shell->maybeOfferUpdate();
    settle();
    EXPECT_EQ(aboutSheets, 1);
    // The update became available while the flag was up, and that trigger and the direct call both
    // left the shell quiet.
    EXPECT_EQ(offers.updateSheets, 0);

    aboutSheet.open();
    // The flag stays up for as long as the About sheet is open and falls after it closes, so the
    // shell cannot offer the build in between.
    ASSERT_TRUE(waitUntil([] { return !manualUpdateCheckActive().value(); }));
    // The build was seen in the About sheet: the shell does not offer it
    // again, and a newer one is offered as usual.
    shell->maybeOfferUpdate();
    settle();
    EXPECT_EQ(offers.updateSheets, 0);
    update.build = 62;
    UpdateCheck::available().set(update);
    settle();
    EXPECT_EQ(offers.updateSheets, 1);
}

} // namespace
