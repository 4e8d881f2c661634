/*
 * Tests the message bubble in two layers. The plain functions that decide time, colours, width and
 * status are checked mostly with tables of cases and need no widget. The widget tests build a
 * bubble from a MessageBubbleFields value, then send mouse events or read its child widgets; a
 * later change goes in through setFields on the same bubble, which has to update what it shows.
 * The last test puts a bubble in a window to see a tapped link lead to a question.
 */
#include "app/ui/chat/bubbles/message_bubble.h"

#include "app/facetkit/markdown/message_text_view.h"
#include "app/l10n/locale_scope.h"
#include "app/ui/chat/time_zone_scope.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/shared_test_support.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;
using platform::ui::Brightness;

namespace {

// The defaults give an outgoing message that has not been handed off, so a test only sets the
// fields it is about.
ChatMessage textMessage(const QString &text, bool outgoing = true)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.text = text;
    m.outgoing = outgoing;
    m.at = QDateTime(QDate(2026, 3, 10), QTime(9, 5), QTimeZone::utc()).toLocalTime();
    m.armored = QStringLiteral("ARMOR");
    m.handedOff = false;
    return m;
}

// With handedOff set, an outgoing text would get a status, so the tests that expect none here show
// that being a file decides.
ChatMessage fileMessage(const QString &name)
{
    ChatMessage m = textMessage(QString());
    m.armored.clear();
    m.handedOff = true;
    m.fileName = name;
    m.cvfName = QStringLiteral("x.cvf");
    return m;
}

// Widgets read their texts from the interface language.
class BubbleWidget : public ::testing::Test {
protected:
    LocaleScope scope{QLocale(QStringLiteral("en"))};
    testing_support::UiStateGuard guard;
};

} // namespace

TEST(BubbleLook, FormatBubbleTimeIsLocalZeroPadded24Hours)
{
    const testing_support::TimeZoneScope zone("America/New_York"); // UTC-5 in March before the change
    // All the dates are on 1 March, so the offset is five hours: 14:05 becomes 09:05, and 04:59
    // falls on the evening before as 23:59. One minute later is midnight, which has to read 00:00
    // and not 24:00.
    const struct {
        QDateTime utc;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(14, 5), QTimeZone::utc()), "09:05"},
        {QDateTime(QDate(2026, 3, 1), QTime(4, 59), QTimeZone::utc()), "23:59"},
        {QDateTime(QDate(2026, 3, 1), QTime(5, 0), QTimeZone::utc()), "00:00"},
        {QDateTime(QDate(2026, 3, 1), QTime(17, 30), QTimeZone::utc()), "12:30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatBubbleTime(c.utc), QString::fromLatin1(c.text)) << c.text;
}

TEST(BubbleLook, SentTimeWinsOverTheStoredTime)
{
    ChatMessage m = textMessage(QStringLiteral("hi"));
    const QDateTime sent = m.at.addSecs(-3600);
    EXPECT_EQ(bubbleTime(m), m.at);
    // QDateTime compares moments, not clock readings, so giving the time in UTC and expecting the
    // local one still matches.
    m.sentAt = sent.toUTC();
    EXPECT_EQ(bubbleTime(m), sent);
}

TEST(BubbleLook, TextColourFollowsTheFillsLuminance)
{
    const QColor black87 = QColor::fromRgba(0xDE000000u);
    // The two greys pin the split from both sides: 186 still takes white text and 190 already
    // takes black, so a threshold moved past either shows up here.
    const struct {
        const char *name;
        QColor fill;
        QColor text;
    } cases[] = {
        {"white", Qt::white, black87},
        {"incoming dark", incomingBubbleColor(Brightness::dark), Qt::white},
        {"outgoing light", outgoingBubbleColor(Brightness::light), black87},
        {"outgoing dark", outgoingBubbleColor(Brightness::dark), Qt::white},
        {"accent", QColor(0x32, 0x6A, 0xFB), Qt::white},
        {"mid grey just below the split", QColor(186, 186, 186), Qt::white},
        {"light grey above it", QColor(190, 190, 190), black87},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bubbleTextColor(c.fill), c.text) << c.name;
    EXPECT_EQ(incomingBubbleColor(Brightness::light), QColor(Qt::white));
    EXPECT_EQ(incomingBubbleColor(Brightness::dark), QColor(0x1F, 0x1F, 0x1F));
    // The accent at 14 % over white, at 22 % over #1F1F1F.
    auto near = [](const QColor &a, const QColor &b) {
        // One step of tolerance per channel, as the blend can land between two values: green in
        // the dark case is 31 + 0.22 * 75 = 47.5, given below as 48.
        return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1;
    };
    EXPECT_TRUE(near(outgoingBubbleColor(Brightness::light), QColor(226, 234, 254)));
    EXPECT_TRUE(near(outgoingBubbleColor(Brightness::dark), QColor(35, 48, 79)));
}

TEST(BubbleLook, WidthLimits)
{
    const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
    // Tables get 0.92 of the available width and the other rows 0.75, both capped at 480: 400
    // gives 368 or 300, while 600 would give a table 552 and 1000 would give a text 750. Filling
    // is separate from the limit: a list has the limit of plain text but takes all of it. The last
    // row shows that table syntax in a file name does not count.
    const struct {
        const char *name;
        ChatMessage message;
        int available;
        int limit;
        bool fills;
    } cases[] = {
        {"plain text", textMessage("hello"), 400, 300, false},
        {"plain text capped", textMessage("hello"), 1000, 480, false},
        {"table", textMessage(table), 400, 368, true},
        {"table capped", textMessage(table), 600, 480, true},
        {"list", textMessage("- one\n- two"), 400, 300, true},
        {"jumbo", textMessage(QStringLiteral("😀")), 400, 300, true},
        {"image", fileMessage("a.JPG"), 400, 300, true},
        {"video", fileMessage("a.mp4"), 400, 300, true},
        {"audio", fileMessage("a.mp3"), 400, 300, false},
        {"pdf", fileMessage("a.pdf"), 400, 300, false},
        {"file named like a table", fileMessage(table), 400, 300, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bubbleWidthLimit(c.message, c.available), c.limit) << c.name;
        EXPECT_EQ(bubbleFillsWidth(c.message), c.fills) << c.name;
    }
}

TEST(BubbleLook, StatusOnlyForOutgoingTextsOutsideNotes)
{
    ChatMessage pending = textMessage("x");
    // Each state is built on the one before, so the delivered message is handed off too and the
    // later state has to win.
    ChatMessage handed = pending;
    handed.handedOff = true;
    ChatMessage delivered = handed;
    delivered.delivered = true;
    const struct {
        const char *name;
        ChatMessage message;
        bool notes;
        BubbleStatus status;
    } cases[] = {
        {"pending", pending, false, BubbleStatus::pending},
        {"handed off", handed, false, BubbleStatus::handedOff},
        {"delivered", delivered, false, BubbleStatus::delivered},
        {"notes", pending, true, BubbleStatus::none},
        {"incoming", textMessage("x", false), false, BubbleStatus::none},
        {"file", fileMessage("a.pdf"), false, BubbleStatus::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bubbleStatus(c.message, c.notes), c.status) << c.name;
}

TEST_F(BubbleWidget, JumboEmojiForOneToThree)
{
    // The size falls with the count, 56, 44 and 36 pixels, and a fourth emoji or added words make
    // it a normal message. The 0 in those rows is a filler that the loop does not compare.
    const struct {
        QString text;
        BubbleKind kind;
        int size;
    } cases[] = {
        {QStringLiteral("😀"), BubbleKind::jumboEmoji, 56},
        {QStringLiteral("😀😀"), BubbleKind::jumboEmoji, 44},
        {QStringLiteral("😀😀😀"), BubbleKind::jumboEmoji, 36},
        {QStringLiteral("😀😀😀😀"), BubbleKind::text, 0},
        {QStringLiteral("😀 hi"), BubbleKind::text, 0},
    };
    for (const auto &c : cases) {
        MessageBubble bubble({.message = textMessage(c.text)});
        EXPECT_EQ(bubble.kind(), c.kind) << c.text.toStdString();
        if (c.kind == BubbleKind::jumboEmoji) {
            ASSERT_NE(bubble.jumboLabel(), nullptr);
            EXPECT_EQ(bubble.jumboLabel()->font().pixelSize(), c.size) << c.text.toStdString();
        }
    }
}

TEST_F(BubbleWidget, TimeRowShowsEditedAndTheStatusIcon)
{
    ChatMessage m = textMessage("hi");
    m.editedAt = m.at;
    MessageBubble bubble({.message = m});
    ASSERT_NE(bubble.editedLabel(), nullptr);
    EXPECT_EQ(bubble.editedLabel()->text(), QStringLiteral("Edited"));
    EXPECT_EQ(bubble.editedLabel()->font().pixelSize(), 11);
    ASSERT_NE(bubble.statusIcon(), nullptr);
    EXPECT_EQ(bubble.statusIcon()->accessibleName(), QStringLiteral("Not handed off"));
    m.handedOff = m.delivered = true;
    bubble.setFields({.message = m});
    EXPECT_EQ(bubble.statusIcon()->accessibleName(), QStringLiteral("Delivered online"));
    bubble.setFields({.message = m, .notes = true});
    EXPECT_EQ(bubble.statusIcon(), nullptr);
    EXPECT_EQ(bubble.timeLabel()->text(), formatBubbleTime(m.at));
}

TEST_F(BubbleWidget, ShortTextShrinksAndATableTakesItsLimit)
{
    MessageBubble shortText({.message = textMessage("ok")});
    MessageBubble table({.message = textMessage(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"))});
    for (MessageBubble *bubble : {&shortText, &table}) {
        bubble->resize(500, bubble->heightForWidth(500));
        bubble->show();
    }
    EXPECT_LT(shortText.body()->width(), 150);
    // 500 less the row's margins, times 0.92.
    EXPECT_EQ(table.body()->width(), int((500 - 20) * 0.92));
}

TEST_F(BubbleWidget, OutgoingSitsOnTheTrailingSideAndMirrorsInRightToLeft)
{
    auto place = [](bool outgoing, Qt::LayoutDirection direction) {
        MessageBubble bubble({.message = textMessage("hello", outgoing)});
        bubble.setLayoutDirection(direction);
        bubble.resize(600, bubble.heightForWidth(600));
        bubble.show();
        return bubble.body()->geometry().center().x() > 300 ? "right" : "left";
    };
    EXPECT_STREQ(place(true, Qt::LeftToRight), "right");
    EXPECT_STREQ(place(false, Qt::LeftToRight), "left");
    EXPECT_STREQ(place(true, Qt::RightToLeft), "left");
    EXPECT_STREQ(place(false, Qt::RightToLeft), "right");
}

TEST_F(BubbleWidget, GesturesOutsideAndInsideSelection)
{
    QStringList calls;
    MessageBubbleFields fields{.message = textMessage("hello there")};
    fields.onMenu = [&] { calls << "menu"; };
    fields.onEnterSelection = [&] { calls << "enter"; };
    fields.onToggleSelected = [&] { calls << "toggle"; };
    MessageBubble bubble(fields);
    bubble.resize(600, bubble.heightForWidth(600));
    bubble.show();
    // Mouse events go to the viewport, the widget that covers the text, so the clicks test that
    // the bubble hears of them even when they land on its text view.
    QWidget *target = bubble.textView()->viewport();
    const QPoint inside(2, 2);

    QTest::mouseClick(target, Qt::LeftButton, {}, inside);
    QTest::mouseClick(target, Qt::RightButton, {}, inside);
    // The button is held until the long press fires, and the release that follows must not count
    // as a click: the expected list has one entry for it, enter, with no third menu.
    QTest::mousePress(target, Qt::LeftButton, {}, inside);
    testing_support::waitUntil([&] { return calls.contains("enter"); }, 2000);
    QTest::mouseRelease(target, Qt::LeftButton, {}, inside);
    EXPECT_EQ(calls, (QStringList{"menu", "menu", "enter"}));

    calls.clear();
    fields.selecting = true;
    bubble.setFields(fields);
    ASSERT_NE(bubble.check(), nullptr);
    EXPECT_FALSE(bubble.check()->selected());
    QTest::mouseClick(target, Qt::LeftButton, {}, inside);
    QTest::mouseClick(target, Qt::RightButton, {}, inside);
    // Anywhere on the row counts while selecting.
    QTest::mouseClick(&bubble, Qt::LeftButton, {}, QPoint(bubble.width() / 2, 3));
    EXPECT_EQ(calls, (QStringList{"toggle", "toggle", "toggle"}));
    // The toggle callbacks above only write to the list, and the check mark is driven by this
    // field instead.
    fields.selected = true;
    bubble.setFields(fields);
    EXPECT_TRUE(bubble.check()->selected());
}

TEST_F(BubbleWidget, HandoffBarRunsItsActions)
{
    QStringList calls;
    // An empty onCompanion with a label present keeps the third button in the bar but disabled,
    // and its tooltip has to say something.
    BubbleHandoff handoff{.chipTitle = QStringLiteral("encrypted, send it to the recipient"),
                          .copyLabel = QStringLiteral("Copy"),
                          .onCopy = [&] { calls << "copy"; },
                          .shareLabel = QStringLiteral("Share"),
                          .onShare = [&] { calls << "share"; },
                          .onCompanion = {},
                          .companionLabel = QStringLiteral("Online messaging")};
    for (const QString &text : {QStringLiteral("hello"), QStringLiteral("😀")}) {
        calls.clear();
        MessageBubbleFields fields{.message = textMessage(text), .handoff = handoff};
        // Set so that a click on a button that also reached the bubble would add menu to the list
        // and fail the comparison.
        fields.onMenu = [&] { calls << "menu"; };
        MessageBubble bubble(fields);
        bubble.resize(600, bubble.heightForWidth(600));
        bubble.show();
        ASSERT_NE(bubble.handoffBar(), nullptr);
        const auto buttons = bubble.handoffBar()->findChildren<QAbstractButton *>();
        ASSERT_EQ(buttons.size(), 3);
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QTest::mouseClick(buttons[1], Qt::LeftButton);
        EXPECT_FALSE(buttons[2]->isEnabled()); // the companion waits for its link
        EXPECT_EQ(buttons[2]->toolTip().isEmpty(), false);
        EXPECT_EQ(calls, (QStringList{"copy", "share"})) << text.toStdString();
    }
}

TEST_F(BubbleWidget, PlainFileShowsNameAndKnownSize)
{
    ChatMessage m = fileMessage("report.pdf");
    m.fileSize = 1536;
    MessageBubble bubble({.message = m});
    auto *size = bubble.findChild<QLabel *>(QStringLiteral("fileSize"));
    ASSERT_NE(size, nullptr);
    // 1536 bytes over 1024 is 1.5 KB. U+2068 and U+2069 isolate the text from the direction around
    // it, which the layout below depends on.
    EXPECT_EQ(size->text(), QStringLiteral("\u20681.5 KB\u2069"));
    // In a right-to-left interface the unit still follows the number.
    QTextLayout layout(size->text(), size->font());
    // The text is laid out again by hand with a right-to-left base direction. Without the isolates
    // the bidi rules would put KB to the left of 1.5, and the B would come before the dot.
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    EXPECT_LT(line.cursorToX(size->text().indexOf(u'.')), line.cursorToX(size->text().indexOf(u'B')));
    // With the size unknown the label is left out, instead of showing zero.
    m.fileSize.reset();
    bubble.setFields({.message = m});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old content
    EXPECT_EQ(bubble.findChild<QLabel *>(QStringLiteral("fileSize")), nullptr);
    EXPECT_EQ(bubble.statusIcon(), nullptr);
}

TEST(BubbleLinks, ATappedLinkGoesThroughTheMessageLinkPolicy)
{
    // A label standing for another target must ask first: opening it with
    // the system handler at once would skip the question.
    shared_test::Window w;
    // Created with new because the layout hands it to the widget it lies on, which then owns and
    // deletes it.
    auto *bubble = new MessageBubble({.message = textMessage(QStringLiteral("see [my bank](https://example.net/login)"), false)});
    w.page->layout()->addWidget(bubble);
    shared_test::Window::settle();
    const facetkit::MessageSpan &span = bubble->textView()->span();
    ASSERT_EQ(span.links.size(), 1u);
    ASSERT_TRUE(span.onLinkTap);
    // The callback is run directly instead of clicking on the text, so the test does not depend on
    // where the link is drawn.
    span.onLinkTap(span.links[0]);
    shared_test::Window::settle();
    EXPECT_NE(w.find(QStringLiteral("confirmButton")), nullptr);
}
