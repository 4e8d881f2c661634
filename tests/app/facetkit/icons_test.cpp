/*
 * Renders icons and the app logo to images and checks their pixels for size, colour and mirroring.
 * Images are brought to one pixel format first, and a helper compares coverage alone where two
 * drawings need not match exactly.
 */
#include "app/facetkit/icons.h"
#include "app/ui/shared/app_logo.h"
#include "platform/core/errors.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace facetkit;
using platform::ui::ColorRole;
using platform::ui::Theme;

namespace {

QImage imageOf(const QString &name, ColorRole role, Qt::LayoutDirection direction)
{
    return iconPixmap(name, 24, role, direction).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference in coverage between two images of one size.
int maxAlphaDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            most = std::max(most, std::abs(a.pixelColor(x, y).alpha() - b.pixelColor(x, y).alpha()));
    }
    return most;
}

} // namespace

TEST(Icons, ANamedIconIsDrawnInItsRolesColour)
{
    for (ColorRole role : {ColorRole::primary, ColorRole::error, ColorRole::onSurface}) {
        const QImage image = imageOf(QStringLiteral("check"), role, Qt::LeftToRight);
        ASSERT_EQ(image.size(), QSize(24, 24));
        const QColor expected = Theme::instance().color(role);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully covered pixels are compared, since the colour of partly transparent
                // edge pixels can be off by rounding. The count of opaque pixels keeps a blank
                // image from passing.
                if (pixel.alpha() == 255) {
                    ++opaque;
                    EXPECT_EQ(pixel.rgb(), expected.rgb()) << x << "," << y;
                }
            }
        }
        EXPECT_GT(opaque, 10) << "the shape is drawn";
    }
    EXPECT_THROW(iconPixmap(QStringLiteral("no_such_icon"), 24, ColorRole::primary), platform::ArgumentError);
}

TEST(Icons, OnlyIconsThatPointADirectionMirrorInRightToLeft)
{
    const QImage back = imageOf(QStringLiteral("arrow_back"), ColorRole::onSurface, Qt::LeftToRight);
    const QImage backRtl = imageOf(QStringLiteral("arrow_back"), ColorRole::onSurface, Qt::RightToLeft);
    // Checked first, because a symmetric shape would pass the next check even if nothing were
    // mirrored. That one allows a difference of 16 out of 255, as edges drawn mirrored need not
    // equal flipped edges exactly.
    EXPECT_GT(maxAlphaDifference(back, backRtl), 128) << "an arrow is not symmetric";
    EXPECT_LE(maxAlphaDifference(back.mirrored(true, false), backRtl), 16);

    const QImage info = imageOf(QStringLiteral("info"), ColorRole::onSurface, Qt::LeftToRight);
    // An icon that is not mirrored must come out identical in both directions, so no tolerance is
    // given.
    EXPECT_EQ(imageOf(QStringLiteral("info"), ColorRole::onSurface, Qt::RightToLeft), info);
    EXPECT_TRUE(iconIsMirrored(QStringLiteral("arrow_back")));
    EXPECT_FALSE(iconIsMirrored(QStringLiteral("info")));
}

TEST(AppLogo, IsDrawnAtTheAskedSizeInTheAccentColour)
{
    const QImage logo = corvane::appLogoPixmap(56).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(logo.size(), QSize(56, 56));
    // Column 28 is the middle of the 56 wide image and row 10 lies inside the mark, while the
    // corner has to stay transparent.
    EXPECT_EQ(logo.pixelColor(28, 10).rgb(), QColor(0x32, 0x6A, 0xFB).rgb()) << "the mark's top";
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);
    EXPECT_FALSE(corvane::appLogoIcon().isNull());
}
