/*
 * Checks the layout and behaviour of a search field, alone and as the title of a bar, and of a
 * container that limits its child's width. Widgets are shown at fixed sizes and their geometry is
 * compared with exact pixel values, so a change in style metrics shows up here. The search tests
 * also follow the clear button as the text changes by typing, clearing and direct assignment.
 */
#include "app/facetkit/bars.h"
#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/search_field.h"
#include "app/facetkit/style_bars.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace facetkit;

TEST(AppBarSearchFieldTest, ClearButtonOnlyWhileThereIsText)
{
    QWidget window;
    window.resize(400, 80);
    auto *search = new AppBarSearchField(QStringLiteral("Search"), true, st::appBarSearchField(), &window);
    search->setGeometry(0, 0, 400, 56);
    window.show();
    // Button visibility and focus are only meaningful once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QLineEdit *edit = search->lineEdit();
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Search"));
    EXPECT_TRUE(edit->hasFocus()); // autofocus
    EXPECT_FALSE(search->clearButton()->isVisible());
    EXPECT_EQ(search->field()->decoration().borderRadius, 24);
    EXPECT_EQ(search->field()->decoration().prefixIcon->size(), QSize(40, 40));

    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_TRUE(search->clearButton()->isVisible());
    EXPECT_EQ(search->clearButton()->size(), QSize(40, 40));
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(search->clearButton()->isVisible());
    // Clicking the clear button must leave the caret in the field, so that the user can type the
    // next query at once.
    EXPECT_TRUE(edit->hasFocus());

    // Set from outside (the owner restores a query): the button follows.
    edit->setText(QStringLiteral("x"));
    EXPECT_TRUE(search->clearButton()->isVisible());
    // The outer spacing: 8 above and below the 40-high field.
    EXPECT_EQ(search->field()->geometry().top(), 8);
    // The spacing adds up to the given height: 8 + 40 + 8 = 56.
    EXPECT_EQ(search->field()->height(), 40);
}

// A search field as the bar's title beside a close button: in either
// direction the field lies wholly after the button, in reading order.
TEST(AppBarSearchFieldTest, AsABarTitleItNeverOverlapsTheLeadingButton)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ScreenBarOptions options;
        auto *search = new AppBarSearchField(QStringLiteral("Search"), false);
        auto *close = new BarIconButton(QIcon(), QStringLiteral("Close"));
        options.titleWidget = search;
        options.leading = close;
        options.automaticallyImplyLeading = false;
        ScreenBar bar(QString(), options);
        bar.setLayoutDirection(direction);
        // Fixes the width and keeps the height that the bar chose for itself.
        bar.resize(400, bar.height());
        bar.show();
        QCoreApplication::processEvents();
        const QRect field = search->geometry();
        const QRect button = close->geometry();
        EXPECT_FALSE(field.intersects(button)) << int(direction);
        if (direction == Qt::RightToLeft) {
            EXPECT_GT(button.left(), field.right());
            // From right to left the button belongs at the right edge: its right side must lie at
            // 344 or beyond, within the last 56 pixels of 400.
            EXPECT_GE(button.right(), 400 - 56);
        } else {
            EXPECT_LT(button.right(), field.left());
        }
        // Laid out again (a resize), nothing moves back.
        bar.resize(401, bar.height());
        // Going to 401 and back forces two real layouts, since resizing to the same size would do
        // nothing. A position mirrored once more on each pass would show up as a difference.
        bar.resize(400, bar.height());
        EXPECT_EQ(close->geometry(), button) << int(direction);
        EXPECT_EQ(search->geometry(), field) << int(direction);
    }
}

TEST(ContentWidthLimiterTest, CentresAtTheTopWithinTheLimit)
{
    auto *bodyWidget = new QWidget;
    QWidget &body = *bodyWidget;
    ContentWidthLimiter limiter(bodyWidget, st::contentWidth().readingWidth);
    limiter.resize(1200, 700);
    limiter.show();
    // The limit is 640, so the 560 pixels left over from 1200 are split into 280 on either side.
    // The height is not limited.
    EXPECT_EQ(body.geometry(), QRect(280, 0, 640, 700));
    limiter.resize(500, 700);
    // At 500 the container is narrower than the limit, so the child takes the full width and
    // starts at 0 instead of a negative offset.
    EXPECT_EQ(body.geometry(), QRect(0, 0, 500, 700));

    // A child that keeps its height stays at the top.
    body.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    body.setFixedHeight(100);
    limiter.resize(1200, 700);
    // The width is still limited and centred. The 600 spare pixels of height stay below the child,
    // not split around it.
    EXPECT_EQ(body.geometry(), QRect(280, 0, 640, 100));

    // Without a limit argument the child fills the whole width, even at 1200.
    ContentWidthLimiter unbounded(new QWidget);
    unbounded.resize(1200, 700);
    unbounded.show();
    EXPECT_EQ(unbounded.child()->geometry(), QRect(0, 0, 1200, 700));
}
