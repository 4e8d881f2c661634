/*
 * Checks how a relock delay in seconds and a wipe threshold in attempts turn into display text, by
 * running tables of values through the two label functions. The fixture supplies the preference
 * store and the locale that two of the tests change.
 */
#include "app/ui/shared/security_labels.h"

#include "app/services/app_flags.h"
#include "app/ui/onboarding/onboarding_test_support.h"

using corvane::AppFlags;
using corvane::pinWipeLabel;
using corvane::relockLabel;

namespace {

using platform::ui::Route;

using SecurityLabelsTest = onboarding_test::OnboardingTest;

TEST_F(SecurityLabelsTest, RelockDelaysByName)
{
    // The sign and exact zero decide first: negative values read as never, 0 as always. A positive
    // value that has no label of its own is not rounded: 601 gives 1 minute, not 10.
    const struct {
        qint64 seconds;
        const char *label;
    } cases[] = {
        {-1, "Never"}, {-600, "Never"}, {0, "Always"}, {30, "After 30 sec"}, {60, "After 1 min"},
        {45, "After 1 min"}, {300, "After 5 min"}, {600, "After 10 min"}, {601, "After 1 min"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(relockLabel(nullptr, c.seconds), QString::fromUtf8(c.label)) << c.seconds;
}

TEST_F(SecurityLabelsTest, AStoredTenSecondsReadsAsThirty)
{
    // Read back through AppFlags, so the test covers both steps: the stored 10 must not end at the
    // 1 minute label that 45 gets.
    prefs->setInt(QStringLiteral("relock_seconds"), 10);
    EXPECT_EQ(relockLabel(nullptr, AppFlags::relockSeconds()), QStringLiteral("After 30 sec"));
}

TEST_F(SecurityLabelsTest, WipeThresholdsByCountOrOff)
{
    const struct {
        qint64 threshold;
        const char *label;
    } cases[] = {{0, "Off"}, {-3, "Off"}, {1, "1 attempt"}, {3, "3 attempts"}, {5, "5 attempts"}, {7, "7 attempts"}};
    for (const auto &c : cases)
        EXPECT_EQ(pinWipeLabel(nullptr, c.threshold), QString::fromUtf8(c.label)) << c.threshold;
}

TEST_F(SecurityLabelsTest, PluralsFollowTheLanguage)
{
    locale->setLocale(QLocale(QStringLiteral("ru")));
    EXPECT_NE(pinWipeLabel(nullptr, 3), pinWipeLabel(nullptr, 5));
    EXPECT_TRUE(pinWipeLabel(nullptr, 5).contains(QLatin1Char('5')));
}

} // namespace
