#include "app/services/url_launcher.h"

#include "test_support.h"
#include "xdg_handlers.h"

#include <gtest/gtest.h>


using namespace corvane;
using testing_support::runSync;

namespace {

// Points the desktop's handler lookup at a private folder for one test.
class UrlLauncherTest : public ::testing::Test {
protected:
    testing_support::XdgHandlers handlers;
    QList<QUrl> opened;

    void SetUp() override
    {
        setUrlOpenerForTests([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override { setUrlOpenerForTests({}); }
    void installHandler(const QString &scheme) { handlers.installHandler(scheme); }
};

TEST_F(UrlLauncherTest, CustomSchemeOpensOnlyWithAHandler)
{
    const QUrl link(QStringLiteral("talvin://cv-login"));
    EXPECT_FALSE(runSync(canLaunchUrl(link)));
    EXPECT_FALSE(runSync(launchUrl(link)));
    EXPECT_TRUE(opened.isEmpty());

    installHandler(QStringLiteral("talvin"));
    EXPECT_TRUE(runSync(canLaunchUrl(link)));
    EXPECT_TRUE(runSync(launchUrl(link)));
    EXPECT_EQ(opened, QList<QUrl>{link});
    // Another scheme still has none.
    EXPECT_FALSE(runSync(canLaunchUrl(QUrl(QStringLiteral("other://x")))));
}

TEST_F(UrlLauncherTest, WebAndMailLinksNeedNoProbe)
{
    struct Case {
        const char *url;
        bool accepted;
    } cases[] = {
        {"https://example.org/page", true},
        {"http://example.org", true},
        {"mailto:someone@example.org", true},
        {"https:///nohost", false},
        {"", false},
        {"file:///etc/passwd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(runSync(canLaunchUrl(QUrl(QString::fromUtf8(c.url)))), c.accepted);
    }
}

} // namespace

#include "app/services/cv_login.h"

namespace {

TEST_F(UrlLauncherTest, ReturnToTargetAppTellsTheTruth)
{
    const CvLoginTarget target = knownLoginTargets().value(QStringLiteral("talvin"));
    EXPECT_FALSE(runSync(returnToTargetApp(target)));
    installHandler(QStringLiteral("talvin"));
    EXPECT_TRUE(runSync(returnToTargetApp(target)));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("talvin://cv-login"))});
}

} // namespace
