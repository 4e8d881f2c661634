// Pictures of the walkthrough, the offer sheets, the sign-in code sheet and
// the empty chat's companion line, for a person to look at: light and dark,
// text scale 1.0 and 1.4, English, Arabic and Bengali, wide and narrow.
// Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='OffersPictures.*'
#include "app/generated/app_localizations.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/offers/cv_login_flow.h"
#include "app/ui/intro/app_intro_sheet.h"
#include "app/ui/offers/link_talvin_sheet.h"
#include "app/ui/offers/retyvo_promo.h"
#include "app/ui/offers/update_offer_details.h"
#include "offers_test_support.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "app/services/cv_login_test_support.h"

#include <QDir>

using namespace cv_login_test;
using testing_support::waitUntil;

namespace {

// One combination of the settings that change how a screen looks. The test runs six of them at two
// widths, so every screen is pictured in twelve rounds.
struct Look {
    platform::ui::Brightness brightness;
    double scale;
    const char *locale;
};

class OffersPictures : public offers_test::OffersTest {
protected:
    // SetUp in the base class asks for this before the test body runs, so the first window is
    // built from the default in m_look.
    QString locale() const override { return QString::fromLatin1(m_look.locale); }

    // Saves the window under a name that tells the pictures apart: intro1 in the first look at
    // width 1000 becomes intro1-light-1-en-1000.png. The width is read back from the window, so
    // the name gives the size really drawn.
    void shoot(const QString &what)
    {
        // The condition is never true, so the wait runs to its limit of 300 and gives animations
        // and late layout time to finish before the grab.
        waitUntil([] { return false; }, 300);
        const QString name = QStringLiteral("%1-%2-%3-%4-%5")
                                 .arg(what)
                                 .arg(m_look.brightness == platform::ui::Brightness::dark ? "dark" : "light")
                                 .arg(m_look.scale)
                                 .arg(QString::fromLatin1(m_look.locale))
                                 .arg(window->window->width());
        // A picture that can't be saved is reported, and the remaining ones are still taken.
        EXPECT_TRUE(window->window->grab().save(QDir(m_out).filePath(name + QStringLiteral(".png"))));
    }
    void closeTop()
    {
        key(Qt::Key_Escape);
        shared_test::Window::settle();
    }
    // Interface language is fixed when a window is built, so each look gets a new window. Pointers
    // taken from the old one, page() included, are dead after this call.
    void restartWindow(const Look &look, int width)
    {
        // Must come before the window is built, because locale() reads m_look.
        m_look = look;
        // Destroys the old window first; the assignment alone would build the new one while the
        // old one still lives.
        window.reset();
        window = std::make_unique<shared_test::Window>(locale());
        platform::ui::Theme::instance().setBrightness(look.brightness);
        platform::ui::TextScale::setFactor(window->window.get(), look.scale);
        window->window->resize(width, 760);
        shared_test::Window::settle();
    }

    QString m_out;
    Look m_look{platform::ui::Brightness::light, 1.0, "en"};
};

TEST_F(OffersPictures, EveryScreen)
{
    m_out = qEnvironmentVariable("CORVANE_SHOTS");
    // An ordinary run has no folder set and skips the test; an empty value counts the same.
    if (m_out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(m_out);
    const IdentityKeys user = keysFrom('u');
    const IdentityKeys relay = keysFrom('r');
    auto transport = std::make_shared<ScriptedTransport>();
    setLoginRelayForTests(QStringLiteral("https://relay.test/cv.ashx"), relay.address());
    setLoginTransportForTests(transport);
    const Look looks[] = {{platform::ui::Brightness::light, 1.0, "en"}, {platform::ui::Brightness::dark, 1.0, "en"},
                          {platform::ui::Brightness::light, 1.4, "en"}, {platform::ui::Brightness::dark, 1.4, "ar"},
                          {platform::ui::Brightness::light, 1.0, "ar"}, {platform::ui::Brightness::light, 1.4, "bn"}};
    // Two widths and six looks with eleven pictures a round make 132 files.
    for (const int width : {1000, 420}) {
        for (const Look &look : looks) {
            restartWindow(look, width);
            // Holds every task started in this round, so that the end of the round can wait for
            // all of them.
            std::vector<QCoro::Task<void>> tasks;

            tasks.push_back(corvane::showAppIntroSheet(page()));
            auto *intro = waitFor<corvane::AppIntroScreen>(QStringLiteral("appIntroScreen"));
            ASSERT_NE(intro, nullptr);
            // Each step is pictured before the button is pressed; the fourth press is the one that
            // ends the walkthrough.
            for (int step = 1; step <= 4; ++step) {
                shoot(QStringLiteral("intro%1").arg(step));
                intro->primaryAction();
            }
            ASSERT_TRUE(waitUntil([&] { return tasks.back().isReady(); }));

            // A long note, a one-word note and a middling one show how the list wraps. The date is
            // 9 September in its own offset but already 10 September, 04:30, in UTC.
            corvane::UpdateInfo update{QStringLiteral("2.3.0"), 61, QUrl(QStringLiteral("https://corvane.app/download")),
                                       {QStringLiteral("Files of any size are sealed in pieces, several at once, so a "
                                                       "large video is ready in a fraction of the time."),
                                        QStringLiteral("Fixes"), QStringLiteral("The walkthrough explains the envelope.")},
                                       QStringLiteral("2026-09-09T23:30:00-05:00")};
            tasks.push_back(corvane::showUpdateOfferSheet(page(), update));
            ASSERT_NE(waitFor(QStringLiteral("updateOfferDetails")), nullptr);
            shoot(QStringLiteral("update"));
            closeTop();

            tasks.push_back(corvane::RetyvoPromo::showPromoSheet(page()));
            ASSERT_NE(waitFor(QStringLiteral("retyvoPromoMessage")), nullptr);
            shoot(QStringLiteral("retyvo"));
            closeTop();

            tasks.push_back(corvane::showLinkTalvinSheet(page()));
            ASSERT_NE(waitFor(QStringLiteral("linkTalvinBody")), nullptr);
            shoot(QStringLiteral("link"));
            closeTop();

            // The line as the empty chat shows it, in its hint.
            const corvane::AppLocalizations &l10n = corvane::AppLocalizations::of(page());
            // The hint is put on the page by hand, so it must be deleted after its picture or it
            // would stay behind the sheets that follow.
            auto *hint = new corvane::ChatEmptyHint(l10n.chatEmptyTitle(), l10n.chatEmptyOffline(),
                                                    corvane::chatEmptyTalvinLine(page(), [] {}));
            page()->layout()->addWidget(hint);
            hint->show();
            shared_test::Window::settle();
            shoot(QStringLiteral("line"));
            delete hint;

            // The script has to be in place before the link is handled. Its challenge carries the
            // same talvin and abc as the target and sid of the link.
            transport->script = {challengeFrom(user, relay, QStringLiteral("5807"),
                                               challengeMeta(QStringLiteral("talvin"), QStringLiteral("abc"))),
                                 reply(503, "Service Unavailable: the relay is restarting, try again in a minute.")};
            tasks.push_back(corvane::handleCvLoginLink(page(), user, QStringLiteral("cv://auth?sid=abc&v=1&target=talvin")));
            ASSERT_NE(waitFor(QStringLiteral("confirmButton")), nullptr);
            shoot(QStringLiteral("login-consent"));
            click(QStringLiteral("confirmButton"));
            ASSERT_NE(waitFor(QStringLiteral("cvLoginCode")), nullptr);
            shoot(QStringLiteral("login-code"));
            closeTop();
            // Replaces the whole script, so nothing left over from the first login can answer the
            // second. This time the 410 comes where the challenge came before, and the sheet ends
            // with a close button instead of a code.
            transport->script = {reply(410, "Gone")};
            tasks.push_back(corvane::handleCvLoginLink(page(), user, QStringLiteral("cv://auth?sid=abc&v=1&target=talvin")));
            // No separate wait is needed here: click() itself waits for the button to appear.
            click(QStringLiteral("confirmButton"));
            ASSERT_NE(waitFor(QStringLiteral("closeButton")), nullptr);
            shoot(QStringLiteral("login-expired"));
            closeTop();
            // Lets the closed sheets finish their tasks before the vector goes and the next round
            // replaces the window. The result isn't checked.
            waitUntil([&] {
                for (auto &task : tasks)
                    if (!task.isReady())
                        return false;
                return true;
            });
        }
    }
    resetLoginForTests();
}

} // namespace
