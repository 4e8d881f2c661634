/*
 * Drives the search screen with key events in a window, both embedded in a page and opened as a
 * recipient picker. The fixture fills a fake source with three chats and one contact before a
 * screen exists; a test then waits until the screen has loaded and reads the titles and the active
 * row back from it. The picker test opens three pickers in a row, since what the second one
 * remembers shows in the order of the third. The last test holds the loads back and answers them
 * in reverse.
 */
#include "app/services/app_flags.h"
#include "app/ui/chat/list/chat_list_item.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/ui/chat/list/chat_list_test_support.h"

#include <QLineEdit>
#include <QTest>

using chats_test::summary;
using corvane::ChatListData;
using corvane::ChatSearchScreen;
using corvane::ChatSearchScreenOptions;
using testing_support::waitUntil;

namespace {

// The source is a member, so its loader stays set through TearDown, where the window and its
// screens go. The loader captures the source, which therefore has to outlive the screens.
class ChatSearchScreenTest : public chats_test::ScreenFixture {
protected:
    chats_test::FakeChatSource source;
    QString own = chats_test::ownKeys().address();

    void SetUp() override
    {
        ScreenFixture::SetUp();
        // One chat for each kind of title: the own address shows as Notes, the b peer has no
        // contact and shows a shortened address, and the a peer is Ann through the contact below.
        source.data.chats = {summary(own, "my notes"), summary("cv1peerbbbbbbbbbbbbbbbbbbbbbb", "lunch?"),
                             summary("cv1peeraaaaaaaaaaaaaaaaaaaaaa", "see you")};
        source.data.contacts = {{QStringLiteral("Ann"), QStringLiteral("cv1peeraaaaaaaaaaaaaaaaaaaaaa"), false}};
    }

    static QStringList titles(const ChatSearchScreen *screen)
    {
        QStringList out;
        for (const corvane::ChatListItem *row : screen->rows())
            out.append(row->options().title);
        return out;
    }

    // Opens the picker from the first page and answers what it returned.
    std::shared_ptr<std::optional<std::optional<QString>>> openPicker(QWidget *context)
    {
        // The outer optional is set once the picker has returned; the inner one is its answer,
        // empty when nothing was picked. It is shared because the coroutine writes it after this
        // function has returned.
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        // The lambda captures nothing and takes its values as parameters: those are kept in the
        // coroutine's frame, while the lambda object is gone when openPicker returns.
        auto run = [](QWidget *context, std::shared_ptr<std::optional<std::optional<QString>>> result)
            -> QCoro::Task<void> {
            auto picking = corvane::showChatRecipientPicker(context, chats_test::ownKeys());
            *result = co_await std::move(picking);
        };
        // The returned task is dropped on purpose; a QCoro task starts at once and runs on without
        // its handle.
        run(context, result);
        return result;
    }

    ChatSearchScreen *openScreen() const
    {
        ChatSearchScreen *found = nullptr;
        waitUntil([&] {
            const auto all = window->findChildren<ChatSearchScreen *>();
            for (ChatSearchScreen *screen : all) {
                // A picker closed earlier in the test may still be among the window's children, so
                // the screen's route has to be the active one. Without a match the answer is null,
                // which callers assert on.
                if (screen->isLoaded() && platform::ui::Route::of(screen) &&
                    platform::ui::Route::of(screen)->isActive())
                    found = screen;
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(ChatSearchScreenTest, TypingFiltersAndKeysMoveWrapPickAndClose)
{
    QStringList picked;
    int closed = 0;
    ChatSearchScreenOptions options{chats_test::ownKeys()};
    options.embedded = true;
    options.onPicked = [&](const QString &peer) { picked.append(peer); };
    options.onClose = [&] { ++closed; };
    auto *screen = new ChatSearchScreen(options);
    showPage(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->isLoaded(); }));
    EXPECT_EQ(titles(screen), (QStringList{"Notes", "cv1peer\u2026bbbbb", "Ann"}));

    QLineEdit *edit = screen->searchEdit();
    QTest::keyClick(edit, Qt::Key_Up); // wraps to the last row
    EXPECT_EQ(screen->activeRow(), 2);
    EXPECT_TRUE(screen->rows()[2]->options().highlighted);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(screen->activeRow(), 0);

    // The query matches the text "lunch?" in another case, and the list shrinks from three rows to
    // one.
    QTest::keyClicks(edit, "LUNCH");
    EXPECT_EQ(titles(screen), QStringList{"cv1peer\u2026bbbbb"});
    EXPECT_EQ(screen->activeRow(), 0);
    // An embedded screen reports the pick and stays, so the test goes on typing into the same
    // field.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(picked, QStringList{"cv1peerbbbbbbbbbbbbbbbbbbbbbb"});

    edit->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(screen->showsNothingFound());
    QTest::keyClick(edit, Qt::Key_Return); // nothing to pick: stays open
    EXPECT_EQ(picked.size(), 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    // Not a picker: nothing remembered.
    EXPECT_TRUE(corvane::AppFlags::recipientMru().isEmpty());
}

TEST_F(ChatSearchScreenTest, PickerClosedWithEscapeGivesNothingAndAPickComesFirstNextTime)
{
    auto *home = new QWidget;
    showPage(home);

    auto first = openPicker(home);
    ChatSearchScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(titles(screen).first(), "Notes");
    QTest::keyClick(screen->searchEdit(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    // The first star goes through the shared pointer, the second through the outer optional; what
    // is left is the picker's own answer.
    EXPECT_EQ(**first, std::nullopt);
    EXPECT_TRUE(corvane::AppFlags::recipientMru().isEmpty()); // opening alone remembers nothing

    auto second = openPicker(home);
    screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // Up wraps from the first row to Ann, the last. Picking Notes would prove nothing, as it
    // already stands first.
    QTest::keyClick(screen->searchEdit(), Qt::Key_Up);
    QTest::keyClick(screen->searchEdit(), Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_EQ(**second, std::optional<QString>("cv1peeraaaaaaaaaaaaaaaaaaaaaa"));

    auto third = openPicker(home);
    screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(titles(screen), (QStringList{"Ann", "Notes", "cv1peer\u2026bbbbb"}));
    QTest::keyClick(screen->searchEdit(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return third->has_value(); }));
}

TEST_F(ChatSearchScreenTest, OnlyTheNewestLoadIsShownWhenLoadsFinishOutOfOrder)
{
    source.held = true;
    ChatSearchScreenOptions options{chats_test::ownKeys()};
    options.embedded = true;
    auto *screen = new ChatSearchScreen(options);
    showPage(screen);
    // Showing the screen starts one load and this starts another; both wait in the source, in the
    // order they were asked for.
    screen->reload();
    ASSERT_TRUE(waitUntil([&] { return source.waiting.size() == 2; }));

    ChatListData newer;
    newer.chats = {summary(own)};
    ChatListData older;
    // The extra chat would show as a second row if the older answer were taken.
    older.chats = {summary(own), summary("cv1deleted")};
    source.answerLoad(1, newer);
    ASSERT_TRUE(waitUntil([&] { return screen->isLoaded(); }));
    source.answerLoad(0, older);
    // The right outcome is that nothing changes, so there is no condition to wait for; a stale
    // answer gets 50 ms to do its harm.
    testing_support::pumpEvents(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(screen), QStringList{"Notes"});
}

} // namespace
