/*
 * Builds single chat rows on their own, without a list around them, and checks the text, badge and
 * colours they show and the callbacks they run. Tests put a summary through options(), adjust the
 * result where needed and construct the row from it. The fixture puts an in-memory keychain in
 * place before the first row exists and removes it only after queued widget deletions have run.
 */
#include "app/facetkit/search_highlight.h"
#include "app/l10n/locale_scope.h"
#include "app/services/secure_store.h"
#include "platform/storage/keychain.h"
#include "app/ui/chat/list/chat_list_item.h"
#include "ui_state_guard.h"

#include <QTest>
#include <gtest/gtest.h>

using corvane::ChatListItem;
using corvane::ChatListItemOptions;
using corvane::ChatSummary;

namespace {

class ChatListItemTest : public ::testing::Test {
protected:
    // The avatars read their pictures from the keychain.
    ChatListItemTest()
    {
        // Keychain first, store second: a store created after the reset then meets the in-memory
        // keychain.
        platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
        corvane::SecureStore::resetInstance();
    }
    ~ChatListItemTest() override
    {
        // Widgets given up with deleteLater() go when their DeferredDelete event is delivered. No
        // event loop runs here, so it is sent by hand, while the keychain is still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        corvane::SecureStore::resetInstance();
        platform::Keychain::setInstance(nullptr);
    }

    // Members are built before the constructor body, so the language is fixed before a row exists.
    // The tests compare English texts such as "No messages".
    corvane::LocaleScope locale{QLocale(QStringLiteral("en_US"))};
    testing_support::UiStateGuard uiState;

    static ChatListItemOptions options(ChatSummary summary, QString title = QStringLiteral("Ann"))
    {
        ChatListItemOptions o;
        o.summary = std::move(summary);
        o.title = std::move(title);
        return o;
    }
};

TEST_F(ChatListItemTest, AChatWithoutMessagesShowsNoMessagesInItalicsAndNoTime)
{
    // The summary has a preview, "stale", but no time. The absent time makes the chat count as
    // empty, so the preview must not show.
    ChatListItem item(options(ChatSummary{QStringLiteral("cv1p"), QStringLiteral("stale"), std::nullopt, false, 0}));
    EXPECT_EQ(item.previewText(), QStringLiteral("No messages"));
    EXPECT_TRUE(item.previewItalic());
    EXPECT_TRUE(item.timeText().isEmpty());
    EXPECT_EQ(item.badge(), nullptr);
    EXPECT_GE(item.sizeHint().height(), 60);
}

TEST_F(ChatListItemTest, PreviewLosesMarkdownAndDataStaysPlainText)
{
    const QString title = QStringLiteral("<b>Ann</b> &amp;");
    ChatListItem item(options(ChatSummary{QStringLiteral("cv1p"), QStringLiteral("**bold** and `code`\nnext"),
                                          QDateTime::currentDateTime(), false, 250},
                              title));
    EXPECT_EQ(item.titleView()->text(), title);
    // One run of its own, in the direction of its first letter.
    EXPECT_EQ(item.previewText(), QStringLiteral("\u2068bold and code next\u2069"));
    EXPECT_FALSE(item.previewItalic());
    ASSERT_NE(item.badge(), nullptr);
    EXPECT_EQ(item.badge()->text(), QStringLiteral("250"));
    EXPECT_FALSE(item.timeText().isEmpty());
}

TEST_F(ChatListItemTest, SearchMarksEveryCaseOfTheQueryInTitleAndPreview)
{
    ChatListItemOptions o = options(
        ChatSummary{QStringLiteral("cv1p"), QStringLiteral("ab Ab AB"), QDateTime::currentDateTime(), false, 0},
        QStringLiteral("Abby Tab"));
    // The spaces around the query are dropped and case is ignored: "Abby Tab" then gives 2 marks
    // and "ab Ab AB" gives 3. With the spaces kept, the title would have none.
    o.query = QStringLiteral(" AB ");
    ChatListItem item(o);
    const auto marked = [](const facetkit::HighlightedText *view) {
        int n = 0;
        for (const facetkit::HighlightSpan &span : view->spans())
            n += span.marked ? 1 : 0;
        return n;
    };
    EXPECT_EQ(marked(item.titleView()), 2);
    EXPECT_EQ(marked(item.previewView()), 3);
}

TEST_F(ChatListItemTest, TapLongPressAndRightClick)
{
    int taps = 0;
    int longPresses = 0;
    ChatListItemOptions o = options(ChatSummary{QStringLiteral("cv1p"), {}, std::nullopt, false, 0});
    o.onTap = [&] { ++taps; };
    o.onLongPress = [&] { ++longPresses; };
    ChatListItem item(o);
    item.resize(400, 60);
    item.show();
    QTest::mouseClick(&item, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(&item, Qt::RightButton);
    EXPECT_EQ(longPresses, 1);
    QTest::mousePress(&item, Qt::LeftButton);
    // qWait() keeps events running, so the long press can fire while the button is down. The
    // release that follows must not add a tap.
    QTest::qWait(facetkit::st::chatListItem().longPressMs + 150);
    QTest::mouseRelease(&item, Qt::LeftButton);
    EXPECT_EQ(longPresses, 2);
    EXPECT_EQ(taps, 1); // a long press is no tap
}

TEST_F(ChatListItemTest, HighlightedRowIsTheAccentOverTheItemColourInBothThemes)
{
    ChatListItemOptions o = options(ChatSummary{QStringLiteral("cv1p"), {}, std::nullopt, false, 0});
    ChatListItem plain(o);
    o.highlighted = true;
    ChatListItem highlighted(o);
    for (auto brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
        // Both rows exist before the brightness changes, so their colours must follow the theme
        // and not be fixed at construction.
        platform::ui::Theme::instance().setBrightness(brightness);
        EXPECT_EQ(plain.backgroundColor().isValid(), brightness == platform::ui::Brightness::light);
        EXPECT_TRUE(highlighted.backgroundColor().isValid());
        EXPECT_NE(highlighted.backgroundColor(), facetkit::st::chatListItem().background.color());
    }
}

} // namespace
