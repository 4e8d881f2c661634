// The Linux host's side of "corvane/scoped_folder", answered on the process
// messenger and called through the application's bridge.
#include "app/services/scoped_folder.h"
#include "host/scoped_folder_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvane::ScopedFolder;
using testing_support::runSync;

namespace {

// Puts the real host handler on the process messenger for each test, so a ScopedFolder call runs
// through the channel and back.
class ScopedFolderChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Messenger::instance().setHandler(platform::Side::host, ScopedFolder::kChannel,
                                                   corvane_host::scopedFolderHandler());
    }
    void TearDown() override
    {
        // The messenger outlives the test, so the handler is taken out again. This also removes
        // the one that a test has put in its place.
        platform::Messenger::instance().setHandler(platform::Side::host, ScopedFolder::kChannel, {});
    }
    QTemporaryDir dir;
};

TEST_F(ScopedFolderChannel, ABookmarkIsTheCanonicalPathAndResolvesWhileItExists)
{
    // The blank and the "ü" make sure that the path survives the trip as UTF-8 bytes.
    const QString real = dir.filePath(QStringLiteral("real folder ü"));
    QDir().mkpath(real);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));

    // Goes in through a symbolic link and with a trailing slash, and both must be gone from the
    // bookmark: "link/" comes back as the path of "real folder ü".
    const std::optional<QByteArray> bookmark = runSync(ScopedFolder::bookmarkFor(link + QStringLiteral("/")));
    ASSERT_TRUE(bookmark.has_value());
    // Compared with the canonical path because the temporary folder may itself lie behind a link.
    EXPECT_EQ(*bookmark, QFileInfo(real).canonicalFilePath().toUtf8());
    EXPECT_EQ(runSync(ScopedFolder::startAccess(*bookmark)), QFileInfo(real).canonicalFilePath());

    EXPECT_EQ(runSync(ScopedFolder::bookmarkFor(dir.filePath(QStringLiteral("missing")))), std::nullopt);
    // A bookmark is checked again when it is used: it must be an absolute path in valid UTF-8 to
    // something that exists. The last entry gives its length, 3, because the literal would
    // otherwise end at its leading NUL.
    const QByteArray refused[] = {QByteArray("relative/path"), dir.filePath(QStringLiteral("missing")).toUtf8(),
                                  QByteArray("\xff\xfe"), QByteArray(),
                                  // An overlong "/" and a NUL that would cut the path short.
                                  QByteArray("\xc0\xaftmp"),
                                  QFileInfo(real).canonicalFilePath().toUtf8() + QByteArray("\0/x", 3)};
    for (const QByteArray &bytes : refused)
        EXPECT_EQ(runSync(ScopedFolder::startAccess(bytes)), std::nullopt) << bytes.toStdString();

    // A moved folder is not followed.
    ASSERT_TRUE(QDir().rename(real, dir.filePath(QStringLiteral("moved"))));
    EXPECT_EQ(runSync(ScopedFolder::startAccess(*bookmark)), std::nullopt);
}

TEST_F(ScopedFolderChannel, ContentAddressMethodsGiveTheirNeutralValues)
{
    const QString uri = QStringLiteral("content://provider/document/1");
    // The host answers these calls without doing any work: false for a write, an empty list for a
    // listing, and nullopt where a value would be returned.
    EXPECT_FALSE(runSync(ScopedFolder::writeDocument(uri, QStringLiteral("/tmp/x"))));
    EXPECT_FALSE(runSync(ScopedFolder::writeFile(uri, QStringLiteral("/tmp/x"))));
    EXPECT_TRUE(runSync(ScopedFolder::listCvb(uri)).isEmpty());
    EXPECT_EQ(runSync(ScopedFolder::documentInfo(uri)), std::nullopt);
    EXPECT_EQ(runSync(ScopedFolder::copyDocumentToCache(uri)), std::nullopt);

    // A platform error is neutral too, and so is an answer of the wrong type.
    platform::Messenger::instance().setHandler(
        platform::Side::host, ScopedFolder::kChannel, [](platform::MethodCall call) -> QCoro::Task<QVariant> {
            // This handler replaces the one from SetUp. It throws for listCvb and gives any other
            // method a string, which is the wrong type for a bookmark.
            if (call.method == QLatin1String("listCvb"))
                throw platform::PlatformException(QStringLiteral("denied"), QStringLiteral("no access"));
            co_return QVariant(QStringLiteral("not bytes"));
        });
    EXPECT_TRUE(runSync(ScopedFolder::listCvb(uri)).isEmpty());
    // The root folder exists, so nullopt here comes from the type of the answer and not from the
    // path.
    EXPECT_EQ(runSync(ScopedFolder::bookmarkFor(QStringLiteral("/"))), std::nullopt);
}

TEST_F(ScopedFolderChannel, AddressKinds)
{
    // A document inside a tree counts as a tree and not as a document, while a plain document
    // address answers yes to both. The last row has "/document/" in its path but no content
    // scheme, so it is neither.
    const struct {
        const char *text;
        bool doc;
        bool tree;
    } cases[] = {
        {"content://p/document/1", true, true},
        {"content://p/tree/1/document/2", false, true},
        {"content://p/tree/1", false, true},
        {"/home/user/document/x", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScopedFolder::isDocUri(QString::fromLatin1(c.text)), c.doc) << c.text;
        EXPECT_EQ(ScopedFolder::isTreeUri(QString::fromLatin1(c.text)), c.tree) << c.text;
    }
}

} // namespace
