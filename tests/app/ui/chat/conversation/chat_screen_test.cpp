#include "app/ui/chat/conversation/chat_screen.h"

#include "app/facetkit/message_list_view.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/vault_test_support.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/chat/conversation/chat_screen_source.h"
#include "app/ui/chat/conversation/chat_screen_test_support.h"
#include "app/ui/shared/runs_text.h"
#include "app/ui/shared/list_selection_controller.h"
#include "platform/core/clock.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <memory>

using namespace corvane;
using testing_support::waitUntil;
using chat_screen_test::FakeSource;
using chat_screen_test::message;
using chat_screen_test::testKeys;

namespace {

class ChatScreenTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        ChatScreenSource::setForTests(&source);
        ChatHighlight::pending().set(std::nullopt);
        for (int i = 0; i < 10; ++i)
            source.stored.append(message(i));
    }
    void TearDown() override
    {
        screen.reset();
        ChatHighlight::pending().set(std::nullopt);
        ChatScreenSource::setForTests(nullptr);
        VaultTest::TearDown();
    }

    ChatScreen &open(bool active = true, const QString &peer = QStringLiteral("cv1peer"))
    {
        ChatScreenFields fields{testKeys()};
        fields.peer = peer;
        fields.active = active;
        screen = std::make_unique<ChatScreen>(std::move(fields));
        screen->resize(480, 640);
        screen->show();
        return *screen;
    }

    std::optional<QString> anchor() const { return screen->unreadAnchorId(); }
    bool loadedSize(qsizetype n) const
    {
        return waitUntil([&] { return screen->messages() && screen->messages()->size() == n; });
    }

    testing_support::UiStateGuard guard;
    LocaleScope scope{QLocale(QStringLiteral("en"))};
    FakeSource source;
    std::unique_ptr<ChatScreen> screen;
};

} // namespace

TEST_F(ChatScreenTest, ActiveScreenMarksReadBeforeItLoadsSoAnArrivalDoesNotShiftTheDivider)
{
    source.unread = 3;
    source.holdMarkRead = true;
    open();
    ASSERT_TRUE(waitUntil([&] { return source.markGates.size() == 1; }));
    EXPECT_EQ(source.messageCalls, 0);
    // A message arrives while the mark is on its way: it is counted too.
    source.arrive(message(10));
    FakeSource::release(source.markGates);
    ASSERT_TRUE(loadedSize(11));
    // 4 unread of 11: the divider stands before index 7.
    EXPECT_EQ(anchor(), QStringLiteral("id7"));
}

TEST_F(ChatScreenTest, AListReadBeforeTheMarkNeverResolvesTheCount)
{
    source.unread = 3;
    source.holdMessages = true;
    source.holdMarkRead = true;
    open(false); // inactive: only loads
    ASSERT_TRUE(waitUntil([&] { return source.messageGates.size() == 1; }));
    EXPECT_EQ(source.markCalls, 0);
    screen->setActive(true);
    ASSERT_TRUE(waitUntil([&] { return source.markGates.size() == 1; }));
    source.arrive(message(10));
    FakeSource::release(source.markGates);
    ASSERT_TRUE(waitUntil([&] { return source.messageGates.size() == 2; }));
    // The old list of 10 arrives last-but-one: it is not the newest load.
    FakeSource::release(source.messageGates, 0);
    testing_support::pumpEvents(20);
    EXPECT_FALSE(screen->messages().has_value());
    EXPECT_FALSE(anchor().has_value());
    FakeSource::release(source.messageGates, 1);
    ASSERT_TRUE(loadedSize(11));
    EXPECT_EQ(anchor(), QStringLiteral("id7"));
}

TEST_F(ChatScreenTest, TwoLoadsFinishingInReverseShowTheNewer)
{
    source.holdMessages = true;
    open(false);
    ASSERT_TRUE(waitUntil([&] { return source.messageGates.size() == 1; }));
    source.arrive(message(10));
    source.chats.bump();
    ASSERT_TRUE(waitUntil([&] { return source.messageGates.size() == 2; }));
    FakeSource::release(source.messageGates, 1);
    ASSERT_TRUE(loadedSize(11));
    FakeSource::release(source.messageGates, 0);
    testing_support::pumpEvents(20);
    EXPECT_EQ(screen->messages()->size(), 11);
}

TEST_F(ChatScreenTest, AnotherPeersHighlightStaysPending)
{
    ChatHighlight::request(QStringLiteral("id3"), QStringLiteral("cv1other"));
    open();
    ASSERT_TRUE(loadedSize(10));
    EXPECT_EQ(ChatHighlight::pending().value(), (HighlightRequest{QStringLiteral("id3"), QStringLiteral("cv1other")}));
    ChatHighlight::request(QStringLiteral("id3"), QStringLiteral("cv1peer"));
    EXPECT_FALSE(ChatHighlight::pending().value().has_value());
}

TEST_F(ChatScreenTest, DividerStaysAfterTheMarkAndMovesWhenAMessageArrives)
{
    source.unread = 3;
    open();
    ASSERT_TRUE(waitUntil([&] { return anchor() == QStringLiteral("id7"); }));
    auto dividerBefore = [&]() -> QString {
        const QList<MessageEntry> &entries = screen->entries().entries;
        for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
            if (entries[i].kind == MessageEntry::Kind::unreadDivider)
                return entries[i + 1].key;
        }
        return {};
    };
    EXPECT_EQ(dividerBefore(), QStringLiteral("m-id7"));
    ASSERT_TRUE(waitUntil([&] { return screen->listView()->isBuilt(QStringLiteral("unread")); }));

    // A message that arrives while the chat is open moves it there.
    source.arrive(message(10));
    source.chats.bump();
    ASSERT_TRUE(waitUntil([&] { return anchor() == QStringLiteral("id10"); }));
    EXPECT_EQ(dividerBefore(), QStringLiteral("m-id10"));
    // A reply has answered what it stood over: it goes.
    source.arrive(message(11, true));
    source.chats.bump();
    ASSERT_TRUE(loadedSize(12));
    EXPECT_FALSE(anchor().has_value());
    EXPECT_TRUE(dividerBefore().isEmpty());
    // So does leaving the chat, which has shown what was unread.
    source.arrive(message(12));
    source.chats.bump();
    ASSERT_TRUE(waitUntil([&] { return anchor() == QStringLiteral("id12"); }));
    screen->setActive(false);
    EXPECT_FALSE(anchor().has_value());
    EXPECT_TRUE(dividerBefore().isEmpty());
}

// After a jump to a long newest message the list is off its newest end; a
// reply, or any message after one in view, is still brought into view.
TEST_F(ChatScreenTest, AMessageAfterAJumpToALongOneComesIntoView)
{
    ChatMessage longOne = message(10);
    longOne.text = QStringList(80, QStringLiteral("a long line of the message")).join(QLatin1Char('\n'));
    source.stored.append(longOne);
    for (const bool outgoing : {true, false}) {
        SCOPED_TRACE(outgoing ? "reply" : "incoming");
        source.stored = source.stored.mid(0, 11);
        open();
        ASSERT_TRUE(loadedSize(11));
        ChatHighlight::request(QStringLiteral("id10"), QStringLiteral("cv1peer"));
        ASSERT_TRUE(waitUntil([&] { return !screen->listView()->isAtNewest() && !screen->listView()->isAnimating(); }));
        source.arrive(message(11, outgoing));
        source.chats.bump();
        ASSERT_TRUE(loadedSize(12));
        EXPECT_TRUE(screen->listView()->isAtNewest());
    }
}

TEST_F(ChatScreenTest, LongPressSelectsClickTogglesAndSelectAll)
{
    open();
    ASSERT_TRUE(loadedSize(10));
    ASSERT_TRUE(waitUntil([&] { return screen->bubbleFor(QStringLiteral("id9")) != nullptr; }));
    QWidget *body = screen->bubbleFor(QStringLiteral("id9"))->body();
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return screen->selecting(); }, 2000));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(screen->selectedIds(), QStringList{"id9"});
    EXPECT_TRUE(screen->selectionController()->active());

    QWidget *other = screen->bubbleFor(QStringLiteral("id8"))->body();
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(screen->selectedIds(), (QStringList{"id9", "id8"}));
    EXPECT_TRUE(screen->bubbleFor(QStringLiteral("id8"))->check()->selected());
    EXPECT_EQ(screen->selectionController()->count(), 2);

    screen->selectionController()->onToggleAll()();
    EXPECT_EQ(screen->selectedIds().size(), 10);
    EXPECT_TRUE(screen->selectionController()->allSelected());
    screen->selectionController()->onToggleAll()();
    EXPECT_TRUE(screen->selectedIds().isEmpty());
    EXPECT_TRUE(screen->selecting()); // the mode stays on
    screen->selectionController()->onToggleAll()();
    QTest::mouseClick(screen->bubbleFor(QStringLiteral("id8"))->body(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(screen->selectedIds().size(), 9);
    ListSelectionController::dismissActive();
    EXPECT_FALSE(screen->selecting());

    // A reload that drops the only selected message ends the mode.
    screen->enterSelection(QStringLiteral("id0"));
    source.stored.removeFirst();
    source.chats.bump();
    ASSERT_TRUE(loadedSize(9));
    EXPECT_FALSE(screen->selecting());
}

TEST_F(ChatScreenTest, HandoffBarFollowsTheLiveCompanionAndThePromo)
{
    source.stored.append(message(10, true));
    AppFlags::bumpHandoffManualCount();
    AppFlags::bumpHandoffManualCount();
    AppFlags::bumpHandoffManualCount();
    open();
    ASSERT_TRUE(loadedSize(11));
    ASSERT_TRUE(waitUntil([&] { return screen->promoVisible(); }));
    EXPECT_EQ(screen->entries().handoffId, QStringLiteral("id10"));
    ASSERT_TRUE(waitUntil([&] {
        MessageBubble *bubble = screen->bubbleFor(QStringLiteral("id10"));
        return bubble && bubble->handoffBar();
    }));
    // The copy action given later reaches the bar already built.
    QStringList copied;
    screen->actions().handoffCopy = [&](const ChatMessage &m) { copied << m.id; };
    screen->refreshBubbles();
    const auto buttons = screen->bubbleFor(QStringLiteral("id10"))->handoffBar()->findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 3);
    ASSERT_TRUE(waitUntil([&] { return buttons[0]->isVisible(); }));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(copied, QStringList{"id10"});
    EXPECT_FALSE(buttons[1]->isEnabled());

    auto *promo = screen->listView()->widgetFor(QStringLiteral("m-id10"))->findChild<TalvinPromoPill *>();
    ASSERT_NE(promo, nullptr);
    QTest::mouseClick(static_cast<QAbstractButton *>(promo->closeButton()), Qt::LeftButton);
    EXPECT_FALSE(screen->promoVisible());
    EXPECT_TRUE(AppFlags::talvinPromoDismissed());

    source.live.set(true);
    EXPECT_FALSE(screen->entries().handoffId.has_value());
    EXPECT_EQ(screen->bubbleFor(QStringLiteral("id10"))->handoffBar(), nullptr);
    source.live.set(false);
    EXPECT_NE(screen->bubbleFor(QStringLiteral("id10"))->handoffBar(), nullptr);
}

TEST_F(ChatScreenTest, TheEmptyChatInvitesToLinkTheCompanionUntilOneIsPaired)
{
    source.stored.clear();
    open();
    auto line = [&] { return screen->findChild<corvane::RunsText *>(QStringLiteral("chatEmptyTalvinLine")); };
    ASSERT_TRUE(waitUntil([&] { return line() && line()->isVisible(); }));
    EXPECT_TRUE(line()->plainText().contains(QStringLiteral("Talvin Chat")));

    source.linkedApps = true;
    source.linked.bump();
    EXPECT_TRUE(waitUntil([&] { return !line(); }));
    EXPECT_NE(screen->findChild<ChatEmptyHint *>(), nullptr);
}

TEST_F(ChatScreenTest, EmptyHintUntilLoadedAndNothingFoundUnderAQuery)
{
    source.holdMessages = true;
    open(false);
    auto hint = [&] { return screen->findChild<ChatEmptyHint *>(); };
    ASSERT_NE(hint(), nullptr);
    EXPECT_TRUE(hint()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return source.messageGates.size() == 1; }));
    FakeSource::release(source.messageGates);
    ASSERT_TRUE(loadedSize(10));
    EXPECT_TRUE(screen->listView()->isVisible());
    screen->setSearching(true);
    screen->setSearchText(QStringLiteral("no such words"));
    ASSERT_NE(hint(), nullptr);
    EXPECT_TRUE(hint()->isVisible());
    screen->setSearching(false);
    EXPECT_TRUE(screen->listView()->isVisible());
}

TEST_F(ChatScreenTest, ALongHistoryBuildsOnlyTheRowsInViewAndWorksOutItsDaysOncePerLoad)
{
    source.stored.clear();
    for (int i = 0; i < 3000; ++i)
        source.stored.append(message(i, i % 2 == 0));
    open();
    ASSERT_TRUE(loadedSize(3000));
    testing_support::pumpEvents(20);
    // Markdown is read by the bubbles alone: only the rows in view have one.
    const qsizetype built = screen->findChildren<MessageBubble *>().size();
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 40);

    // Rebuilds for a query, a selection and the promo keep the load's days.
    const QDate *days = screen->entries().memory.days.constData();
    ASSERT_EQ(screen->entries().memory.days.size(), 3000);
    screen->setSearching(true);
    screen->setSearchText(QStringLiteral("message 29"));
    screen->setSearching(false);
    screen->enterSelection(QStringLiteral("id5"));
    screen->exitSelection();
    screen->dismissTalvinPromo();
    EXPECT_EQ(screen->entries().memory.days.constData(), days);
    EXPECT_LT(screen->findChildren<MessageBubble *>().size(), 40);
}

TEST_F(ChatScreenTest, ChipAndDividerTextsDrawInTheirOwnColourInsideTheList)
{
    source.unread = 3;
    for (const platform::ui::Brightness brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
        platform::ui::Theme::instance().setBrightness(brightness);
        source.unread = 3;
        open();
        ASSERT_TRUE(waitUntil([&] { return screen->listView()->isBuilt(QStringLiteral("unread")); }));
        const QList<ChatPill *> pills = screen->findChildren<ChatPill *>();
        ASSERT_GE(pills.size(), 2); // a day chip and the divider
        for (ChatPill *pill : pills) {
            QLabel *label = pill->label();
            EXPECT_EQ(label->palette().color(label->foregroundRole()), pill->textColor())
                << label->text().toStdString();
        }
    }
}

TEST_F(ChatScreenTest, TheEmptyHintShowsEveryLineOfItsTextInEitherDirection)
{
    source.stored.clear();
    for (const char *language : {"en", "ar"}) {
        scope.setLocale(QLocale(QString::fromLatin1(language)));
        for (const int width : {320, 500, 900}) {
            open();
            screen->resize(width, 640);
            ASSERT_TRUE(waitUntil([&] { return screen->messages().has_value(); }));
            auto *hint = screen->findChild<ChatEmptyHint *>();
            ASSERT_NE(hint, nullptr);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget *card = hint->content();
            EXPECT_TRUE(hint->rect().contains(card->geometry())) << language << " " << width;
            EXPECT_LE(card->width(), st::chatPill().hintMaxWidth);
            for (QLabel *label : card->findChildren<QLabel *>()) {
                if (label->wordWrap())
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << language << " " << width << " " << label->text().toStdString();
            }
        }
    }
}

TEST_F(ChatScreenTest, DayChipsNameTodayAndYesterday)
{
    const qint64 now = platform::Clock::instance().nowMs();
    source.stored = {message(1, false, now - 86'400'000 - 60'000), message(2, true, now - 120'000)};
    open();
    ASSERT_TRUE(loadedSize(2));
    QStringList labels;
    ASSERT_TRUE(waitUntil([&] {
        labels.clear();
        for (ChatDateChip *chip : screen->findChildren<ChatDateChip *>())
            labels << chip->pill()->label()->text();
        return labels.size() == 2;
    }));
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Today", "Yesterday"}));
}
