#include "app/services/url_launcher.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvane;
using testing_support::runSync;

namespace {

// Points the desktop's handler lookup at a private folder for one test.
class UrlLauncherTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QList<QUrl> opened;
    QMap<QByteArray, QByteArray> saved;

    void setEnv(const char *name, const QString &value)
    {
        saved.insert(name, qgetenv(name));
        qputenv(name, value.toUtf8());
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        QDir(dir.path()).mkpath(QStringLiteral("data/applications"));
        setEnv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
        setEnv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
        setEnv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("none")));
        setEnv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("none")));
        setUrlOpenerForTests([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        setUrlOpenerForTests({});
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

    void installHandler(const QString &scheme)
    {
        QFile desktop(dir.filePath(QStringLiteral("data/applications/") + scheme + QStringLiteral(".desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=true %u\nMimeType=x-scheme-handler/"
                      + scheme.toUtf8() + ";\n");
        QFile list(dir.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\nx-scheme-handler/" + scheme.toUtf8() + "=" + scheme.toUtf8()
                   + ".desktop\n");
    }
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
