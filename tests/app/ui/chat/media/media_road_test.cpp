// The road of a picture: a small PNG dropped on Notes shows inline at its
// own ratio; a click opens the viewer and Escape closes it.
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/preview_cache.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/list/chat_list_test_support.h"
#include "app/ui/chat/bubbles/media_bubble.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "platform/core/private_files.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using corvane::ChatScreen;
using testing_support::waitUntil;

namespace {

// Adds an opened archive, a fresh preview cache and a private temporary folder to the screen
// fixture, so that a dropped file can go the whole way to a decoded picture.
class MediaRoad : public chats_test::ScreenFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it puts the in-memory keychain and the test's own folders in place
        // before the archive is opened.
        ScreenFixture::SetUp();
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        corvane::MediaPreviewCache::resetInstance();
        corvane::ArchiveStore::resetInstance();
        testing_support::runSync(corvane::ArchiveStore::instance().init(chats_test::ownKeys()));
        // The test answers no confirmation about the dropped file, so the flag is set before the
        // drop.
        corvane::AppFlags::setSkipEncryptFileConfirm();
    }
    void TearDown() override
    {
        // The base destroys the window and runs the deferred deletions, so the bubbles are gone
        // before the cache and the archive are reset under them.
        ScreenFixture::TearDown();
        corvane::AppFlags::resetState();
        corvane::ArchiveStore::resetInstance();
        corvane::MediaPreviewCache::resetInstance();
        platform::setTemporaryBase({});
    }
};

TEST_F(MediaRoad, APictureDroppedOnNotesShowsInlineAndOpensInTheViewer)
{
    resizeWindow(600);
    const QString own = chats_test::ownKeys().address();
    auto *chats = new corvane::ChatListScreen(corvane::ChatListScreenFields{chats_test::ownKeys()});
    showPage(chats);
    QWidget *row = chats_test::shownChatRow(chats, own);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ChatScreen *chat = nullptr;
    // The wait includes messages() being set, because the later steps dereference it without a
    // check.
    ASSERT_TRUE(waitUntil([&] {
        const QList<ChatScreen *> live = ChatScreen::liveScreens();
        chat = live.isEmpty() ? nullptr : live.last();
        return chat && chat->isVisible() && chat->messages();
    }));

    // A 2:1 picture, dropped.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    const QString png = dir.filePath(QStringLiteral("sunset.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    bool dropped = false;
    // A coroutine without captures: the lambda object dies with this statement, while its
    // parameters live on in the frame. The flag it points to belongs to the test.
    auto dropping = [](ChatScreen *chat, QString png, QString own, bool *done) -> QCoro::Task<void> {
        co_await corvane::handleDroppedFile(chat, chats_test::ownKeys(), png, own, QStringLiteral("Notes"));
        *done = true;
    }(chat, png, own, &dropped);
    ASSERT_TRUE(waitUntil([&] { return dropped && chat->messages()->size() == 1; }, 15000));
    const QString id = chat->messages()->first().id;

    corvane::MediaBubble *media = nullptr;
    // The bubble is looked up anew on each turn, since it may not be built when the message
    // arrives. The qobject_cast here is what makes the static_cast below valid.
    ASSERT_TRUE(waitUntil([&] {
        corvane::MessageBubble *bubble = chat->bubbleFor(id);
        media = bubble ? bubble->media() : nullptr;
        auto *picture = qobject_cast<corvane::ImageMediaBubble *>(media);
        return picture && !picture->frame().isNull() && picture->isVisible();
    }, 15000));
    auto *picture = static_cast<corvane::ImageMediaBubble *>(media);
    EXPECT_DOUBLE_EQ(*picture->aspect(), 2.0);
    // The row took the new height: nothing of the picture or its time is cut.
    corvane::MessageBubble *bubble = chat->bubbleFor(id);
    // The new height comes with a later layout pass, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return bubble->body()->height() == bubble->body()->heightForWidth(bubble->body()->width()); }));
    // At a ratio of 2.0 the height is half the width; one pixel is left for rounding.
    EXPECT_NEAR(picture->height(), picture->width() / 2.0, 1.0);

    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    QWidget *viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        viewer = window->findChild<QWidget *>(QStringLiteral("imagePreviewScreen"));
        return viewer && viewer->isVisible();
    }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // A viewer that is hidden but not yet deleted counts as closed.
    EXPECT_TRUE(waitUntil([&] {
        auto *open = window->findChild<QWidget *>(QStringLiteral("imagePreviewScreen"));
        return !open || !open->isVisible();
    }));
    // Escape must close the viewer alone and leave the chat beneath it open.
    EXPECT_TRUE(chat->isVisible());
}

} // namespace
