/*
 * Checks when the Retyvo offer appears after a conversion and what its buttons lead to. The
 * fixture answers the host channel itself and counts the questions, while a fake clock moves
 * through the 30 days without waiting. convert() plays one conversion and tells whether the sheet
 * showed, and the tests combine it with the stored time of the last offer.
 */
#include "app/ui/offers/retyvo_promo.h"

#include "app/services/app_flags.h"
#include "app/ui/shared/product_links.h"
#include "offers_test_support.h"
#include "platform/channels/method_channel.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "app/services/vault_test_support.h"

using corvane::AppFlags;
using corvane::RetyvoPromo;
using testing_support::runSync;

namespace {

// A day in milliseconds, 86,400,000, the unit of the clock and of the stored offer time.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// The host's answer to isRetyvoInstalled, counted; `fails` makes it throw.
class RetyvoPromoTest : public offers_test::OffersTest {
protected:
    void SetUp() override
    {
        OffersTest::SetUp();
        RetyvoPromo::resetForTests();
        platform::Clock::setInstance(&clock);
        platform::Messenger::instance().setHandler(
            platform::Side::host, QStringLiteral("corvane/system_info"),
            [this](platform::MethodCall call) -> QCoro::Task<QVariant> {
                EXPECT_EQ(call.method, QStringLiteral("isRetyvoInstalled"));
                ++asked;
                if (fails)
                    throw platform::PlatformException(QStringLiteral("io"), QStringLiteral("desktop entries unreadable"));
                co_return installed;
            });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before the fixture goes; the same
        // holds for the clock, which is a member.
        platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/system_info"), {});
        platform::Clock::setInstance(nullptr);
        RetyvoPromo::resetForTests();
        OffersTest::TearDown();
    }

    // One conversion; true when the offer showed (it is closed at once).
    bool convert()
    {
        auto offering = RetyvoPromo::maybeOfferAfterConversion(page());
        pending.emplace(std::move(offering));
        shared_test::Window::settle();
        // A conversion without an offer just ends its task, so either event stops the wait. The
        // second look at the sheet then tells which one it was.
        const bool shownNow = testing_support::waitUntil(
            [this] { return shown(QStringLiteral("retyvoPromoMessage")) || pending->isReady(); }, 3000)
                              && shown(QStringLiteral("retyvoPromoMessage"));
        if (shownNow)
            click(QStringLiteral("cancelButton"));
        EXPECT_TRUE(testing_support::waitUntil([this] { return pending->isReady(); }));
        return shownNow;
    }

    platform::FakeClock clock{1'800'000'000'000};
    std::optional<QCoro::Task<void>> pending;
    int asked = 0;
    bool installed = false;
    bool fails = false;
};

// Offers fall on day 0 and day 30, with the refusal on day 29 between them. The third conversion
// shows the offer without asking the host again, so the first answer was kept.
TEST_F(RetyvoPromoTest, AtMostOneOfferIn30Days)
{
    EXPECT_TRUE(convert());
    EXPECT_EQ(AppFlags::retyvoLastOffer(), clock.nowMs());
    clock.advance(std::chrono::milliseconds(29 * kDay));
    EXPECT_FALSE(convert());
    // Only a shown offer starts a new window.
    clock.advance(std::chrono::milliseconds(kDay));
    EXPECT_TRUE(convert());
    EXPECT_EQ(asked, 1);
}

TEST_F(RetyvoPromoTest, InstalledMeansNoOfferAndNoNewWindow)
{
    installed = true;
    EXPECT_FALSE(convert());
    // Zero is the value before any offer, so an installed app doesn't use up the 30 days.
    EXPECT_EQ(AppFlags::retyvoLastOffer(), 0);
    EXPECT_FALSE(convert());
    EXPECT_EQ(asked, 1);
}

TEST_F(RetyvoPromoTest, AFailingHostIsLoggedOnceAndCountsAsNotInstalled)
{
    fails = true;
    vault_test::LogCapture log;
    EXPECT_TRUE(convert());
    // Asks again after the failure: the count and the log both stay at one, so the failed answer
    // is remembered too.
    EXPECT_FALSE(runSync(RetyvoPromo::isInstalled()));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.text().count(QStringLiteral("[RetyvoPromo] detect failed: ")), 1);
}

TEST_F(RetyvoPromoTest, VisitWebsiteOpensTheSite)
{
    // Opens the sheet directly, without a conversion or the 30-day rule.
    auto showing = RetyvoPromo::showPromoSheet(page());
    pending.emplace(std::move(showing));
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(testing_support::waitUntil([this] { return !launched.isEmpty(); }));
    EXPECT_EQ(launched, QList<QUrl>{QUrl(corvane::retyvoSite())});
}

} // namespace
