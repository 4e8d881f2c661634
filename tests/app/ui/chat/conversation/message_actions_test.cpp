/*
 * Checks what a chat page lets a person do with its messages: the menu entries, the copied
 * transcript, the metadata view, jumps with their flash, the dates sheet and the selection bar.
 * The first three tests call plain functions with tables of inputs. The rest share a fixture that
 * puts a real page in a navigator over a fake store, so messages must be stored before the page is
 * opened or its revision bumped. Time in the page moves when a test advances the clock, while
 * pumping events lets queued work and finished tasks take effect. Sheets and menus are found by
 * object name in the navigator's current route.
 */
#include "app/ui/chat/conversation/message_actions.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "app/facetkit/popup_menu.h"
#include "app/facetkit/message_list_view.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/tokens.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/vault_test_support.h"
#include "app/ui/chat/bubbles/bubble_flash.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/conversation/chat_screen_source.h"
#include "app/ui/chat/conversation/chat_screen_style.h"
#include "app/ui/chat/conversation/chat_screen_test_support.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "app/ui/chat/started_task.h"
#include "test_support.h"
#include "app/ui/chat/time_zone_scope.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace corvane;
using chat_screen_test::FakeSource;
using chat_screen_test::message;
using chat_screen_test::testKeys;
using testing_support::Started;
using testing_support::waitUntil;

namespace {

// Starts from a text message and clears its text and armor, so the file name is what tells one
// file case from another. The id is "id1" whatever the name.
ChatMessage fileMessage(const char *name, bool outgoing = false)
{
    ChatMessage m = message(1, outgoing);
    m.text.clear();
    m.armored.clear();
    m.fileName = QString::fromUtf8(name);
    m.fileSize = 1000;
    m.cvfName = QStringLiteral("stored.cvf");
    return m;
}

// Compares whole lists, so an entry too many or in the wrong place fails as well as an absent one.
// The upper-case "cat.PNG" must still count as an image. Report belongs to incoming messages and
// goes away in Notes, where the same incoming text keeps just copy and remove.
TEST(MessageMenuEntries, WhatEachMessageOffersInOrder)
{
    using A = MessageMenuAction;
    // An outgoing message from the helper carries armor, here "ARMOR 1", and the meta is added by
    // hand. Together they bring out the longest text menu, with edit, the two secret entries and
    // metadata.
    ChatMessage outgoingText = message(1, true);
    outgoingText.meta = QStringLiteral("{\"type\":\"x\"}");
    const ChatMessage incomingText = message(2);
    const struct {
        const char *what;
        ChatMessage message;
        bool notes;
        QString selected;
        QList<A> entries;
    } cases[] = {
        {"image", fileMessage("cat.PNG"), false, {},
         {A::openMedia, A::decryptAndSave, A::sendFile, A::revealFile, A::report, A::remove}},
        {"audio", fileMessage("voice.m4a", true), false, {},
         {A::playMedia, A::decryptAndSave, A::sendFile, A::revealFile, A::remove}},
        {"video", fileMessage("clip.mp4", true), false, {},
         {A::playMedia, A::decryptAndSave, A::sendFile, A::revealFile, A::remove}},
        {"pdf", fileMessage("report.pdf", true), false, {},
         {A::decryptAndSave, A::sendFile, A::revealFile, A::remove}},
        {"outgoing text with meta", outgoingText, false, {},
         {A::copyText, A::edit, A::copySecret, A::sendSecret, A::metadata, A::remove}},
        {"incoming text", incomingText, false, {}, {A::copyText, A::report, A::remove}},
        {"incoming text in Notes", incomingText, true, {}, {A::copyText, A::remove}},
        {"selected text first", incomingText, false, QStringLiteral("sage 2"),
         {A::copySelectedText, A::copyText, A::report, A::remove}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(messageMenuEntries(c.message, c.notes, c.selected), c.entries);
    }
}

// The times are stored in UTC and expected in Berlin winter time, one hour ahead: 08:07 becomes
// 09:07, and 22:59 on 31 December becomes 23:59 on the same day. The second message moves over
// midnight, from 23:30 on the 4th to 00:30 on the 5th, so the date has to be converted along with
// the time.
TEST(SelectionTranscript, OneBodyOrBlocksWithSenderAndLocalTime)
{
    // Must come before the system time zone is read in the loop below; otherwise the expected
    // hours would depend on the machine that runs the test.
    testing_support::TimeZoneScope zone("Europe/Berlin");
    ChatMessage first = message(1);
    first.text = QStringLiteral("Meet at nine");
    first.at = QDateTime(QDate(2025, 3, 5), QTime(8, 7), Qt::UTC);
    ChatMessage second = message(2, true);
    second.text = QStringLiteral("Fine");
    second.at = QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC);
    // The sent time wins over the stored one.
    second.sentAt = QDateTime(QDate(2025, 3, 4), QTime(23, 30), Qt::UTC);
    ChatMessage file = fileMessage("plan.pdf");
    file.at = QDateTime(QDate(2025, 12, 31), QTime(22, 59), Qt::UTC);
    const struct {
        const char *what;
        QList<ChatMessage> messages;
        QString expected;
    } cases[] = {
        {"one message: its body", {first}, QStringLiteral("Meet at nine")},
        {"one file: its name", {file}, QStringLiteral("plan.pdf")},
        {"blocks",
         {first, second, file},
         QStringLiteral("Bob, 05.03.2025 09:07:\nMeet at nine\n\n"
                        "Me, 05.03.2025 00:30:\nFine\n\n"
                        "Bob, 31.12.2025 23:59:\nplan.pdf")},
    };
    // A single message gives its bare body or file name, with no sender or time. From two messages
    // on, each gets a heading line, and a blank line parts the blocks.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(selectionTranscript(c.messages, QStringLiteral("Me"), QStringLiteral("Bob"),
                                      QTimeZone::systemTimeZone()),
                  c.expected);
    }
}

// The keys go in as b, a and must come out as b, a, which a QJsonObject would not keep because it
// sorts its keys.
TEST(MessageMeta, PrettyInItsOwnOrderAndOddTextUnchanged)
{
    EXPECT_EQ(prettyMessageMeta(QStringLiteral("{\"b\":1,\"a\":2}")), QStringLiteral("{\n  \"b\": 1,\n  \"a\": 2\n}"));
    EXPECT_EQ(prettyMessageMeta(QStringLiteral("not json {")), QStringLiteral("not json {"));
    // Nesting of 100000 arrays comes back as it was, so the formatter has to give up on depth
    // before it runs out of stack. The 64 levels further down are still formatted, which keeps the
    // limit from being set too low.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    EXPECT_EQ(prettyMessageMeta(deep), deep);
    const QString sixtyFour = QString(64, QLatin1Char('[')) + QString(64, QLatin1Char(']'));
    EXPECT_NE(prettyMessageMeta(sixtyFour), sixtyFour);
}

// A chat page with its frame in a root navigator, over a fake store.
class MessageActionsTest : public vault_test::VaultTest {
protected:
    // The fake source has to be in place before a page is opened. Animations are off so that a
    // pushed route or sheet is in its final place without waiting. The hook writes each deletion
    // into a list for the tests to read.
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::ui::Navigator::setAnimationsEnabled(false);
        ChatScreenSource::setForTests(&source);
        source.deleteHook = [this](const QString &peer, const QSet<QString> &ids) {
            deleted.append({peer, ids});
        };
    }
    // The order matters: the page goes first, then the deletions it posted are carried out, and
    // the fake source is withdrawn after that, so widgets being destroyed can still reach it.
    // Clearing the pointer lets a test delete the navigator itself, or call this halfway through,
    // without a double delete.
    void TearDown() override
    {
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ChatScreenSource::setForTests(nullptr);
        VaultTest::TearDown();
    }

    // Adds the given number of messages to whatever is already stored, then waits until the page
    // has loaded them all. Every third one is outgoing, starting with id0, so id3, id6 and id9 are
    // outgoing and id1 and id2 incoming. With a count of 0 the page shows just what the test
    // stored beforehand.
    ChatScreen *open(int count, bool chrome = true)
    {
        for (int i = 0; i < count; ++i)
            source.stored.append(message(i, i % 3 == 0));
        root = new platform::ui::Navigator;
        root->resize(480, 640);
        ChatScreenFields fields{testKeys()};
        fields.peer = QStringLiteral("cv1peer");
        fields.active = true;
        screen = new ChatScreen(std::move(fields));
        if (chrome)
            installChatScreenChrome(screen);
        root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, screen));
        root->show();
        root->activateWindow();
        // Taken after the loop so that it includes messages stored by the test itself, not just
        // the count passed in.
        const qsizetype stored = source.stored.size();
        EXPECT_TRUE(waitUntil([&] { return screen->messages() && screen->messages()->size() == stored; }, 20000));
        settle();
        return screen;
    }

    // Runs the event loop several times over, since one finished task or layout pass can queue
    // another. The test clock stays where it is, so a flash does not age here.
    void settle(int rounds = 5)
    {
        for (int i = 0; i < rounds; ++i)
            testing_support::pumpEvents(5);
    }
    // Moves the test clock in steps of at most 50 ms and pumps events after each, so a timer that
    // starts another is served in order. For 1550 ms that is 31 steps; a rest smaller than 50 is
    // taken as the last step.
    void advance(int ms)
    {
        for (int done = 0; done < ms; done += 50) {
            clock.advance(std::chrono::milliseconds(std::min(50, ms - done)));
            settle(2);
        }
    }

    // How far the message's row is from the middle of the list's view.
    int offCentre(const QString &id) const
    {
        // A row that is not built or not visible gives 100000, far above any tolerance, so a
        // comparison with a small limit fails instead of crashing on a null widget.
        QWidget *row = screen->listView()->widgetFor(messageEntryKey(id));
        if (!row || !row->isVisible())
            return 100000;
        QWidget *viewport = screen->listView()->viewport();
        // Both values are in viewport coordinates. In a view 600 high, a row whose middle is at
        // 280 gives a distance of 20.
        const int centre = row->mapTo(viewport, row->rect().center()).y();
        return std::abs(centre - viewport->height() / 2);
    }

    // The search covers the current route alone, so a sheet on top hides the page's own buttons
    // from it. A name that is not found gives null, which the tests use both to wait for a button
    // and to check that there is none.
    platform::ui::Route *top() const { return root->currentRoute(); }
    QAbstractButton *button(const QString &name) const { return top()->findChild<QAbstractButton *>(name); }

    testing_support::UiStateGuard guard;
    // Held by pointer so that a test can end one locale before it begins the next.
    std::unique_ptr<LocaleScope> scope = std::make_unique<LocaleScope>(QLocale(QStringLiteral("en")));
    FakeSource source;
    QList<std::pair<QString, QSet<QString>>> deleted;
    platform::ui::Navigator *root = nullptr;
    // Becomes null by itself when the navigator takes the page down with it.
    QPointer<ChatScreen> screen;
};

// The list's offset grows towards older messages: the newest end is 0 and the oldest is the
// maximum extent. The target is therefore as far from the starting view as it can be, and its row
// has to be built on the way.
TEST_F(MessageActionsTest, AJumpReachesTheOldestOfTenThousandAndFlashesIt)
{
    open(10000, false);
    ASSERT_TRUE(screen->listView()->isAtNewest());
    testing_support::runSync(ChatScreen::jump(screen, QStringLiteral("id0")));
    settle();
    // The oldest is as centred as the list goes: fully in view, the list at
    // its oldest end.
    facetkit::MessageListView *list = screen->listView();
    QWidget *row = list->widgetFor(messageEntryKey(QStringLiteral("id0")));
    ASSERT_TRUE(row && row->isVisible());
    const QRect inView(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(list->viewport()->rect().contains(inView));
    EXPECT_EQ(list->offset(), list->maxExtent());
    EXPECT_EQ(screen->flashId(), QStringLiteral("id0"));
    MessageBubble *bubble = screen->bubbleFor(QStringLiteral("id0"));
    ASSERT_TRUE(bubble);
    auto *flash = bubble->findChild<BubbleFlash *>();
    ASSERT_TRUE(flash);
    // The bubble's flash carries the same token as the screen, which ties the animation to this
    // jump and not to an earlier one.
    EXPECT_EQ(flash->token(), screen->flashToken());
    EXPECT_TRUE(flash->isRunning());
    // The flash is still there after 1550 ms and gone after 1650, so its end is pinned to that 100
    // ms window.
    advance(1550);
    EXPECT_EQ(screen->flashId(), QStringLiteral("id0"));
    advance(100);
    EXPECT_EQ(screen->flashId(), std::nullopt);

    // An id not in the chat: after the wait for a load, the oldest end and
    // no flash.
    screen->listView()->jumpTo(0);
    // The list was put back at the newest end first, so ending at the oldest shows that this jump
    // moved it. The task is still waiting after 1000 ms and has given up by 1700.
    Started<void> unknown(ChatScreen::jump(screen, QStringLiteral("nowhere")));
    advance(1000);
    EXPECT_FALSE(unknown.done());
    advance(700);
    ASSERT_TRUE(unknown.finish());
    settle();
    EXPECT_EQ(list->offset(), list->maxExtent());
    EXPECT_EQ(screen->flashId(), std::nullopt);
}

// Counted from the first jump, the second comes at 1000 ms. At 1700 the first jump's clearing is
// past due, yet the second flash is only 700 ms old and must stay. At 2650 it is 1650 ms old and
// must be gone.
TEST_F(MessageActionsTest, OnlyTheLaterOfTwoJumpsFlashesAndItsOwnClockClearsIt)
{
    open(300, false);
    testing_support::runSync(ChatScreen::jump(screen, QStringLiteral("id100")));
    settle();
    // With messages on both sides of it, id100 can be brought to the middle, unlike the oldest
    // one; 30 pixels are allowed for.
    EXPECT_LE(offCentre(QStringLiteral("id100")), 30);
    const int firstToken = screen->flashToken();
    advance(1000);
    testing_support::runSync(ChatScreen::jump(screen, QStringLiteral("id20")));
    EXPECT_EQ(screen->flashId(), QStringLiteral("id20"));
    EXPECT_GT(screen->flashToken(), firstToken);
    // The first jump's clearing comes and finds a newer flash.
    advance(700);
    EXPECT_EQ(screen->flashId(), QStringLiteral("id20"));
    advance(950);
    EXPECT_EQ(screen->flashId(), std::nullopt);
    MessageBubble *bubble = screen->bubbleFor(QStringLiteral("id20"));
    ASSERT_TRUE(bubble);
    // The bubble itself must have dropped the token too, not just the screen.
    EXPECT_EQ(bubble->fields().flashToken, std::nullopt);
}

TEST_F(MessageActionsTest, AJumpWaitsForALateLoadAndEndsQuietlyWhenTheScreenGoes)
{
    open(50, false);
    // The message is stored; its load answers 300 ms later.
    source.holdMessages = true;
    // Stored before the revision is bumped, because the fake copies its list at the moment it is
    // asked, even when the answer is held back.
    source.stored.append(message(50));
    source.chats.bump();
    // Gates stay in the queue after release, so the size counts the held loads so far. Waiting for
    // the first one makes sure the reload has begun before the jump does.
    ASSERT_TRUE(waitUntil([&] { return source.messageGates.size() == 1; }));
    Started<void> jumping(ChatScreen::jump(screen, QStringLiteral("id50")));
    advance(300);
    EXPECT_FALSE(jumping.done());
    FakeSource::release(source.messageGates);
    ASSERT_TRUE(jumping.finish());
    EXPECT_EQ(screen->flashId(), QStringLiteral("id50"));

    // Torn down while waiting.
    Started<void> orphan(ChatScreen::jump(screen, QStringLiteral("never")));
    // Takes the page away under a waiting jump, which must then finish by itself without an error
    // instead of touching the dead screen.
    delete root;
    root = nullptr;
    ASSERT_TRUE(orphan.finish());
    EXPECT_FALSE(orphan.error());
}

// The clock says noon on 18 December 2026 in Berlin, which makes the 18th Today and the 17th
// Yesterday. The message at 23:30 UTC on the 16th falls on the 17th locally and shares that day
// with the 09:00 one, so 403 messages give three rows.
TEST_F(MessageActionsTest, TheDatesSheetListsEveryDayNewestFirstAndJumpsToTheChip)
{
    testing_support::TimeZoneScope zone("Europe/Berlin");
    const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), QTimeZone("Europe/Berlin"));
    clock.setNow(now.toMSecsSinceEpoch());
    const auto at = [](QDate day, QTime time) { return QDateTime(day, time, QTimeZone("Europe/Berlin")); };
    QList<QDateTime> times;
    // The oldest day first and long before the rest, so its chip lies far up.
    for (int i = 0; i < 400; ++i)
        times.append(at(QDate(2025, 3, 5), QTime(8, 0)).addSecs(i));
    times.append(QDateTime(QDate(2026, 12, 16), QTime(23, 30), Qt::UTC)); // local: the 17th, 00:30
    times.append(at(QDate(2026, 12, 17), QTime(9, 0)));
    times.append(at(QDate(2026, 12, 18), QTime(10, 0)));
    for (int i = 0; i < times.size(); ++i) {
        ChatMessage m = message(i);
        m.at = times[i];
        source.stored.append(m);
    }
    // Adds no messages of its own, so the page has exactly the 403 stored above.
    open(0);
    // A search shows only some of them; the sheet still lists every day.
    screen->setSearching(true);
    // This text occurs in messages 40 and 400 to 402, so the search alone would still leave out
    // nearly all of the oldest day.
    screen->setSearchText(QStringLiteral("message 40"));
    settle();
    Started<void> sheet(showDatesSheet(screen));
    QList<QAbstractButton *> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = top()->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"));
        return !rows.isEmpty();
    }));
    QStringList titles;
    for (QAbstractButton *row : rows)
        titles.append(row->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("05.03.2025")}));
    // The search ends before a row is clicked, so the jump runs in the full list, where the oldest
    // day's chip has its place far up.
    screen->setSearching(false);
    settle();
    // The oldest day's chip ends at the top edge.
    rows.last()->click();
    ASSERT_TRUE(sheet.finish());
    settle();
    QWidget *chip = screen->listView()->widgetFor(dayEntryKey(QDate(2025, 3, 5)));
    ASSERT_TRUE(chip);
    EXPECT_LE(std::abs(chip->mapTo(screen->listView()->viewport(), QPoint(0, 0)).y()), 2);
}

// After the sheet opens, the selection changes from 2, 4, 6 to 4, 6, 8. The deletion must still
// name 2, 4 and 6, the three counted in the sheet's title, and the selection mode ends afterwards.
TEST_F(MessageActionsTest, DeletingTheSelectionDeletesWhatWasAskedAbout)
{
    open(10);
    for (const char *id : {"id2", "id4", "id6"})
        screen->enterSelection(QString::fromLatin1(id));
    settle();
    auto *bar = screen->findChild<SelectionBottomBar *>();
    ASSERT_TRUE(bar && bar->isVisible());
    bar->deleteButton()->click();
    QLabel *title = nullptr;
    // The assignment inside the condition keeps the label for the check that follows once the wait
    // succeeds.
    ASSERT_TRUE(waitUntil([&] { return (title = top()->findChild<QLabel *>(QStringLiteral("sheetTitle"))); }));
    EXPECT_EQ(title->text(), QStringLiteral("Delete 3 messages?"));
    // The selection changes under the sheet: the three asked about go.
    screen->toggleSelected(QStringLiteral("id2"));
    screen->enterSelection(QStringLiteral("id8"));
    button(QStringLiteral("confirmButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !deleted.isEmpty(); }));
    EXPECT_EQ(deleted.first().first, QStringLiteral("cv1peer"));
    EXPECT_EQ(deleted.first().second,
              (QSet<QString>{QStringLiteral("id2"), QStringLiteral("id4"), QStringLiteral("id6")}));
    EXPECT_FALSE(screen->selecting());
}

TEST_F(MessageActionsTest, TheSelectionBarIsWholeAndOpaqueAtTheLargestScale)
{
    for (const char *locale : {"ar", "bn"}) {
        SCOPED_TRACE(locale);
        // Each locale gets a fresh page by running the fixture's own end and start again in the
        // middle of the test.
        TearDown();
        SetUp();
        // The fake source lives as long as the test, so without this the second round would add
        // another id0 to id9 to the first ten.
        source.stored.clear();
        // The old scope is dropped before the new one is built. A plain assignment would build the
        // new one first, and the old one would then end after it.
        scope.reset();
        scope = std::make_unique<LocaleScope>(QLocale(QString::fromLatin1(locale)));
        open(10);
        root->setLayoutDirection(QLocale(QString::fromLatin1(locale)).textDirection());
        platform::ui::TextScale::setFactor(root, 1.4);
        screen->enterSelection(QStringLiteral("id2"));
        settle(10);
        auto *bar = screen->findChild<SelectionBottomBar *>();
        ASSERT_TRUE(bar && bar->isVisible());
        // Both buttons show whole, above the window's bottom edge with room to spare.
        const QRect barRect(bar->mapTo(root, QPoint(0, 0)), bar->size());
        EXPECT_LE(barRect.bottom(), root->height() - 1);
        for (QWidget *button : {static_cast<QWidget *>(bar->copyButton()), static_cast<QWidget *>(bar->deleteButton())}) {
            EXPECT_GE(button->height(), button->sizeHint().height());
            // The lower edge of each button must leave at least 8 pixels to the bottom of the bar.
            EXPECT_LE(button->mapTo(bar, QPoint(0, button->height())).y(), bar->height() - 8);
        }
        // The wallpaper does not show through: the gap between the buttons
        // is the bar's own colour.
        const QImage picture = bar->grab().toImage();
        // The midpoint lies in the gap in either direction if the buttons are equally wide. With
        // copy at 10 to 230 and delete at 250 to 470 it is 240, and with the two swapped it is
        // (470 + 10) / 2, again 240.
        const int gapX = (bar->copyButton()->geometry().right() + bar->deleteButton()->geometry().left()) / 2;
        const int gapY = bar->height() / 2;
        // The grabbed picture is in device pixels, so the point is scaled by the pixel ratio
        // before the colour is read.
        EXPECT_EQ(picture.pixelColor(QPoint(gapX, gapY) * picture.devicePixelRatio()).rgb(),
                  st::messageSelectionBar().background.color().rgb());
        screen->exitSelection();
    }
}

TEST_F(MessageActionsTest, MenuCopySelectionCopyAndEscapeWithASelectedText)
{
    open(5);
    // The spaces around the name are deliberate: the transcript below must say "Ann, " without
    // them.
    AppFlags::setDisplayName(QStringLiteral(" Ann "));
    // A right click on a bubble opens its menu; Copy text copies it.
    MessageBubble *bubble = screen->bubbleFor(QStringLiteral("id1"));
    ASSERT_TRUE(bubble);
    QTest::mouseClick(bubble->body(), Qt::RightButton, {}, bubble->body()->rect().center());
    QAbstractButton *copyText = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (copyText = button(QStringLiteral("menuCopyText"))); }));
    // The message id1 is incoming, so its menu has report and no edit.
    EXPECT_TRUE(button(QStringLiteral("menuReport")));
    EXPECT_FALSE(button(QStringLiteral("menuEdit")));
    copyText->click();
    ASSERT_TRUE(waitUntil([&] { return QApplication::clipboard()->text() == QLatin1String("message 1"); }));

    // Long presses select; the bar's Copy makes a transcript and ends it.
    screen->enterSelection(QStringLiteral("id1"));
    screen->enterSelection(QStringLiteral("id3"));
    settle();
    auto *bar = screen->findChild<SelectionBottomBar *>();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_TRUE(bar->copyButton()->isEnabled());
    // Clearing every message keeps the bar, whose colours fade to idle over
    // 200 ms rather than at once; selecting again brings them back.
    {
        const QColor active = bar->copyColor();
        EXPECT_FALSE(bar->changing());
        // With two of five messages selected, the first call selects all and the second clears
        // them, which leaves selection mode on with nothing selected.
        screen->toggleSelectAll();
        screen->toggleSelectAll();
        settle();
        ASSERT_TRUE(screen->selecting());
        ASSERT_TRUE(screen->selectedIds().isEmpty());
        const QColor idle = facetkit::faded(active, st::messageSelectionBar().disabledAlpha);
        // Catches the fade on its way, with the colour already changed and the bar still changing.
        // A colour that switched at once would never meet both conditions.
        EXPECT_TRUE(waitUntil([&] { return bar->changing() && bar->copyColor() != active; }, 1000));
        ASSERT_TRUE(waitUntil([&] { return !bar->changing(); }, 2000));
        EXPECT_EQ(bar->copyColor(), idle);
        screen->toggleSelected(QStringLiteral("id1"));
        screen->toggleSelected(QStringLiteral("id3"));
        ASSERT_TRUE(waitUntil([&] { return !bar->changing(); }, 2000));
        EXPECT_EQ(bar->copyColor(), active);
    }
    bar->copyButton()->click();
    // The clipboard still holds "message 1" from the menu, which meets neither condition, so the
    // wait cannot end on the old text.
    ASSERT_TRUE(waitUntil([&] { return QApplication::clipboard()->text().startsWith(QLatin1String("cv1peer")) ||
                                       QApplication::clipboard()->text().contains(QLatin1String("message 3")); }));
    const QString transcript = QApplication::clipboard()->text();
    // The second block is headed by the own display name because id3 is outgoing.
    EXPECT_TRUE(transcript.contains(QStringLiteral(":\nmessage 1\n\nAnn, ")));
    EXPECT_TRUE(transcript.endsWith(QStringLiteral(":\nmessage 3")));
    EXPECT_FALSE(screen->selecting());

    // Text selected inside a bubble: Escape's step ends it and gives the
    // composer the focus.
    bubble = screen->bubbleFor(QStringLiteral("id1"));
    ASSERT_TRUE(bubble && bubble->textView());
    bubble->textView()->setFocus();
    bubble->textView()->selectAll();
    settle();
    ASSERT_EQ(screen->bubbleSelection().bubbleId(), QStringLiteral("id1"));
    // The call returns true when it ended a selection and false when there was none, which is how
    // the repeated calls below tell that nothing is left to dismiss.
    EXPECT_TRUE(ChatScreenChrome::dismissTextSelection());
    settle();
    EXPECT_FALSE(bubble->textView()->textCursor().hasSelection());
    EXPECT_TRUE(waitUntil([&] { return ChatScreenChrome::of(screen)->composer()->composer()->field()->hasFocus(); }));
    EXPECT_FALSE(ChatScreenChrome::dismissTextSelection());

    // The same in a chat that is not shown (another tab in front of it).
    bubble->textView()->setFocus();
    bubble->textView()->selectAll();
    settle();
    ASSERT_EQ(screen->bubbleSelection().bubbleId(), QStringLiteral("id1"));
    screen->hide();
    EXPECT_TRUE(ChatScreenChrome::dismissTextSelection());
    EXPECT_FALSE(bubble->textView()->textCursor().hasSelection());
    EXPECT_EQ(screen->bubbleSelection().bubbleId(), std::nullopt);
    EXPECT_FALSE(ChatScreenChrome::dismissTextSelection());
    screen->show();
}

// The sheet shows four lines, the two braces and one line for each key with b still first. Copying
// closes the sheet and puts the compact stored text on the clipboard, not the indented one.
TEST_F(MessageActionsTest, TheMetadataSheetShowsItIndentedAndCopiesItAsStored)
{
    open(1);
    const QString stored = QStringLiteral("{\"b\":1,\"a\":2}");
    Started<void> sheet(showMessageMeta(screen, stored));
    QPlainTextEdit *text = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (text = top()->findChild<QPlainTextEdit *>(QStringLiteral("metaText"))); }));
    EXPECT_EQ(text->toPlainText().split(QLatin1Char('\n')).size(), 4);
    EXPECT_TRUE(text->toPlainText().indexOf(QLatin1String("\"b\"")) < text->toPlainText().indexOf(QLatin1String("\"a\"")));
    EXPECT_TRUE(text->isReadOnly());
    button(QStringLiteral("metaCopy"))->click();
    ASSERT_TRUE(sheet.finish());
    EXPECT_EQ(QApplication::clipboard()->text(), stored);
}

// Pictures of the menu, the selection bar, the metadata and dates sheets and
// the flash for a person to look at: light and dark, text scale 1.0 and
// 1.4, English, Arabic and Bengali. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='MessageActionsTest.Pictures'
TEST_F(MessageActionsTest, Pictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    // Without the folder the test is skipped, so an ordinary run writes no pictures.
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    const struct {
        const char *theme;
        double scale;
        const char *locale;
        int width;
    } looks[] = {{"light", 1.0, "en", 480}, {"dark", 1.4, "en", 480}, {"dark", 1.4, "ar", 480},
                 {"light", 1.0, "ar", 800}, {"light", 1.4, "bn", 480}};
    for (const auto &look : looks) {
        // A new page for each look, with the store emptied and the locale scope replaced in the
        // same order as in the selection bar test.
        TearDown();
        SetUp();
        source.stored.clear();
        scope.reset();
        scope = std::make_unique<LocaleScope>(QLocale(QString::fromLatin1(look.locale)));
        platform::ui::Theme::instance().setBrightness(QByteArray(look.theme) == "dark"
                                                          ? platform::ui::Brightness::dark
                                                          : platform::ui::Brightness::light);
        open(12);
        root->setLayoutDirection(QByteArray(look.locale) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        platform::ui::TextScale::setFactor(root, look.scale);
        root->resize(look.width, 700);
        settle(10);
        // Becomes part of each file name, for example "dark-1.4-ar-480". A scale of 1.0 is written
        // as "1", as in "light-1-en-480".
        const QString name = QStringLiteral("%1-%2-%3-%4")
                                 .arg(QString::fromLatin1(look.theme))
                                 .arg(look.scale)
                                 .arg(QString::fromLatin1(look.locale))
                                 .arg(look.width);
        const auto shoot = [&](const QString &what) {
            // Lets the last change be laid out and painted before the window is grabbed.
            settle(10);
            EXPECT_TRUE(root->grab().save(QDir(out).filePath(what + QLatin1Char('-') + name + QStringLiteral(".png"))));
        };
        const auto closeTop = [&] {
            top()->pop();
            settle(10);
        };
        // The meta is set on a copy, so the stored message stays as it is. Since id9 is outgoing,
        // the picture shows the long text menu with the metadata entry.
        ChatMessage withMeta = *screen->messageById(QStringLiteral("id9"));
        withMeta.meta = QStringLiteral("{\"type\":\"order\",\"data\":{\"id\":42,\"items\":[\"tea\",\"bread\"]}}");
        MessageBubble *bubble = screen->bubbleFor(QStringLiteral("id9"));
        ASSERT_TRUE(bubble);
        // No mouse event comes before the menu here, so the middle of the bubble is recorded as
        // the last pointer position.
        facetkit::LastPointerPosition::record(bubble->body()->mapToGlobal(bubble->body()->rect().center()));
        Started<void> menu(showMessageMenu(screen, withMeta));
        ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("menuDelete")) != nullptr; }));
        shoot(QStringLiteral("message-menu"));
        closeTop();
        screen->enterSelection(QStringLiteral("id9"));
        screen->enterSelection(QStringLiteral("id10"));
        shoot(QStringLiteral("selection-bar"));
        screen->exitSelection();
        Started<void> meta(showMessageMeta(screen, *withMeta.meta));
        ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("metaCopy")) != nullptr; }));
        shoot(QStringLiteral("meta-sheet"));
        closeTop();
        Started<void> dates(showDatesSheet(screen));
        ASSERT_TRUE(waitUntil([&] { return button(QStringLiteral("choiceRow")) != nullptr; }));
        shoot(QStringLiteral("dates-sheet"));
        closeTop();
        // Animations are on for this one picture, to catch the flash while it runs. It is grabbed
        // directly after a short pump, since the helper above would let more time pass first, and
        // they go off again before the next look.
        platform::ui::Navigator::setAnimationsEnabled(true);
        testing_support::runSync(ChatScreen::jump(screen, QStringLiteral("id4")));
        testing_support::pumpEvents(120);
        EXPECT_TRUE(root->grab().save(QDir(out).filePath(QStringLiteral("flash-") + name + QStringLiteral(".png"))));
        platform::ui::Navigator::setAnimationsEnabled(false);
    }
}

} // namespace
