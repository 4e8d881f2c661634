/*
 * Lays out a real shell in an offscreen or visible window and checks its geometry, focus, taps and
 * painting. Each shell test builds a fixture, resizes the window to choose between the side rail
 * and the bottom bar, lets pending events run and then reads widget geometry. The breakpoint is a
 * window width of 600. One further test covers the drop hint overlay, which needs no shell.
 */
#include "app/facetkit/adaptive_shell.h"
#include "app/facetkit/badge.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/style_bars.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"
#include "test_support.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;

namespace {

// Builds a window filled by a shell with three destinations, the second one selected, and records
// every tap in `taps`. The raw pointers are not deleted here, since the widgets belong to their Qt
// parents.
struct ShellFixture {
    QWidget window;
    QLineEdit *field = new QLineEdit;
    QList<int> taps;
    AdaptiveShell *shell;

    explicit ShellFixture(int badgeCount = 0)
    {
        auto *body = new QWidget;
        auto *layout = new QVBoxLayout(body);
        layout->addWidget(field);
        layout->addStretch();
        AdaptiveShellOptions options;
        options.title = QStringLiteral("Chats");
        options.selectedIndex = 1;
        // Captures the fixture itself, so every index reported by the shell ends up in `taps`, in
        // order.
        options.onSelect = [this](int index) { taps.append(index); };
        options.body = body;
        NavDestination profile{navIcon(QStringLiteral("info")), {}, QStringLiteral("Profile")};
        NavDestination chats{navIcon(QStringLiteral("send")), {}, QStringLiteral("Chats")};
        // The count is captured by value because this builder outlives the constructor's argument.
        NavDestination data{[badgeCount](const QColor &tint) -> QWidget * {
                                auto *icon = new NavIcon(QStringLiteral("delete"), tint);
                                // Over the icon's top end, reaching towards the box's edge.
                                new BadgeWidget(badgeCount, 4, 4, ColorSpec{ColorRole::surface}, ColorSpec{KitColor::accent}, icon);
                                return icon;
                            },
                            {},
                            QStringLiteral("Data")};
        options.destinations = {profile, chats, data};
        shell = new AdaptiveShell(options, st::adaptiveShell(), &window);
        auto *outer = new QVBoxLayout(&window);
        // Without margins the shell fills the window exactly, so the tests can expect rectangles
        // in window coordinates.
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(shell);
    }

    // Geometry is only settled once the posted layout events have run, so tests should resize
    // through this and not on the window directly. The height is always 700.
    void resize(int width)
    {
        window.resize(width, 700);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
};

} // namespace

TEST(AdaptiveShellTest, RailFromSixHundredBottomBarBelow)
{
    ShellFixture f;
    f.resize(600);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Repeated after showing, so that the measurements are taken at exactly 600.
    f.resize(600);
    ASSERT_TRUE(f.shell->isWide());
    const QRect rail = f.shell->navigation()->geometry();
    // The rail takes columns 0 to 63 and the content starts at 65, leaving one column between
    // them. That gives 600 - 65 = 535 for the width, and 56 + 644 = 700 for the height.
    EXPECT_EQ(rail, QRect(0, 0, 64, 700));
    EXPECT_EQ(f.shell->screenBar()->geometry(), QRect(65, 0, 535, 56));
    EXPECT_EQ(f.shell->bodyLimiter()->geometry(), QRect(65, 56, 535, 644));
    EXPECT_EQ(f.shell->navigationItems().size(), 3);
    EXPECT_EQ(f.shell->screenBar()->leading(), nullptr); // no implied back button

    f.resize(599);
    ASSERT_FALSE(f.shell->isWide());
    const QRect bar = f.shell->navigation()->geometry();
    // QRect::bottom is the last row inside the rectangle, so 699 is the lower edge of a window 700
    // high. The body ends on the row just above the bar.
    EXPECT_EQ(bar.bottom(), 699);
    EXPECT_EQ(bar.width(), 599);
    EXPECT_EQ(f.shell->screenBar()->geometry().top(), 0);
    EXPECT_EQ(f.shell->bodyLimiter()->geometry().bottom(), bar.top() - 1);
    // The items share the width.
    const auto items = f.shell->navigationItems();
    // 599 does not divide by 3: the first item gets 199, and the last must still reach the final
    // column, 598.
    EXPECT_EQ(items[0]->width(), 199);
    EXPECT_EQ(items[2]->geometry().right(), 598);

    // A tap on the selected destination still calls back.
    QTest::mouseClick(items[1], Qt::LeftButton);
    QTest::mouseClick(items[2], Qt::LeftButton);
    EXPECT_EQ(f.taps, (QList<int>{1, 2}));

    // Hiding the bar gives its height to the body. The setting also has to survive the change back
    // to the rail, where the body is 800 - 65 = 735 wide.
    f.shell->setHideBar(true);
    EXPECT_FALSE(f.shell->screenBar()->isVisible());
    EXPECT_EQ(f.shell->bodyLimiter()->geometry().top(), 0);
    f.resize(800);
    EXPECT_FALSE(f.shell->screenBar()->isVisible());
    EXPECT_EQ(f.shell->bodyLimiter()->geometry(), QRect(65, 0, 735, 700));
}

TEST(AdaptiveShellTest, TheBodyKeepsItsTextAndFocusAcrossTheBreakpoint)
{
    ShellFixture f;
    f.resize(800);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // A widget only gets keyboard focus in the active window.
    QApplication::setActiveWindow(&f.window);
    f.field->setFocus();
    QTest::keyClicks(f.field, QStringLiteral("half typed"));
    // Remembered to prove that the same widget is moved between the layouts. A rebuilt body would
    // lose its text and focus.
    QWidget *body = f.shell->body();

    // Starting from 800, each of these widths crosses the breakpoint, twice in each direction.
    for (int width : {599, 600, 599, 1000}) {
        f.resize(width);
        EXPECT_EQ(f.shell->isWide(), width >= 600);
        EXPECT_EQ(f.shell->body(), body);
        EXPECT_EQ(f.field->text(), QStringLiteral("half typed")) << width;
        EXPECT_TRUE(f.field->hasFocus()) << width;
        EXPECT_TRUE(f.field->isVisible()) << width;
    }
}

TEST(AdaptiveShellTest, LimitedBodyIsCentredAtTheTop)
{
    ShellFixture f;
    f.shell->setLimitBodyWidth(true);
    f.shell->setHideBar(true);
    f.resize(1200);
    f.window.show();
    const QRect body = f.shell->body()->geometry();
    EXPECT_EQ(body.width(), 640);
    EXPECT_EQ(body.top(), 0);
    // Takes off the rail and the column beside it, leaving 1135. The body's left edge is then
    // (1135 - 640) / 2 = 247, counted from the start of that area and not from the window.
    const int area = 1200 - 65;
    EXPECT_EQ(body.left(), (area - 640) / 2);
}

TEST(AdaptiveShellTest, ABadgeOverTheRailIconIsNotCut)
{
    ShellFixture f(120);
    // Larger text makes the badge larger, which is the harder case for fitting it in. The font
    // becomes 11 * 1.4 = 15.4, rounded to 15 pixels.
    platform::ui::TextScale::setFactor(&f.window, 1.4);
    f.resize(800);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    QWidget *item = f.shell->navigationItems()[2];
    auto *badge = item->findChild<BadgeWidget *>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("99+"));
    EXPECT_EQ(badge->font().pixelSize(), qRound(11 * 1.4));
    const QRect inIcon = badge->geometry();
    // A child widget is clipped to its parent, so any part of the badge outside the icon's box
    // would not be painted.
    EXPECT_TRUE(badge->parentWidget()->rect().contains(inIcon)) << inIcon.x() << "," << inIcon.width();
    EXPECT_EQ(badge->parentWidget()->size(), QSize(52, 48));
    platform::ui::TextScale::setFactor(&f.window, 1.0);
}

TEST(FileDropHintOverlayTest, TheDropTargetBeneathKeepsTheDrag)
{
    QWidget window;
    window.resize(400, 300);
    auto *target = new QWidget(&window);
    target->setGeometry(0, 0, 400, 300);
    target->setAcceptDrops(true);
    auto *hint = new FileDropHintOverlay(QStringLiteral("Drop files to send"), target);
    window.show();
    EXPECT_EQ(hint->geometry(), target->rect());
    // The overlay lies on top of the target, yet the lookup by position has to pass through it. If
    // it found the overlay, the target beneath would lose the drag.
    EXPECT_EQ(window.childAt(200, 150), target);
    // Only the target is resized, so the overlay has to follow its parent by itself.
    target->resize(300, 200);
    EXPECT_EQ(hint->size(), QSize(300, 200));
}

// A label too long for its share of the bottom bar takes a second line
// (the bar grows for it) instead of an ellipsis at the window's edge; a
// destination without anything to show is disabled and takes no taps.
TEST(AdaptiveShellTest, LongBarLabelsWrapAndDisabledDestinationsTakeNoTaps)
{
    ShellFixture f;
    f.resize(360);
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    // Measured with short labels and normal text size, as the base for the growth checked below.
    const int oneLine = f.shell->navigation()->height();
    QList<NavDestination> destinations;
    for (const QString &label : {QStringLiteral("الملف الشخصي الملف"), QStringLiteral("Chats"),
                                 QStringLiteral("Help")}) {
        // The last field is false for "Help" only, which makes it the disabled destination.
        destinations.append({navIcon(QStringLiteral("info")), {}, label, label != QStringLiteral("Help")});
    }
    // Right to left puts the first item, the one with the long label, at the window's right edge.
    f.window.setLayoutDirection(Qt::RightToLeft);
    platform::ui::TextScale::setFactor(&f.window, 1.4);
    f.shell->setDestinations(destinations);
    f.resize(360);
    const int twoLines = f.shell->navigation()->height();
    EXPECT_GT(twoLines, oneLine + 10);
    const auto items = f.shell->navigationItems();
    ASSERT_EQ(items.size(), 3);
    // The label's ink keeps clear of the item's edges (the window's edge for
    // the first item, at the right in right to left).
    const QImage first = items[0]->grab().toImage();
    // Sampled near the top in the middle, above the icon and the label, as the reference for
    // untouched pixels.
    const QColor background = first.pixelColor(first.width() / 2, 2);
    // Scans the lower half, where the label is, over the three outermost columns on each side. Any
    // pixel that differs from the background there means the text has run to the edge.
    for (int y = first.height() / 2; y < first.height(); ++y) {
        for (int x : {0, 1, 2, first.width() - 3, first.width() - 2, first.width() - 1})
            EXPECT_EQ(first.pixelColor(x, y), background) << x << "," << y;
    }
    EXPECT_FALSE(items[2]->isEnabled());
    // The disabled item is clicked first, so a tap it let through would stand before the 1 in the
    // list.
    QTest::mouseClick(items[2], Qt::LeftButton);
    QTest::mouseClick(items[1], Qt::LeftButton);
    EXPECT_EQ(f.taps, (QList<int>{1}));
    platform::ui::TextScale::setFactor(&f.window, 1.0);
}
