#include "platform/core/errors.h"
#include "platform/storage/preferences.h"
#include "platform/storage/standard_dirs.h"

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
        p.setInt(QStringLiteral("count"), qint64(1) << 40);
        p.setDouble(QStringLiteral("scale"), 2.0);
        p.setString(QStringLiteral("name"), QStringLiteral("Zoë \"quoted\" = ; #"));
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
    QFile(path).open(QIODevice::WriteOnly);
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    if (QFileInfo(path).isWritable())
        GTEST_SKIP() << "running with rights that ignore file permissions";
    Preferences p(path);
    EXPECT_THROW(p.setBool(QStringLiteral("x"), true), FileSystemException);
}

TEST(StandardDirs, CanBeRedirectedAndRestored)
{
    const QString standard = StandardDirs::applicationSupport();
    StandardDirs::setApplicationSupport(QStringLiteral("/tmp/somewhere"));
    EXPECT_EQ(StandardDirs::applicationSupport(), QStringLiteral("/tmp/somewhere"));
    StandardDirs::setApplicationSupport({});
    EXPECT_EQ(StandardDirs::applicationSupport(), standard);
}

} // namespace
