/*
 * Checks what is recorded when an armored message is handed out of the program by copy or by
 * share. Each test starts with one stored outgoing message, runs handoffCopy or handoffShare with
 * a HandoffContext, then reads the message back from the store and compares its flags, the manual
 * handoff count and the number of refreshes. FakeShare replaces the real share service and returns
 * the result the test has chosen, which drives both the dismissed and the completed path.
 */
#include "app/ui/chat/conversation/chat_handoff.h"

#include "app/services/app_flags.h"
#include "app/services/chat_store.h"
#include "app/services/clipboard_scan.h"
#include "app/services/vault_test_support.h"
#include "app/ui/shared/share_service.h"
#include "app/ui/shared/shared_test_support.h"

#include <QClipboard>
#include <QGuiApplication>

using corvane::ChatMessage;
using corvane::ChatStore;
using corvane::ShareResult;
using corvane::ShareService;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

const QString kPeer = QStringLiteral("cv1peer");

class FakeShare : public ShareService {
public:
    ShareResult result = ShareResult::shared;
    QStringList shared;
    // Completes without suspending and reads result at the call, so a test must set result before
    // it starts the share.
    QCoro::Task<ShareResult> share(Request request) override
    {
        validate(request.content);
        shared << request.content.text.value_or(QString());
        co_return result;
    }
};

class ChatHandoff : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        vault_test::VaultTest::SetUp();
        corvane::ClipboardScan::resetState();
        ShareService::setInstance(share);
        corvane::AppFlags::setRelockSeconds(0);
        window = std::make_unique<shared_test::Window>();
        // This copy keeps the flags it had when it was added. Checks on later flags go through
        // stored(), which reads the store again.
        message = runSync(ChatStore::instance().addOutgoing(QStringLiteral("-----ARMOR-----"), kPeer,
                                                             QStringLiteral("hello")));
    }
    void TearDown() override
    {
        window.reset();
        ShareService::setInstance(nullptr);
        vault_test::VaultTest::TearDown();
    }
    corvane::HandoffContext context()
    {
        // The callback captures the fixture, not the window, so it can still be called after the
        // window is destroyed.
        return {window->page, kPeer, [this]() -> QCoro::Task<void> {
                    ++refreshes;
                    co_return;
                }};
    }
    // value(0) gives a default ChatMessage when the chat is empty, so a lost message shows up as
    // failed checks, not as an out-of-range access.
    ChatMessage stored() { return runSync(ChatStore::instance().messages(kPeer)).value(0); }

    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    std::unique_ptr<shared_test::Window> window;
    ChatMessage message;
    int refreshes = 0;
};

TEST_F(ChatHandoff, CopyPutsTheArmorOnTheClipboardMarksItHandedOffAndCounts)
{
    ASSERT_FALSE(stored().handedOff);
    runSync(corvane::handoffCopy(context(), message));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), message.armored);
    const ChatMessage after = stored();
    EXPECT_TRUE(after.handedOff);
    EXPECT_FALSE(after.delivered);
    EXPECT_EQ(corvane::AppFlags::handoffManualCount(), 1);
    EXPECT_EQ(refreshes, 1);
    // The program's own clipboard check does not offer the envelope back.
    EXPECT_FALSE(corvane::ClipboardScan::shouldProcess(message.armored));
    EXPECT_TRUE(window->toasts().contains(QStringLiteral("Secret message copied")));
    // Centred over the chat's area.
    EXPECT_EQ(corvane::chatToastArea(window->page),
              QRect(window->page->mapTo(window->page->window(), QPoint()), window->page->size()));
}

TEST_F(ChatHandoff, OnlyACompletedShareRecords)
{
    share->result = ShareResult::dismissed;
    runSync(corvane::handoffShare(context(), message));
    EXPECT_EQ(share->shared, QStringList{message.armored});
    EXPECT_FALSE(stored().handedOff);
    EXPECT_EQ(corvane::AppFlags::handoffManualCount(), 0);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(window->toasts().isEmpty());

    // The dismissed share left both counters at 0, so the exact counts of 1 below belong to this
    // second share alone.
    share->result = ShareResult::shared;
    auto run = [](QCoro::Task<void> t, bool *done) -> QCoro::Task<void> {
        co_await std::move(t);
        *done = true;
    };
    bool done = false;
    // The task is started but not waited for with runSync, because it finishes only as the loop
    // below moves the test clock on, 250 ms at each poll.
    auto running = run(corvane::handoffShare(context(), message), &done);
    // The share holds the dialog gate a moment after it completes.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(250));
        return done;
    }));
    EXPECT_TRUE(stored().handedOff);
    EXPECT_FALSE(stored().delivered);
    EXPECT_EQ(corvane::AppFlags::handoffManualCount(), 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(window->toasts().contains(QStringLiteral("Handed off")));
}

TEST_F(ChatHandoff, AScreenGoneBeforeTheCountStillRecordsButRefreshesNothing)
{
    // The context has to be built while the window exists, since context() reads window->page.
    corvane::HandoffContext gone = context();
    window.reset();
    runSync(corvane::handoffCopy(gone, message));
    EXPECT_TRUE(stored().handedOff);
    EXPECT_EQ(corvane::AppFlags::handoffManualCount(), 1);
    // The callback itself would still work here, so 0 shows that handoffCopy chose not to call it.
    EXPECT_EQ(refreshes, 0);
}

} // namespace
