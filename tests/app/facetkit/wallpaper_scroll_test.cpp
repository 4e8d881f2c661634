#include "app/facetkit/edge_faded_scroll.h"
#include "ui_state_guard.h"
#include "app/facetkit/matrix_wallpaper.h"
#include "app/facetkit/style_rows.h"
#include "platform/ui/theme.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using platform::ui::Brightness;
using platform::ui::Theme;
using testing_support::waitUntil;

namespace {
QImage rain(QSize size, bool dark)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintMatrixRain(painter, QSizeF(size), dark);
    return image;
}
} // namespace

TEST(MatrixWallpaperTest, ThePictureIsFixedBySizeAndBrightness)
{
    const QImage first = rain({280, 160}, false);
    EXPECT_EQ(first, rain({280, 160}, false));
    EXPECT_NE(first, rain({280, 160}, true));
    // A wider area keeps the columns it had and adds more.
    const QImage wider = rain({560, 160}, false);
    EXPECT_EQ(wider.copy(0, 0, 280, 160), first);
    // Nothing but the background when there is no row.
    const QImage empty = rain({200, 0}, false);
    EXPECT_TRUE(empty.isNull() || empty.size().isEmpty());
    QImage flat(QSize(28, 16), QImage::Format_ARGB32_Premultiplied);
    flat.fill(Qt::transparent);
    {
        QPainter painter(&flat);
        paintMatrixRain(painter, QSizeF(28, 0), false);
    }
    EXPECT_EQ(flat.pixelColor(5, 5).alpha(), 0);
}

TEST(MatrixWallpaperTest, TheWidgetDrawsTheSamePictureAndRedrawsOnlyForBrightness)
{
    const testing_support::UiStateGuard restore;
    Theme::instance().setBrightness(Brightness::light);
    MatrixWallpaper a;
    MatrixWallpaper b;
    a.resize(300, 200);
    b.resize(300, 200);
    const QImage imageA = a.grab().toImage();
    EXPECT_EQ(imageA, b.grab().toImage());
    EXPECT_EQ(a.renderCount(), 1);
    a.grab();
    EXPECT_EQ(a.renderCount(), 1); // the picture is kept
    Theme::instance().setBrightness(Brightness::dark);
    const QImage dark = a.grab().toImage();
    EXPECT_NE(dark, imageA);
    EXPECT_EQ(dark.pixelColor(0, 199), QColor::fromRgba(0xFF0A120Bu));
    Theme::instance().setBrightness(Brightness::light);
}

TEST(EdgeFadedScrollTest, EdgesFadeOnlyWhereContentLiesBeyond)
{
    auto *content = new QWidget;
    content->setMinimumHeight(1000);
    EdgeFadedVerticalScroll scroll(content);
    scroll.resize(200, 300);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    ASSERT_TRUE(waitUntil([&] { return scroll.fadesBottom(); }));
    EXPECT_FALSE(scroll.fadesTop());
    EXPECT_TRUE(scroll.isMasked());

    scroll.verticalScrollBar()->setValue(350);
    ASSERT_TRUE(waitUntil([&] { return scroll.fadesTop(); }));
    EXPECT_TRUE(scroll.fadesBottom());

    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return !scroll.fadesBottom(); }));
    EXPECT_TRUE(scroll.fadesTop());

    // The top edge of the picture is faded out, the middle is not.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::red);
    content->setPalette(palette);
    const QImage image = scroll.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 150), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(100, 1), QColor(Qt::red));

    // On a screen of two device pixels per pixel, both edges still fade over
    // their own 24 and the middle is untouched.
    scroll.verticalScrollBar()->setValue(350);
    ASSERT_TRUE(waitUntil([&] { return scroll.fadesTop() && scroll.fadesBottom(); }));
    QImage sharp(QSize(200, 300) * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::transparent);
    scroll.render(&sharp);
    EXPECT_EQ(sharp.pixelColor(200, 300), QColor(Qt::red));
    EXPECT_EQ(sharp.pixelColor(200, 2 * 30), QColor(Qt::red));   // below the top fade
    EXPECT_EQ(sharp.pixelColor(200, 2 * 270), QColor(Qt::red));  // above the bottom fade
    EXPECT_LT(sharp.pixelColor(200, 2).alpha(), 40);
    EXPECT_LT(sharp.pixelColor(200, 2 * 300 - 3).alpha(), 40);

    // Content that fits: no mask at all.
    content->setMinimumHeight(100);
    content->setMaximumHeight(100);
    ASSERT_TRUE(waitUntil([&] { return !scroll.fadesTop() && !scroll.fadesBottom(); }));
    EXPECT_FALSE(scroll.isMasked());
}

TEST(MatrixWallpaperTest, TheRainIsTheSameInEveryRun)
{
    // A digest of the cells written down once: a change of generator or
    // rule shows here, independent of how fonts are rasterised.
    const std::vector<MatrixRainCell> cells = matrixRainCells({420, 260});
    ASSERT_EQ(cells.size(), std::size_t(30 * 17));
    QByteArray bytes;
    int heads = 0;
    for (const MatrixRainCell &cell : cells) {
        bytes.append(char(cell.one ? '1' : '0')).append(char('a' + cell.level));
        heads += cell.level == 10;
        EXPECT_GE(cell.level, 1);
    }
    EXPECT_EQ(heads, 30); // one head per column
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16), QByteArray("58cca4b766cf0890"));
}

// The scroll bar is a thin handle in the kit's colours: no arrow buttons,
// and its colour follows the theme.
TEST(EdgeFadedScrollTest, TheScrollBarIsAThinHandle)
{
    const testing_support::UiStateGuard restore;
    auto *content = new QWidget;
    content->setMinimumHeight(2000);
    facetkit::EdgeFadedVerticalScroll scroll(content);
    scroll.resize(200, 300);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    const facetkit::EdgeFadedScrollStyle &style = facetkit::st::edgeFadedScroll();
    QScrollBar *bar = scroll.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), style.handleWidth + 2 * style.handleMargin);

    auto handleColour = [&] {
        // The middle of the handle, which stands at the top.
        return bar->grab().toImage().pixelColor(bar->width() / 2, style.handleMargin + 8);
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
               && std::abs(a.blue() - b.blue()) < 12;
    };
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
    const QColor light = handleColour();
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::dark);
    const QColor dark = handleColour();
    EXPECT_FALSE(near(light, dark));
}
