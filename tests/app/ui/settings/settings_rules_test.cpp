/*
 * Checks the rules behind the settings as plain input and output: how wide the list may be, what
 * the data badge and the labels say, which protected changes need the owner's consent, and when
 * taps on the version open the walkthrough. The first three groups call the functions directly.
 * The last two run on the settings fixture, because they need its stored flags and its fakes,
 * which record the owner's questions and count the walkthroughs. Tables of cases hold the
 * boundaries, and each failure names its inputs where a table is used.
 */
#include "app/facetkit/badge.h"
#include "app/l10n/locale_scope.h"
#include "app/ui/settings/about_rows.h"
#include "app/ui/settings/settings_rules.h"
#include "app/ui/settings/settings_section_items.h"
#include "platform/core/clock.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;

namespace {

// The expected widths follow from taking the smallest of the stored width, 500 and the available
// width less 327, then raising the result to at least 260. The lower limit comes last: 400 stored
// in 500 gives 173, which becomes 260, even though the section then gets less than its 320.
TEST(SettingsRules, ListWidthStaysWithinWhatTheWindowLeaves)
{
    struct Case {
        double stored;
        double available;
        double shown;
    };
    const Case cases[] = {
        {450, 700, 373},  // the section keeps 320 and the divider 7
        {500, 827, 500},  {500, 2000, 500}, // never wider than 500
        {400, 500, 260},  // below 587 the list keeps its least
        {200, 1200, 260}, // a stored width below the least
        {320, 1200, 320},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsListWidth(c.stored, c.available), c.shown) << c.stored << " in " << c.available;
}

// A shown tab gives an empty text even with a count of 5, and so does a count of zero. Counts
// above 99 are cut, so 100 reads "99+".
TEST(SettingsRules, DataBadgeShowsOnlyWhileTheDataTabIsHidden)
{
    struct Case {
        bool tabShown;
        int count;
        QString text;
    };
    const Case cases[] = {
        {true, 5, QString()}, {false, 0, QString()}, {false, 1, QStringLiteral("1")},
        {false, 100, QStringLiteral("99+")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(facetkit::badgeText(settingsDataBadgeCount(c.tabShown, c.count)), c.text) << c.count;
}

TEST(SettingsRules, LanguageAndThemeLabels)
{
    // The expected labels are English text, so the locale is pinned for the whole test instead of
    // being taken from the machine.
    const corvane::LocaleScope scope(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(languageLabel(nullptr, std::nullopt), QStringLiteral("System"));
    // A code without a label of its own here reads the same as no stored code at all.
    EXPECT_EQ(languageLabel(nullptr, QStringLiteral("de")), QStringLiteral("System"));
    EXPECT_EQ(languageLabel(nullptr, QStringLiteral("en")), QStringLiteral("English"));
    EXPECT_EQ(languageChoices(nullptr).size(), 10);
    // The first choice carries an empty code; QString comparison treats null and empty as equal.
    EXPECT_EQ(languageChoices(nullptr).first().first, QString());
    EXPECT_EQ(themeModeLabel(nullptr, ThemeMode::system), QStringLiteral("Same as system"));
    EXPECT_EQ(themeModeLabel(nullptr, ThemeMode::dark), QStringLiteral("Dark"));
}

using SettingsWeakening = settings_test::Fixture;

// Which changes of the wipe threshold and the relock delay ask the owner,
// and what a refused check leaves behind.
TEST_F(SettingsWeakening, OnlyLaxerValuesAskTheOwner)
{
    struct Case {
        ProtectedSetting setting;
        qint64 from;
        qint64 to;
        bool owner; // the check's answer
        bool asks;
        bool stores;
    };
    // A higher threshold is laxer and 0 is the laxest, so 5 to 7 and 5 to 0 ask while 0 to 7 does
    // not. For the relock delay longer is laxer and -1 is the laxest, so 300 to -1 asks but -1 to
    // 600 does not. An unchanged value neither asks nor stores, even with an owner who would
    // agree.
    const Case cases[] = {
        {ProtectedSetting::pinWipeThreshold, 5, 3, false, false, true},
        {ProtectedSetting::pinWipeThreshold, 5, 0, false, true, false},
        {ProtectedSetting::pinWipeThreshold, 5, 0, true, true, true},
        {ProtectedSetting::pinWipeThreshold, 5, 7, true, true, true},
        {ProtectedSetting::pinWipeThreshold, 0, 7, false, false, true},
        {ProtectedSetting::pinWipeThreshold, 5, 5, true, false, false},
        {ProtectedSetting::relockSeconds, -1, 600, false, false, true},
        {ProtectedSetting::relockSeconds, 0, 30, true, true, true},
        {ProtectedSetting::relockSeconds, 300, -1, false, true, false},
        {ProtectedSetting::relockSeconds, 300, 30, false, false, true},
        {ProtectedSetting::relockSeconds, 60, 60, true, false, false},
    };
    auto *page = new QWidget;
    showPage(page);
    for (const Case &c : cases) {
        const bool wipe = c.setting == ProtectedSetting::pinWipeThreshold;
        if (wipe)
            AppFlags::setPinWipeThreshold(c.from);
        else
            AppFlags::setRelockSeconds(c.from);
        // Starts from a count other than zero, so that a reset can be told from a count left
        // alone. The recorded reasons are cleared too, since one fixture serves all the cases.
        AppFlags::setPinFailedCount(2);
        ownerReasons.clear();
        ownerAnswer = c.owner;
        // Runs the task to its end, so the flags and the recorded reasons below are final.
        const bool stored = runSync(applyProtectedChoice(page, c.setting, c.from, c.to));
        const QString label = QStringLiteral("%1 → %2").arg(c.from).arg(c.to);
        EXPECT_EQ(stored, c.stores) << label.toStdString();
        EXPECT_EQ(ownerReasons.size(), c.asks ? 1 : 0) << label.toStdString();
        EXPECT_EQ(wipe ? AppFlags::pinWipeThreshold() : AppFlags::relockSeconds(), c.stores ? c.to : c.from)
            << label.toStdString();
        // Any new threshold forgets the wrong PINs; nothing else touches them.
        EXPECT_EQ(AppFlags::pinFailedCount(), wipe && c.stores ? 0 : 2) << label.toStdString();
    }
}

using SettingsAbout = settings_test::Fixture;

TEST_F(SettingsAbout, FiveQuickTapsOpenTheWalkthrough)
{
    // Declared before the rows, so it outlives them: locals are destroyed in reverse order.
    platform::FakeClock clock(1'000'000);
    platform::Clock::setInstance(&clock);
    AboutRows rows;
    // Time moves before each tap, so the gap also separates the first tap from whatever came
    // before it.
    const auto tap = [&](int times, int gapMs) {
        for (int i = 0; i < times; ++i) {
            clock.advance(std::chrono::milliseconds(gapMs));
            rows.tapVersion();
        }
        QCoreApplication::processEvents();
    };
    tap(4, 500);
    EXPECT_EQ(intros, 0);
    clock.advance(std::chrono::milliseconds(3000));
    // The first tap comes 3000 + 2000 = 5000 ms after the previous one, which breaks the series
    // and counts as one. Gaps of 2000 ms keep it going, so these four end at four and the next tap
    // is the fifth.
    tap(4, 2000); // the first of these starts a new series
    EXPECT_EQ(intros, 0);
    tap(1, 2000);
    EXPECT_EQ(intros, 1);
    // Opening the walkthrough sets the count back to zero.
    EXPECT_EQ(rows.tapCount(), 0);
    tap(1, 100); // a sixth tap counts from one again
    EXPECT_EQ(rows.tapCount(), 1);
    // The fake clock lives on this stack frame, so the global pointer must be cleared before the
    // test returns.
    platform::Clock::setInstance(nullptr);
}

} // namespace
