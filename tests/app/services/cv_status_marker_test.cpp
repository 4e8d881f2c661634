/*
 * Checks the small JSON marker that tells whether an identity exists: its exact text, the folder
 * it goes to, and how it is replaced. The folder follows the IPC socket path, so the tests steer
 * it through CV_IPC_SOCKET, call updateCvStatusMarker and then inspect the disk. The time in the
 * marker comes from the fixture's clock, which makes the whole content predictable.
 */
#include "app/services/cv_status_marker.h"

#include "app/cv_ipc/endpoint.h"
#include "vault_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using vault_test::run;

namespace {

class CvStatusMarkerTest : public vault_test::VaultTest {
protected:
    // A file that can't be opened reads as empty, so comparing with a marker text also proves that
    // the file exists.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Permission bits only, with the file type masked off; -1 says that the path could not be
    // examined and never equals a real mode.
    static int mode(const QString &path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
};

TEST_F(CvStatusMarkerTest, ExactText)
{
    // 2025-12-06T05:46:40.000Z and a moment with milliseconds.
    EXPECT_EQ(corvane::cvStatusMarkerJson(true, 1'765'000'000'000),
              QByteArray(R"({"v":1,"identity":true,"updatedAt":"2025-12-06T05:46:40.000Z"})"));
    // 86,400,007 ms is one day of 86,400,000 ms plus 7 ms, hence 2 January and a fraction padded
    // to .007.
    EXPECT_EQ(corvane::cvStatusMarkerJson(false, 86'400'007),
              QByteArray(R"({"v":1,"identity":false,"updatedAt":"1970-01-02T00:00:00.007Z"})"));
}

TEST_F(CvStatusMarkerTest, WritesIntoAPrivateGroupFolder)
{
    // Without a socket path in the environment, the folder is the app group's id below the data
    // directory.
    const QString group = QDir(dir.filePath(QStringLiteral("data"))).filePath(cv_ipc::CvIpcEndpoint::appGroupId());
    qputenv("CV_IPC_SOCKET", QByteArray()); // set but empty counts as unset
    EXPECT_EQ(cv_ipc::CvIpcEndpoint::socketPath(), group + QStringLiteral("/cv.sock"));
    EXPECT_EQ(cv_ipc::CvIpcEndpoint::exchangeDirPath(), group + QStringLiteral("/ipc_exchange"));

    run(corvane::updateCvStatusMarker(true));
    const QString file = group + QStringLiteral("/cv_status.json");
    // Can be compared exactly because the test clock moves only when told to.
    EXPECT_EQ(contents(file), corvane::cvStatusMarkerJson(true, clock.nowMs()));
    EXPECT_EQ(mode(group), 0700);
    // The text goes through a temporary name first; nothing of it may remain after a successful
    // write.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".tmp")));

    // Moves the time on, so that the second marker differs from the first in its timestamp too and
    // an update that did nothing would be noticed.
    clock.advance(std::chrono::milliseconds(1500));
    run(corvane::updateCvStatusMarker(false));
    EXPECT_EQ(contents(file), corvane::cvStatusMarkerJson(false, clock.nowMs()));
}

TEST_F(CvStatusMarkerTest, LiesBesideTheSocketNamedByTheEnvironment)
{
    const QString existing = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);
    qputenv("CV_IPC_SOCKET", (existing + QStringLiteral("/api.sock")).toUtf8());
    run(corvane::updateCvStatusMarker(true));
    EXPECT_TRUE(QFileInfo::exists(existing + QStringLiteral("/cv_status.json")));
    EXPECT_EQ(mode(existing), 0755) << "a folder that exists is not ours to change";

    // Neither a nor b exists yet, so the update has to create the path and give the folder it
    // creates mode 0700.
    const QString fresh = dir.filePath(QStringLiteral("a/b"));
    qputenv("CV_IPC_SOCKET", (fresh + QStringLiteral("/cv.sock")).toUtf8());
    run(corvane::updateCvStatusMarker(false));
    EXPECT_EQ(mode(fresh), 0700);
    EXPECT_TRUE(QFileInfo::exists(fresh + QStringLiteral("/cv_status.json")));
}

TEST_F(CvStatusMarkerTest, NeverFails)
{
    // A regular file where a folder would be needed: blocker/sub can't be created, whatever the
    // permissions are.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("CV_IPC_SOCKET", dir.filePath(QStringLiteral("blocker/sub/cv.sock")).toUtf8());
    // The failure has to stay inside the update; callers get no exception, and no marker appears.
    EXPECT_NO_THROW(run(corvane::updateCvStatusMarker(true)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("blocker/sub/cv_status.json"))));
}

} // namespace

namespace {

TEST_F(CvStatusMarkerTest, APlantedLinkOrStaleFileAtTheTemporaryNameIsReplacedNotFollowed)
{
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    qputenv("CV_IPC_SOCKET", (shared + QStringLiteral("/api.sock")).toUtf8());
    const QString marker = shared + QStringLiteral("/cv_status.json");
    // Lies outside the marker's folder and shows by its content whether a write went through the
    // link.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // A symbolic link under the very name that the update uses for its temporary file.
    ASSERT_TRUE(QFile::link(victim, marker + QStringLiteral(".tmp")));

    run(corvane::updateCvStatusMarker(true));
    EXPECT_EQ(contents(victim), QByteArray("keep me"));
    EXPECT_EQ(contents(marker), corvane::cvStatusMarkerJson(true, clock.nowMs()));
    // Renaming the link into place would leave the marker itself as a link, so its own type is
    // checked and not only what it reads as.
    EXPECT_FALSE(QFileInfo(marker).isSymLink());
    EXPECT_EQ(mode(marker), 0600);

    // A temporary file a crash left behind is no obstacle either.
    {
        QFile stale(marker + QStringLiteral(".tmp"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("half");
    }
    run(corvane::updateCvStatusMarker(false));
    // An exact match rules out that the new text was added to the old "half".
    EXPECT_EQ(contents(marker), corvane::cvStatusMarkerJson(false, clock.nowMs()));
    EXPECT_FALSE(QFileInfo::exists(marker + QStringLiteral(".tmp")));
}

} // namespace
