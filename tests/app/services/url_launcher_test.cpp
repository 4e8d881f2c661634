/*
 * Checks which links the program agrees to open and how it reports the outcome. The fixture swaps
 * the real opener for one that records links and reports success, and a private set of desktop
 * handlers decides which custom schemes can be opened. The last test does without the fixture: it
 * lets runDesktopOpener start a shell script whose exit status it picks, and captures this
 * process's standard error meanwhile.
 */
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
    // Links that got as far as the opener; it stays empty when a link is refused before that.
    QList<QUrl> opened;

    void SetUp() override
    {
        // Reports success each time, so a false from launchUrl has to come from the checks made
        // before the opener.
        setUrlOpenerForTests([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    // The recorder holds a pointer to this fixture, so it must be taken out before the fixture
    // goes.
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

// No handler is installed here, yet web and mail links are accepted. An https link without a host,
// an empty link and a file link are not.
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
    // One entry: the failed first call opened nothing.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("talvin://cv-login"))});
}

} // namespace

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything this process writes to its standard error while it lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const QString &path) : m_path(path)
    {
        // Sends text buffered so far to the old target, so that it does not end up in the file.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error, which restore() puts back.
        m_saved = ::dup(2);
        // O_TRUNC matters because the test reuses one path for several captures. A child process
        // that inherits descriptor 2 writes here as well.
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~CapturedStderr() { restore(); }
    // Ends the capture before reading. If the file cannot be read the text is not empty, so a
    // check for silence fails instead of passing by accident.
    QByteArray text()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }

private:
    // Runs from text() and again from the destructor; setting m_saved to -1 makes the second call
    // do nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

// The desktop's opener answers by its exit status and says what it failed on
// in its own output, with the whole link; that output never reaches ours.
TEST(DesktopOpener, AnswersByTheOpenersStatusAndKeepsItsOutputToItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString opener = dir.filePath(QStringLiteral("opener"));
    const QString seen = dir.filePath(QStringLiteral("seen"));
    const QUrl link(QStringLiteral("mailto:blocked@example.org?body=private%20words"));
    struct Case {
        int exitCode;
        bool opened;
    } cases[] = {{0, true}, {3, false}, {4, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exitCode);
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script stores its first argument in the seen file, repeats the link on both output
        // streams and exits with the case's code. printf adds no newline, so the stored bytes can
        // be compared exactly.
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(seen)
                     + "'\necho \"xdg-open: no method available for opening '$1'\" >&2\necho \"$1\"\nexit "
                     + QByteArray::number(c.exitCode) + "\n");
        // Linux refuses to run a file that is still open for writing, so the script is closed
        // first.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CapturedStderr captured(dir.filePath(QStringLiteral("stderr")));
        EXPECT_EQ(runSync(runDesktopOpener(opener, link)), c.opened);
        EXPECT_FALSE(captured.text().contains("example.org"));
        QFile told(seen);
        ASSERT_TRUE(told.open(QIODevice::ReadOnly));
        // The opener gets the encoded link, with %20 kept as it is.
        EXPECT_EQ(told.readAll(), link.toEncoded());
    }
    CapturedStderr captured(dir.filePath(QStringLiteral("stderr")));
    EXPECT_FALSE(runSync(runDesktopOpener(dir.filePath(QStringLiteral("missing")), link)));
    EXPECT_FALSE(runSync(runDesktopOpener(opener, QUrl(QStringLiteral("no-scheme")))));
    EXPECT_TRUE(captured.text().isEmpty());
}

} // namespace
