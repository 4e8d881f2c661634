/*
 * Builds a start-up lock screen in a real window for each row of a table of looks and measures
 * where its parts land. Brightness, locale and text scale are set before the screen is pushed, so
 * it is built with them. Events are then run until the layout has settled, and the title, number
 * pad, side key and logo are checked against the window. Each row owns its window, so nothing laid
 * out for one look reaches the next.
 */
#include "app/ui/lock/lock_screen.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/facetkit/text_scale.h"
#include "lock_test_support.h"

#include <QDir>
#include <QLabel>

using corvane::AppFlags;
using corvane::LockScreen;

namespace {

class LockScreenLook : public lock_test::LockTest {};

// The lock screen in both brightnesses, at the smallest and largest text
// scale and right to left: the pad, the title and the fingerprint key stay
// inside the window, and the logo keeps its full size. With CORVANE_SHOT_DIR set the frames are saved there
// for a look.
TEST_F(LockScreenLook, FitsTheWindowInEveryLook)
{
    AppFlags::setBiometricsEnabled(true);
    const QString shots = qEnvironmentVariable("CORVANE_SHOT_DIR");
    const struct {
        const char *name;
        platform::ui::Brightness brightness;
        double scale;
        const char *language;
        QSize window;
    } looks[] = {
        {"light_1.0_en_wide", platform::ui::Brightness::light, 1.0, "en", {1000, 760}},
        {"dark_1.0_en_wide", platform::ui::Brightness::dark, 1.0, "en", {1000, 760}},
        {"light_1.4_en_narrow", platform::ui::Brightness::light, 1.4, "en", {420, 760}},
        {"dark_1.4_en_wide", platform::ui::Brightness::dark, 1.4, "en", {1000, 760}},
        {"light_1.0_ar_narrow", platform::ui::Brightness::light, 1.0, "ar", {420, 760}},
        {"dark_1.4_ar_wide", platform::ui::Brightness::dark, 1.4, "ar", {1000, 760}},
    };
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        locale->setLocale(QLocale(QString::fromLatin1(look.language)));
        platform::ui::Theme::instance().setBrightness(look.brightness);
        // Hides the fixture's fake `window`. The navigator is its child, so both go at the end of
        // the row.
        QWidget window;
        window.resize(look.window);
        auto *navigator = new platform::ui::Navigator(&window);
        navigator->resize(look.window);
        facetkit::applyInterfaceTextScale(&window, look.scale);
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, new LockScreen(false)));
        window.show();
        settle();
        auto *screen = window.findChild<LockScreen *>();
        ASSERT_TRUE(screen);
        // QString compares the characters here, not the pointers.
        EXPECT_EQ(screen->layoutDirection(), look.language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        const QRect area = window.rect();
        for (QWidget *part : {static_cast<QWidget *>(screen->scaffold()->titleLabel()),
                              static_cast<QWidget *>(screen->scaffold()->panel()->numPad()),
                              static_cast<QWidget *>(screen->scaffold()->panel()->numPad()->sideKey())}) {
            ASSERT_TRUE(part);
            const QRect placed(part->mapTo(&window, QPoint(0, 0)), part->size());
            // Touching an edge still counts as inside: in the 420 wide window a part of width 420
            // passes at x 0 and fails at x 1.
            EXPECT_TRUE(area.contains(placed)) << part->metaObject()->className();
            EXPECT_TRUE(part->isVisible()) << part->metaObject()->className();
        }
        QLabel *logo = nullptr;
        for (QLabel *label : screen->findChildren<QLabel *>()) {
            // The name alone is not enough: a label that shows text has a null pixmap and is
            // passed over.
            if (label->accessibleName() == QStringLiteral("Corvane") && !label->pixmap().isNull())
                logo = label;
        }
        ASSERT_TRUE(logo);
        EXPECT_TRUE(logo->isVisible());
        EXPECT_EQ(logo->size(), QSize(180, 180));
        // Measured in device independent pixels, so the check also holds on a screen with a higher
        // pixel ratio.
        EXPECT_EQ(logo->pixmap().deviceIndependentSize(), QSizeF(180, 180));
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            window.grab().save(QDir(shots).filePath(QStringLiteral("lock_%1.png").arg(QString::fromLatin1(look.name))));
        }
    }
}

} // namespace
