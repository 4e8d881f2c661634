#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/search_field.h"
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
    EXPECT_TRUE(edit->hasFocus());

    // Set from outside (the owner restores a query): the button follows.
    edit->setText(QStringLiteral("x"));
    EXPECT_TRUE(search->clearButton()->isVisible());
    // The outer spacing: 8 above and below the 40-high field.
    EXPECT_EQ(search->field()->geometry().top(), 8);
    EXPECT_EQ(search->field()->height(), 40);
}

TEST(ContentWidthLimiterTest, CentresAtTheTopWithinTheLimit)
{
    auto *bodyWidget = new QWidget;
    QWidget &body = *bodyWidget;
    ContentWidthLimiter limiter(bodyWidget, st::contentWidth().readingWidth);
    limiter.resize(1200, 700);
    limiter.show();
    EXPECT_EQ(body.geometry(), QRect(280, 0, 640, 700));
    limiter.resize(500, 700);
    EXPECT_EQ(body.geometry(), QRect(0, 0, 500, 700));

    // A child that keeps its height stays at the top.
    body.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    body.setFixedHeight(100);
    limiter.resize(1200, 700);
    EXPECT_EQ(body.geometry(), QRect(280, 0, 640, 100));

    ContentWidthLimiter unbounded(new QWidget);
    unbounded.resize(1200, 700);
    unbounded.show();
    EXPECT_EQ(unbounded.child()->geometry(), QRect(0, 0, 1200, 700));
}
