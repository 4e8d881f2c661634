/*
 * Checks Preferences and StandardDirs, working on real files in temporary directories. The storing
 * tests write through one Preferences object and then build a second on the same path, so the
 * values compared have been through the file and not just through memory. The failure cases take
 * away write permission or append broken text, then check what the getters answer as well as what
 * the file or directory holds. The last test changes a setting shared through static functions and
 * has to put it back.
 */
#include "platform/core/errors.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"
#include "writes_refused.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Preferences, ValuesKeepTheirTypesAcrossReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences p(path);
        p.setBool(QStringLiteral("flag"), true);
        // 2 to the power 40 is 1099511627776, too large for 32 bits, so narrowing to int anywhere
        // on the way to the file or back would show.
        p.setInt(QStringLiteral("count"), qint64(1) << 40);
        // A whole number on purpose: written as plain "2" it could come back as an integer, which
        // the getInt check below rules out.
        p.setDouble(QStringLiteral("scale"), 2.0);
        p.setString(QStringLiteral("name"), QStringLiteral("Zoë \"quoted\" = ; #"));
        // The empty last element must survive: the list has to come back with two entries, not
        // one.
        p.setStringList(QStringLiteral("recent"), {QStringLiteral("🙂"), QString()});
    }
    Preferences p(path); // a fresh instance reads what reached the file
    EXPECT_EQ(p.getBool(QStringLiteral("flag")), true);
    EXPECT_EQ(p.getInt(QStringLiteral("count")), qint64(1) << 40);
    EXPECT_EQ(p.getDouble(QStringLiteral("scale")), 2.0);
    EXPECT_EQ(p.getString(QStringLiteral("name")), QStringLiteral("Zoë \"quoted\" = ; #"));
    EXPECT_EQ(p.getStringList(QStringLiteral("recent")), (QStringList{QStringLiteral("🙂"), QString()}));

    // Another type's getter sees nothing rather than a converted value.
    EXPECT_EQ(p.getString(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(p.getInt(QStringLiteral("scale")), std::nullopt);
    EXPECT_EQ(p.getBool(QStringLiteral("missing")), std::nullopt);

    p.remove(QStringLiteral("flag"));
    EXPECT_FALSE(p.contains(QStringLiteral("flag")));
    p.clear();
    EXPECT_TRUE(p.keys().isEmpty());
}

TEST(Preferences, AnUnwritableFileIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    // Creates an empty file for the permissions to apply to. The unnamed QFile closes it at the
    // end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    if (QFileInfo(path).isWritable())
        GTEST_SKIP() << "running with rights that ignore file permissions";
    Preferences p(path);
    EXPECT_THROW(p.setBool(QStringLiteral("x"), true), FileSystemException);
}

TEST(Preferences, AFailedWriteIsJudgedAloneAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    Preferences p(path);
    p.setInt(QStringLiteral("pin_failed_count"), 1);
    p.setInt(QStringLiteral("pin_wipe_threshold"), 5);
    {
        testing_support::WritesRefused refused(dir.path());
        EXPECT_THROW(p.setInt(QStringLiteral("pin_failed_count"), 2), FileSystemException);
        EXPECT_THROW(p.remove(QStringLiteral("pin_failed_count")), FileSystemException);
        // Neither the refused 2 nor the refused removal may show in the getter.
        EXPECT_EQ(p.getInt(QStringLiteral("pin_failed_count")), 1) << "memory holds what the file holds";
    }
    // Writable again: the next write succeeds and says so, and the failed
    // value never reaches the file.
    EXPECT_NO_THROW(p.setBool(QStringLiteral("onboarded"), true));
    // Had p kept the refused 2 as a pending change, the successful write of "onboarded" would have
    // carried it into the file.
    Preferences reopened(path);
    EXPECT_EQ(reopened.getInt(QStringLiteral("pin_failed_count")), 1);
    EXPECT_EQ(reopened.getBool(QStringLiteral("onboarded")), true);
    EXPECT_NO_THROW(p.setInt(QStringLiteral("pin_failed_count"), 0));
    EXPECT_NO_THROW(p.clear());
    EXPECT_TRUE(Preferences(path).keys().isEmpty());
    // Hidden files are listed too, since a temporary file with a leading dot would otherwise go
    // unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("prefs.ini")})
        << "no temporary file is left";
}

TEST(Preferences, ADamagedFileIsReplacedByTheNextWriteKeepingWhatCouldBeRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    Preferences(path).setString(QStringLiteral("theme"), QStringLiteral("dark"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A section header without its closing bracket, placed after the intact text, so "theme"
        // can still be read from what comes before it.
        file.write("\n[General\n");
    }
    Preferences p(path);
    EXPECT_EQ(p.getString(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_NO_THROW(p.setBool(QStringLiteral("onboarded"), true));
    EXPECT_NO_THROW(p.setInt(QStringLiteral("pin_failed_count"), 0));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("[General\n"));
    Preferences reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("theme")), QStringLiteral("dark"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("onboarded")), true);
}

TEST(StandardDirs, CanBeRedirectedAndRestored)
{
    const QString standard = StandardDirs::applicationSupport();
    StandardDirs::setApplicationSupport(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(StandardDirs::applicationSupport(), QStringLiteral("/tmp/somewhere"));
    // An empty path ends the redirection. Without this step later tests in the same process would
    // keep getting the redirected path.
    StandardDirs::setApplicationSupport({});
    EXPECT_EQ(StandardDirs::applicationSupport(), standard);
}

} // namespace
