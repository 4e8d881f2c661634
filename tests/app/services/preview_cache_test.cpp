/*
 * Checks how decrypted media previews are laid out on disk, counted while in use, partly kept in
 * memory and cleared. A test usually takes a path from prepareDest, fills the file with writeFile,
 * hands it to retain under a key, and then asks heldFile, imageBytes or the disk what is left. The
 * cache is a singleton, so the fixture points the temporary base at a new directory and resets the
 * instance around each test. Deletion after a release may finish later than the call, so the tests
 * wait for it instead of looking once.
 */
#include "app/services/preview_cache.h"

#include "platform/core/private_files.h"
#include "platform/storage/standard_dirs.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using corvane::MediaPreviewCache;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

class PreviewCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // missing base directory.
        ASSERT_TRUE(tmp.isValid());
        platform::setTemporaryBase(tmp.path());
        // Comes after the base has moved, so that holds, image bytes and the revision count start
        // afresh; ClearSessionForgetsEverything relies on a count that begins at 0.
        MediaPreviewCache::resetInstance();
    }
    void TearDown() override
    {
        // The instance goes while the base still names tmp, whose directory is removed only later,
        // with the fixture object.
        MediaPreviewCache::resetInstance();
        platform::setTemporaryBase({});
    }

    MediaPreviewCache &cache() { return MediaPreviewCache::instance(); }

    // Going through prepareDest creates the folder and gives the same path existingOnDisk looks
    // up. resize sets the length without writing content, which is enough because the tests
    // compare sizes only.
    QString writeFile(const QString &name, const QString &folder, qint64 size)
    {
        const QString path = cache().prepareDest(name, folder);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }

    QTemporaryDir tmp;
};

int modeOf(const QString &path)
{
    // Zeroed first, so a path that stat cannot read gives mode 0, which fails a comparison with
    // 0700.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return int(st.st_mode & 0777);
}

TEST_F(PreviewCacheTest, LivesInThePrivateRoot)
{
    EXPECT_EQ(cache().rootDir(), platform::privateTempRoot() + QStringLiteral("/cv_preview"));
    EXPECT_FALSE(QFileInfo::exists(cache().rootDir())) << "rootDir does not create the folder";
    const QString dest = cache().prepareDest(QStringLiteral("a.jpg"), QStringLiteral("m1"));
    EXPECT_EQ(dest, cache().rootDir() + QStringLiteral("/m1/a.jpg"));
    EXPECT_FALSE(QFileInfo::exists(dest)) << "the file itself is not created";
    // Both levels must be open to the owner alone: the shared root and the folder made for this
    // one item.
    EXPECT_EQ(modeOf(cache().rootDir()), 0700);
    EXPECT_EQ(modeOf(QFileInfo(dest).path()), 0700);
}

TEST_F(PreviewCacheTest, HostileNamesStayInsideTheirFolder)
{
    // The extension column is the suffix that must survive the cleaning. With U+202E the last but
    // one name group can display as if it ended in jpg, yet the suffix has to remain exe.
    const struct { QString name, folder, extension; } cases[] = {
        {QStringLiteral("../../x.desktop"), QStringLiteral("m1"), QStringLiteral("desktop")},
        {QStringLiteral("../../../.config/autostart/x.desktop"), QStringLiteral("m1"), QStringLiteral("desktop")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("m1"), QString()},
        {QStringLiteral("a/b.png"), QStringLiteral("m1"), QStringLiteral("png")},
        {QString(), QStringLiteral("m1"), QString()},
        {QStringLiteral(".."), QStringLiteral("m1"), QString()},
        {QStringLiteral("bad\x01name.pdf"), QStringLiteral("m1"), QStringLiteral("pdf")},
        {QStringLiteral("invoice\u202Egpj.exe"), QStringLiteral("m1"), QStringLiteral("exe")},
        {QStringLiteral("ok.txt"), QStringLiteral("../../escape"), QStringLiteral("txt")},
        {QStringLiteral("ok.txt"), QStringLiteral(".."), QStringLiteral("txt")},
        {QStringLiteral("ok.txt"), QStringLiteral("/tmp"), QStringLiteral("txt")},
    };
    for (const auto &c : cases) {
        const QString dest = cache().prepareDest(c.name, c.folder);
        const QFileInfo info(dest);
        // One segment for the folder, one for the name, right below the root.
        EXPECT_EQ(QFileInfo(info.path()).path(), cache().rootDir()) << dest.toStdString();
        // The parent check above compares text only: root/../x would pass it, since the parent of
        // root/.. reads as root. Requiring an already clean path rules that out.
        EXPECT_EQ(QDir::cleanPath(dest), dest) << dest.toStdString();
        EXPECT_FALSE(info.fileName().isEmpty());
        EXPECT_NE(info.fileName(), QStringLiteral(".."));
        EXPECT_EQ(info.suffix(), c.extension) << dest.toStdString();
        for (QChar ch : info.fileName())
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() != 0x202E) << dest.toStdString();
        // The lookup agrees with the destination.
        QFile f(dest);
        // Opening works only if prepareDest has created the folder, whatever the raw folder name
        // was.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // The lookup gets the raw name and folder, so it has to clean them exactly as prepareDest
        // does.
        EXPECT_EQ(cache().existingOnDisk(std::nullopt, c.name, c.folder), dest);
    }
}

TEST_F(PreviewCacheTest, ExistingOnDiskChecksTheSize)
{
    EXPECT_EQ(cache().existingOnDisk(std::nullopt, QStringLiteral("a.bin"), QStringLiteral("m")), std::nullopt);
    const QString path = writeFile(QStringLiteral("a.bin"), QStringLiteral("m"), 10);
    EXPECT_EQ(cache().existingOnDisk(std::nullopt, QStringLiteral("a.bin"), QStringLiteral("m")), path);
    EXPECT_EQ(cache().existingOnDisk(10, QStringLiteral("a.bin"), QStringLiteral("m")), path);
    // The file has 10 bytes, so asking for 11 counts as not present; nullopt, as above, skips the
    // size comparison.
    EXPECT_EQ(cache().existingOnDisk(11, QStringLiteral("a.bin"), QStringLiteral("m")), std::nullopt);
}

TEST_F(PreviewCacheTest, HoldsCountAndTheLastReleaseDeletes)
{
    cache().release(QStringLiteral("never")); // harmless
    EXPECT_EQ(cache().heldFile(QStringLiteral("never")), std::nullopt);

    const QString path = writeFile(QStringLiteral("v.m4a"), QStringLiteral("m2"), 5);
    const QString other = writeFile(QStringLiteral("w.m4a"), QStringLiteral("m3"), 5);
    // Key k gets two holds on one file, while k3 holds a file in another folder that has to
    // outlast them.
    runSync(cache().retain(path, QStringLiteral("k")));
    runSync(cache().retain(path, QStringLiteral("k")));
    runSync(cache().retain(other, QStringLiteral("k3")));
    cache().release(QStringLiteral("k"));
    // Gives a deletion wrongly started by the first release time to happen; otherwise the next
    // check could pass too early.
    testing_support::pumpEvents(50);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(cache().heldFile(QStringLiteral("k")), path);
    cache().release(QStringLiteral("k"));
    EXPECT_EQ(cache().heldFile(QStringLiteral("k")), std::nullopt);
    // The hold is gone as soon as release returns, but the folder m2 disappears with a delay.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QFileInfo(path).path()); }));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(PreviewCacheTest, ImageBytesOnlyWithinTheCeiling)
{
    // Both ends of the range: an empty file is not kept, 1 byte and exactly kMaxImageBytes are,
    // one byte more is not.
    const struct { qint64 size; bool cached; } cases[] = {
        {0, false}, {1, true}, {MediaPreviewCache::kMaxImageBytes, true}, {MediaPreviewCache::kMaxImageBytes + 1, false}};
    int n = 0;
    for (const auto &c : cases) {
        // The key also names the folder, so a deletion still running for one case cannot touch the
        // next case's file.
        const QString key = QStringLiteral("img%1").arg(n++);
        const QString path = writeFile(QStringLiteral("i.png"), key, c.size);
        EXPECT_EQ(runSync(cache().retain(path, key, true)), path);
        cache().dropFileKeepImageBytes(key);
        EXPECT_EQ(cache().heldFile(key), std::nullopt);
        const auto bytes = cache().imageBytes(key);
        EXPECT_EQ(bytes.has_value(), c.cached) << c.size;
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.size);
        }
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(path); })) << "the decrypted image leaves the disk";
    }
}

TEST_F(PreviewCacheTest, UnreadableImageKeepsTheHold)
{
    // The folder gone was never created, so the image cannot be read; retain still records the
    // hold and returns the path.
    const QString missing = cache().rootDir() + QStringLiteral("/gone/x.png");
    EXPECT_EQ(runSync(cache().retain(missing, QStringLiteral("k"), true)), missing);
    EXPECT_EQ(cache().heldFile(QStringLiteral("k")), missing);
    EXPECT_EQ(cache().imageBytes(QStringLiteral("k")), std::nullopt);
}

TEST_F(PreviewCacheTest, ClearSessionForgetsEverything)
{
    const QString path = writeFile(QStringLiteral("a.png"), QStringLiteral("m"), 3);
    runSync(cache().retain(path, QStringLiteral("k"), true));
    // Lies beside the cache folder, not inside it, so clearSession has to remove it separately.
    const QString ipcOut = platform::privateTempRoot() + QStringLiteral("/cv_ipc_out");
    platform::ensurePrivateDir(ipcOut);
    QFile(ipcOut + QStringLiteral("/x")).open(QIODevice::WriteOnly);
    quint64 seen = 0;
    QObject::connect(&cache().revision(), &platform::Revision::changed, [&](quint64 v) { seen = v; });

    runSync(cache().clearSession());
    EXPECT_EQ(cache().heldFile(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(cache().imageBytes(QStringLiteral("k")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(cache().rootDir()));
    EXPECT_FALSE(QFileInfo::exists(ipcOut));
    EXPECT_EQ(cache().revision().value(), 1u);
    EXPECT_EQ(seen, 1u);

    runSync(cache().clearSession()); // nothing left to delete is fine
    // The count moves even when there was nothing to clear.
    EXPECT_EQ(cache().revision().value(), 2u);
}

} // namespace
