/*
 * Checks the welcome page's agreement sentence and its way to the new key page. The first test
 * gives agreementRuns() a sentence and a list of links and compares the resulting pieces, without
 * a window. The others show the whole page in an AuthFlowHost and click it. For these the fixture
 * registers a handler for https links, so a click ends in a list of URLs and no browser is
 * started.
 */
#include "app/ui/onboarding/welcome_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/ui/onboarding/seed_create_screen.h"
#include "onboarding_test_support.h"

#include <QDesktopServices>
#include <QUrl>

using corvane::AgreementLink;
using corvane::AgreementRun;
using corvane::agreementRuns;
using corvane::PrivacyAgreementText;
using corvane::WelcomeScreen;

namespace {

using platform::ui::Route;

const QUrl kTerms(QStringLiteral("https://example.test/terms"));
const QUrl kPrivacy(QStringLiteral("https://example.test/privacy"));

TEST(AgreementRuns, LinksFollowTheSentenceWhateverTheLanguage)
{
    // The links stay in this order while the sentences vary, so the runs have to follow the place
    // of each label in the sentence and not its place in the list.
    const QList<AgreementLink> links{{QStringLiteral("Terms"), kTerms}, {QStringLiteral("Privacy"), kPrivacy}};
    // In each case the expected texts, put together, give the sentence back unchanged. A run with
    // an empty URL is plain text.
    const struct {
        const char *name;
        QString sentence;
        QList<AgreementLink> links;
        QList<AgreementRun> runs;
    } cases[] = {
        {"in order",
         QStringLiteral("Accept our Terms and Privacy"),
         links,
         {{QStringLiteral("Accept our "), {}},
          {QStringLiteral("Terms"), kTerms},
          {QStringLiteral(" and "), {}},
          {QStringLiteral("Privacy"), kPrivacy}}},
        {"privacy named first",
         QStringLiteral("Privacy and Terms apply."),
         links,
         {{QStringLiteral("Privacy"), kPrivacy},
          {QStringLiteral(" and "), {}},
          {QStringLiteral("Terms"), kTerms},
          {QStringLiteral(" apply."), {}}}},
        {"a label missing",
         QStringLiteral("Accept our Terms."),
         links,
         {{QStringLiteral("Accept our "), {}}, {QStringLiteral("Terms"), kTerms}, {QStringLiteral("."), {}}}},
        {"no label at all", QStringLiteral("Nothing to link"), links, {{QStringLiteral("Nothing to link"), {}}}},
        {"a label twice: only the first is a link",
         QStringLiteral("Terms, Privacy, Terms"),
         links,
         {{QStringLiteral("Terms"), kTerms},
          {QStringLiteral(", "), {}},
          {QStringLiteral("Privacy"), kPrivacy},
          {QStringLiteral(", Terms"), {}}}},
        {"an empty label is no link",
         QStringLiteral("Terms"),
         {{QString(), kPrivacy}, {QStringLiteral("Terms"), kTerms}},
         {{QStringLiteral("Terms"), kTerms}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(agreementRuns(c.sentence, c.links), c.runs) << c.name;
}

// Collects the links handed to the desktop.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Qt calls this by its name, the "take" given to setUrlHandler(), so it has to stay a slot and
    // keep that name.
    void take(const QUrl &url) { urls.append(url); }
};

class WelcomeScreenTest : public onboarding_test::OnboardingTest {
protected:
    void SetUp() override
    {
        OnboardingTest::SetUp();
        // The handler is registered for the whole process and points at a member of this fixture.
        // TearDown has to remove it before the member is destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "take");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        OnboardingTest::TearDown();
    }

    LinkCatcher opened;
};

TEST_F(WelcomeScreenTest, EachLinkOpensFromAnAreaReachingBeyondItsLabel)
{
    auto *screen = new WelcomeScreen;
    showPage(new facetkit::AuthFlowHost(screen));
    PrivacyAgreementText *text = screen->agreement();
    const QList<int> links = text->linkRuns();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(text->runs()[links[0]].text, QStringLiteral("Terms of Use"));
    EXPECT_EQ(text->runs()[links[1]].link.path(), QStringLiteral("/privacy"));

    // A label can cover several rectangles, for instance when it wraps, so the first one is used.
    const QRectF label = text->labelRects(links[0]).first();
    // Just inside the reach: 3 px before the label and 7 px above it.
    const QPoint inside = QPointF(label.left() - 3, label.top() - 7).toPoint();
    QTest::mouseClick(text, Qt::LeftButton, {}, inside);
    // The link may open on a later turn, so the test waits for the URL before reading it.
    ASSERT_TRUE(waitFor([&] { return opened.urls.size() == 1; }));
    EXPECT_EQ(opened.urls.first().path(), QStringLiteral("/terms"));
    EXPECT_EQ(opened.urls.first().scheme(), QStringLiteral("https"));

    // Beyond it nothing opens.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPointF(label.left() - 6, label.center().y()).toPoint());
    // With the click before it, this bounds the reach: 3 px to the left opens the link and 6 px
    // does not, 7 px above opens it and 10 px does not.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPointF(label.center().x(), label.top() - 10).toPoint());
    // Gives a link opened by mistake time to arrive. Without it the count could still be 1 just
    // because nothing had been delivered.
    settle();
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST_F(WelcomeScreenTest, LinksStayLinksRightToLeft)
{
    // The language is switched before the page is built, so its sentence is laid out right to left
    // from the start.
    locale->setLocale(QLocale(QStringLiteral("ar")));
    auto *screen = new WelcomeScreen;
    showPage(new facetkit::AuthFlowHost(screen));
    PrivacyAgreementText *text = screen->agreement();
    ASSERT_EQ(text->linkRuns().size(), 2);
    for (int run : text->linkRuns()) {
        const QList<QRectF> rects = text->labelRects(run);
        ASSERT_FALSE(rects.isEmpty());
        // The centre of a label's rectangle has to lead back to the same run, so the drawn place
        // and the clickable place agree.
        EXPECT_EQ(text->linkAt(rects.first().center()), run);
    }
}

TEST_F(WelcomeScreenTest, CreateOpensTheNewKeyAndBackReturns)
{
    auto *screen = new WelcomeScreen;
    auto *host = new facetkit::AuthFlowHost(screen);
    showPage(host);
    click(screen->createKeyButton());
    settle();
    // The new page is pushed on the host's navigator above the welcome page, which makes two
    // routes.
    ASSERT_EQ(host->navigator()->routes().size(), 2);
    EXPECT_TRUE(qobject_cast<corvane::SeedCreateScreen *>(host->navigator()->currentRoute()->content()));
    EXPECT_TRUE(host->navigator()->maybePop());
    settle();
    // The same object is current again, so going back shows the kept page and not a newly built
    // one.
    EXPECT_EQ(host->navigator()->currentRoute()->content(), screen);
}

} // namespace

#include "welcome_screen_test.moc"
