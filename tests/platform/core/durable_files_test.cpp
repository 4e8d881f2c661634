/*
 * Checks that a durable copy replaces an older file with the full content, leaves the source as it
 * was and keeps group and others from reading the result. Two copies that must fail then show that
 * the target folder is left as it was. Small helpers write the input and read the outcome back
 * through plain QFile.
 */
#include "platform/core/durable_files.h"

#include "platform/core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(DurableFiles, ACopyAppearsWholeUnderItsNameOrNotAtAll)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from.bin");
    const QString to = dir.filePath("to.cvf");
    // Three mebibytes, filled with a repeating pattern so that lost or shifted bytes would show.
    QByteArray bytes(3 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    write(from, bytes);
    write(to, "older");

    platform::copyFileDurably(from, to);
    EXPECT_EQ(contentOf(to), bytes);
    EXPECT_EQ(contentOf(from), bytes);
    EXPECT_FALSE(QFile::permissions(to).testAnyFlags(QFile::ReadOther | QFile::ReadGroup));

    // Failing half-way (a folder reads as nothing): no file under the name,
    // no sibling left behind.
    const QString failed = dir.filePath("failed.cvf");
    EXPECT_THROW(platform::copyFileDurably(dir.filePath("."), failed), platform::FileSystemException);
    EXPECT_THROW(platform::copyFileDurably(dir.filePath("missing"), failed), platform::FileSystemException);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"from.bin", "to.cvf"}));
}

} // namespace
