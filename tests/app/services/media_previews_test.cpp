// The decrypted copies of file messages in the media preview cache: made
// once from the stored container, reused while held, and never outside the
// message's folder, whatever the sender named the file.
#include "app/services/media_previews.h"

#include "app/crypto/envelope.h"
#include "app/crypto/test_identities.h"
#include "app/services/archive_store.h"
#include "app/services/preview_cache.h"
#include "media_previews_test_support.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace corvane;
using test_identities::carol;
using testing_support::waitUntil;
using vault_test::run;

namespace {

class MediaPreviewsTest : public media_previews_test::PreviewVaultTest {
protected:
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(MediaPreviewsTest, PreviewFileIsDecryptedOnceAndReusedWhileHeld)
{
    const QByteArray bytes = QByteArray(300000, 'v');
    const ChatMessage message = stored(QStringLiteral("clip.webm"), bytes);
    QList<double> progress;
    const std::optional<QString> first = ensure(message, &progress);
    ASSERT_TRUE(first);
    EXPECT_EQ(vault_test::readFile(*first), bytes);
    EXPECT_EQ(QFileInfo(*first).absolutePath(), previewFolder(message));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    const QDateTime written = QFileInfo(*first).lastModified();

    // Reused: no second decryption, one more reference.
    progress.clear();
    EXPECT_EQ(ensure(message, &progress), first);
    EXPECT_EQ(progress, QList<double>{1.0});
    EXPECT_EQ(QFileInfo(*first).lastModified(), written);
    MediaPreviewCache::instance().release(message.id);
    settle();
    EXPECT_TRUE(QFileInfo::exists(*first));
    MediaPreviewCache::instance().release(message.id);
    EXPECT_TRUE(gone(*first));

    // A file left on disk counts only with the message's size.
    MediaPreviewCache::resetInstance();
    const QString dest = MediaPreviewCache::instance().prepareDest(mediaPreviewName(message), message.id);
    vault_test::writeFile(dest, "short");
    EXPECT_EQ(vault_test::readFile(*ensure(message)), bytes);

    // Given back and asked for again at once: never the copy on its way out.
    for (int i = 0; i < 5; ++i) {
        MediaPreviewCache::instance().release(message.id);
        const std::optional<QString> again = ensure(message);
        ASSERT_TRUE(again);
        waitUntil([] { return false; }, 60);
        EXPECT_EQ(vault_test::readFile(*again), bytes) << i;
    }
}

TEST_F(MediaPreviewsTest, PreviewFileFailuresAndHostileNames)
{
    // Missing container: nothing (and nothing to tell: the lookup has no
    // surface to tell it through).
    ChatMessage missing = stored(QStringLiteral("a.mp3"), "abc");
    QFile::remove(run(ArchiveStore::instance().resolveCvf(peer(), *missing.cvfName)));
    EXPECT_EQ(ensure(missing), std::nullopt);

    // Not for these keys: the authentication failure, passed on.
    const ChatMessage foreign = stored(QStringLiteral("b.mp3"), "abc", {carol().address()});
    EXPECT_THROW(ensure(foreign), AuthenticationFailure);

    // A sender's name never leaves the message's folder.
    for (const QString &name : {QStringLiteral("../../x.png"), QStringLiteral("a/b"), QStringLiteral("a\\b.mp3")}) {
        const ChatMessage message = stored(name, "plain");
        const std::optional<QString> file = ensure(message);
        ASSERT_TRUE(file) << name.toStdString();
        EXPECT_EQ(QFileInfo(*file).absolutePath(), previewFolder(message)) << name.toStdString();
        EXPECT_FALSE(QFileInfo(*file).fileName().contains(QLatin1Char('/')));
    }
}

} // namespace
