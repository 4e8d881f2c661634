// The private temporary folder and the file-name sanitiser.
#include "platform/core/errors.h"
#include "platform/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Uses lstat, so a link is reported as itself and not as its target. If the call fails, the zeroed
// struct gives mode 0, which matches none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// The temporary base is a setting shared by the process, so each test points it at a fresh folder
// and resets it afterwards. TearDown runs before m_dir is deleted, so the base does not outlive
// its folder.
class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override { setTemporaryBase(m_dir.path()); }
    void TearDown() override { setTemporaryBase({}); }
    QTemporaryDir m_dir;
};

TEST_F(PrivateFiles, RootIsOwnedAndClosedToOthers)
{
    const QString root = privateTempRoot();
    EXPECT_TRUE(root.startsWith(m_dir.path()));
    EXPECT_EQ(modeOf(root), 0700u);

    // A folder left too open by something else is tightened again.
    ::chmod(QFile::encodeName(root).constData(), 0755);
    // Asking again returns the same path but checks the existing folder's mode once more.
    EXPECT_EQ(privateTempRoot(), root);
    EXPECT_EQ(modeOf(root), 0700u);
}

TEST_F(PrivateFiles, RootRefusesALinkOrAFileInItsPlace)
{
    // Must match the name privateTempRoot() builds. With a different name the obstacle would stand
    // in the wrong place and nothing would be refused.
    const QString expected = QDir(m_dir.path()).filePath(QStringLiteral("corvane-%1").arg(::getuid()));
    QDir().mkpath(m_dir.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(m_dir.path() + QStringLiteral("/elsewhere"), expected));
    // The link leads to a real folder of the same user and is refused all the same.
    EXPECT_THROW(privateTempRoot(), FileSystemException);
    // Removes the link, not the folder it points to, and frees the name for the plain file.
    QFile::remove(expected);

    QFile plain(expected);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(privateTempRoot(), FileSystemException);
}

TEST_F(PrivateFiles, TempFilesArePrivateAndNeverOverwrite)
{
    const QString first = createPrivateTempFile(QStringLiteral("../../etc/passwd"));
    const QString second = createPrivateTempFile(QStringLiteral("../../etc/passwd"));
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), privateTempRoot());
    // Slashes become underscores, giving ".._.._etc_passwd", and then the leading dots go.
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("_.._etc_passwd"));
    EXPECT_EQ(modeOf(first), 0600u);

    const QString inSub = createPrivateTempFile(QStringLiteral("photo.jpg"), QStringLiteral("previews"));
    const QString again = createPrivateTempFile(QStringLiteral("photo.jpg"), QStringLiteral("previews"));
    EXPECT_EQ(QFileInfo(inSub).dir().dirName(), QStringLiteral("previews"));
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(QFileInfo(again).fileName(), QStringLiteral("photo (1).jpg"));
    // The subfolder is closed to others just like the root.
    EXPECT_EQ(modeOf(QFileInfo(inSub).absolutePath()), 0700u);
}

// Separators turn into underscores, while control and direction characters vanish. Dots and spaces
// are trimmed at the end and dots at the start, and a name with nothing left becomes "file".
TEST(SanitizeFileName, MakesOneSafeSegment)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral(""), QStringLiteral("file")},
        {QStringLiteral("."), QStringLiteral("file")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("   "), QStringLiteral("file")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("..\\..\\x.txt"), QStringLiteral("_.._x.txt")},
        {QString::fromUtf16(u"nul\0byte.txt", 12), QStringLiteral("nulbyte.txt")},
        {QStringLiteral("line\nbreak\t.txt"), QStringLiteral("linebreak.txt")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("trailing. . "), QStringLiteral("trailing")},
        {QString::fromUtf16(u"invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},
        // An embedding or a mark reorders an extension as well as an override.
        {QString::fromUtf16(u"invoice\u202Bpng.exe\u202C"), QStringLiteral("invoicepng.exe")},
        {QString::fromUtf16(u"\u200Fpng.\u200Fexe\u2069"), QStringLiteral("png.exe")},
        {QStringLiteral("Résumé 🙂.pdf"), QStringLiteral("Résumé 🙂.pdf")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeFileName(c.in), c.out) << c.in.toStdString();
}

TEST(SanitizeFileName, ShortensLongNamesKeepingTheExtension)
{
    // The limit counts UTF-8 bytes, not characters: 300 two-byte letters and the extension make
    // 604.
    const QString longName = QString(300, QChar(u'ж')) + QStringLiteral(".cvf");
    const QString out = sanitizeFileName(longName);
    EXPECT_LE(out.toUtf8().size(), 255);
    EXPECT_TRUE(out.endsWith(QStringLiteral(".cvf")));

    // After 200 one-byte letters 55 bytes remain. Thirteen four-byte emoji use 52 of them, so a
    // cut at exactly 255 would split the next one.
    const QString emoji = QString(200, QChar(u'x')).replace(0, 0, QString()) + QString::fromUtf16(u"🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂");
    const QString cut = sanitizeFileName(emoji);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_FALSE(cut.back().isHighSurrogate()); // no half character left behind
}

} // namespace
