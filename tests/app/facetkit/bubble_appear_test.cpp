/*
 * Checks the entrance animation of a chat bubble, first as a pure function from progress to
 * opacity, rise and scale, then as a widget that plays it. The widget starts when it is shown,
 * hides the real bubble while a picture of it moves, and puts the bubble in place at the end.
 */
#include "app/facetkit/bubble_appear.h"
#include "app/facetkit/style_messages.h"
#include "test_support.h"

#include <QEasingCurve>
#include <QLabel>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace facetkit;
using testing_support::waitUntil;

namespace {

TEST(BubbleAppear, FrameAlongTheRun)
{
    // 0.343 and 0.064 are 0.7³ and 0.4³, what ease-out-cubic leaves at 0.3 and 0.6: at 0.3 the
    // bubble is still 5.488 below its place. Opacity is full from 0.6 on.
    struct Case {
        qreal t;
        qreal opacity;
        qreal offsetY;
        qreal scale;
    };
    // Scale 0.4 + 0.6 × ease-out-back, rise 16 × (1 − ease-out-cubic),
    // opacity t / 0.6.
    const Case cases[] = {
        {0, 0, 16, 0.4},
        {0.3, 0.5, 16 * 0.343, 0.4 + 0.6 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(0.3)},
        {0.6, 1, 16 * 0.064, 0.4 + 0.6 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(0.6)},
        {1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        const BubbleAppearFrame frame = bubbleAppearFrame(c.t);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(frame.offsetY, c.offsetY, 1e-9) << c.t;
        EXPECT_NEAR(frame.scale, c.scale, 1e-9) << c.t;
    }
    // The overshoot: larger than full size on the way.
    EXPECT_GT(bubbleAppearFrame(0.7).scale, 1);
}

TEST(BubbleAppear, TheChildIsInPlaceAndOpaqueAfterTheRun)
{
    QWidget window;
    window.resize(300, 200);
    auto *bubble = new QLabel(QStringLiteral("hello"));
    auto *appear = new BubbleAppearAnimation(bubble, Qt::AlignBottom | Qt::AlignRight, st::bubbleAppear(), &window);
    appear->setGeometry(10, 10, 200, 60);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return appear->isVisible(); }));
    EXPECT_TRUE(appear->isRunning());
    EXPECT_FALSE(bubble->isVisible()) << "its picture stands in while it runs";
    EXPECT_EQ(appear->controller()->duration(), 380);

    // The run lasts 380 ms; the 3000 ms limit leaves room for a slow machine.
    ASSERT_TRUE(waitUntil([&] { return !appear->isRunning(); }, 3000));
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->geometry(), QRect(0, 0, 200, 60));
    const BubbleAppearFrame done = appear->currentFrame();
    EXPECT_EQ(done.opacity, 1);
    EXPECT_EQ(done.offsetY, 0);
    EXPECT_NEAR(done.scale, 1, 1e-9);

    // It runs once: showing it again does not start it over.
    appear->hide();
    appear->show();
    EXPECT_FALSE(appear->isRunning());
}

} // namespace
