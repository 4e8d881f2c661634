/*
 * Exercises control of a top-level window and a layer of widgets floating above its content. Both
 * tests wait until the window is exposed, because bounds, closing and clicks are checked on a
 * window that is really shown. Clicks are sent to the native window and not to a widget, so Qt's
 * own hit testing decides who gets them.
 */
#include "platform/ui/overlay_layer.h"
#include "platform/ui/window_control.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform::ui;

TEST(WindowControlTest, CloseCanBeInterceptedAndBoundsSet)
{
    QWidget window;
    WindowControl control(&window);
    QSignalSpy resized(&control, &WindowControl::resized);
    QSignalSpy closeRequests(&control, &WindowControl::closeRequested);
    control.setBounds(QRect(40, 50, 640, 480));
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(control.bounds().size(), QSize(640, 480));
    EXPECT_GE(resized.size(), 1);

    control.setPreventClose(true);
    // A prevented close is refused, but still announced through closeRequested so that the program
    // can react.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(control.isVisible());
    EXPECT_EQ(closeRequests.size(), 1);

    // Prevention is still switched on here; destroy() has to take the window away regardless.
    control.destroy();
    EXPECT_FALSE(control.isVisible());
    EXPECT_FALSE(WindowControl::primaryDisplayVisibleArea().isEmpty());
}

TEST(OverlayLayerTest, EntriesStayOnTopAndOnlyInteractiveOnesTakeClicks)
{
    QWidget window;
    window.resize(400, 300);
    auto *below = new QPushButton(QStringLiteral("below"), &window);
    below->setGeometry(0, 0, 400, 300);
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Asking through a child or through the window itself must give the same layer.
    OverlayLayer *layer = OverlayLayer::of(below);
    EXPECT_EQ(layer, OverlayLayer::of(&window));
    auto *toast = new QLabel(QStringLiteral("toast"));
    // The function computes the entry's place from the size of the area. It is needed again after
    // a resize, when the toast has to grow from 400 to 600.
    layer->insert(toast, [](const QSize &area, QWidget *) { return QRect(0, 0, area.width(), 100); });
    auto *hint = new QLabel(QStringLiteral("hint"));
    layer->insert(hint, [](const QSize &area, QWidget *) { return QRect(0, 200, area.width(), 100); }, true);

    // A widget added later still lies beneath the layer.
    auto *later = new QWidget(&window);
    later->setGeometry(0, 0, 10, 10);
    later->show();
    // Qt draws later children on top, so the hint must become the last child again. That may take
    // a few events; the result of the wait is not used because the next check decides.
    testing_support::waitUntil([&] { return window.children().last() == hint; }, 500);
    EXPECT_EQ(window.childAt(50, 250), hint);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 50));
    EXPECT_EQ(clicks, 1); // through the toast
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
    EXPECT_EQ(clicks, 1); // the hint took it

    window.resize(600, 300);
    EXPECT_EQ(toast->width(), 600);
    layer->remove(toast);
    EXPECT_EQ(layer->entries(), QList<QWidget *>{hint});
}
