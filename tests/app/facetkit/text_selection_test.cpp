/*
 * Exercises selecting text in message bubbles at two levels. The first test drives
 * BubbleTextSelection directly with made-up selections and button states. The fixture tests put a
 * real MessageTextView in a BubbleSelectionArea, inside a Bubble that is a page of a Navigator in
 * an active window; selected text travels from the view through the area's callback into
 * `reported`. The last test feeds BubbleTextSelection by hand, while real mouse events on the view
 * reach it through watchPointerDowns.
 */
#include "app/facetkit/markdown/message_text_span.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "app/facetkit/text_selection.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/navigator.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QContextMenuEvent>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using facetkit::BubbleSelectionArea;
using facetkit::BubbleTextSelection;
using facetkit::MessageTextView;
using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;
using testing_support::waitUntil;

namespace {

TEST(BubbleTextSelection, SnapshotAtTheRightClickServesTheMenu)
{
    const QString a = "a";
    const QString b = "b";

    // A right click keeps what was selected then, whatever happens after.
    BubbleTextSelection selection;
    selection.onSelected(a, "hello");
    // The snapshot is taken at the press, so this must stand between the two reports: "hello" is
    // frozen here and the later "hel" changes just the live selection.
    selection.onPointerDown(Qt::RightButton);
    selection.onSelected(a, "hel");
    EXPECT_EQ(selection.selectedTextFor(a), "hello");
    EXPECT_EQ(selection.selectedTextFor(b), "");

    // A right click on another bubble: nothing selected there.
    BubbleTextSelection other;
    other.onSelected(a, "hello");
    other.onPointerDown(Qt::RightButton);
    EXPECT_EQ(other.selectedTextFor(b), "");

    // A left press (or several buttons) drops the snapshot: the live
    // selection answers again.
    for (const Qt::MouseButtons buttons : {Qt::MouseButtons(Qt::LeftButton), Qt::RightButton | Qt::LeftButton}) {
        // At the right click the snapshot holds a with "hello", then the live selection moves on
        // to b. Were the snapshot still in force after the second press, a would answer "hello"
        // and b nothing.
        BubbleTextSelection live;
        live.onSelected(a, "hello");
        live.onPointerDown(Qt::RightButton);
        live.onSelected(b, "world");
        live.onPointerDown(buttons);
        EXPECT_EQ(live.selectedTextFor(a), "");
        EXPECT_EQ(live.selectedTextFor(b), "world");
    }

    // An empty selection belongs to no bubble.
    BubbleTextSelection cleared;
    cleared.onSelected(a, "");
    EXPECT_FALSE(cleared.bubbleId());
    EXPECT_EQ(cleared.selectedTextFor(a), "");
}

facetkit::MessageSpan render(const QString &text)
{
    const QColor ink(0x20, 0x20, 0x20);
    const auto quote = facetkit::MessageMarkdown::quoteChromeForBubble(platform::ui::Brightness::light, ink);
    return facetkit::MessageMarkdown::toTextSpan(
        text, facetkit::TextStyle{platform::ui::Theme::font(platform::ui::TextRole::bodyMedium), ink}, ink, ink,
        quote.bar, quote.tint, quote.foreground);
}

// A bubble that records the menus it is asked for.
class Bubble : public QWidget {
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        ++menus;
        event->accept();
    }
};

class BubbleSelectionAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setAnimationsEnabled(false);
        auto *layout = new QVBoxLayout(&window);
        navigator = new Navigator;
        layout->addWidget(navigator);
        bubble = new Bubble;
        auto *bubbleLayout = new QVBoxLayout(bubble);
        view = new MessageTextView;
        // Two paragraphs, the second bold, so a selection has both a paragraph break and markup to
        // turn into plain text.
        view->setSpan(render("one\n\n**two**"));
        area = new BubbleSelectionArea([this](const QString &text) { reported.append(text); }, view);
        bubbleLayout->addWidget(area);
        page = new Route(RouteKind::page, bubble);
        navigator->pushRoute(page);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Members are destroyed in reverse order, so the window and the widgets it owns go first,
    // while the guard and `reported`, which the area's callback appends to, still exist. Keep both
    // above the window.
    testing_support::UiStateGuard guard;
    QStringList reported;
    QWidget window;
    Navigator *navigator = nullptr;
    Bubble *bubble = nullptr;
    MessageTextView *view = nullptr;
    BubbleSelectionArea *area = nullptr;
    Route *page = nullptr;
};

TEST_F(BubbleSelectionAreaTest, ReportsPlainLinesAndLeavesTheMenuToTheBubble)
{
    view->selectAll();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), "one\ntwo");

    // Sent to the viewport, where a real click would land. The bubble is an ancestor and sees the
    // event just when the widgets between leave it unaccepted.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view->viewport(), &menu);
    EXPECT_EQ(bubble->menus, 1);
}

TEST_F(BubbleSelectionAreaTest, OffWhileAnotherRouteCoversIt)
{
    EXPECT_TRUE(area->selectionEnabled());
    view->selectAll();
    auto *sheet = new Route(RouteKind::translucent, new QWidget);
    navigator->pushRoute(sheet);
    ASSERT_TRUE(waitUntil([&] { return !page->isCurrent(); }));
    EXPECT_FALSE(area->selectionEnabled());
    EXPECT_EQ(view->textInteractionFlags(), Qt::NoTextInteraction);
    // Covering the page also clears what was selected: an empty text is reported after the one
    // from selectAll().
    EXPECT_EQ(reported.last(), "");

    sheet->pop();
    ASSERT_TRUE(waitUntil([&] { return page->isCurrent(); }));
    EXPECT_TRUE(area->selectionEnabled());
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(BubbleSelectionAreaTest, PressesOverTheListReachTheRecord)
{
    BubbleTextSelection selection;
    selection.watchPointerDowns(bubble);
    selection.onSelected("m1", "two");
    // The press goes to the viewport, a descendant of the watched bubble, so the watch has to
    // cover nested widgets too. It freezes "two" before the selection is emptied below.
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    selection.onSelected("m1", "");
    EXPECT_EQ(selection.selectedTextFor("m1"), "two");
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selection.selectedTextFor("m1"), "");
}

} // namespace
