/*
 * Checks the theme's colours and fonts, then how text sizes follow scale factors set on widgets.
 * The factors multiply along the chain of parents, so a label's size is its base size times the
 * factor of every widget above it that has one. Fonts are read right after each change without
 * processing events, so the change has to reach the labels at once. The theme and the scale
 * notifier are shared instances, which is why signals are counted only from the point where a spy
 * is attached.
 */
#include "platform/ui/text_scale.h"
#include "ui_state_guard.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform::ui;

TEST(ThemeTest, SwitchingBrightnessChangesRolesAndAnnouncesOnce)
{
    const testing_support::UiStateGuard restore;
    Theme &theme = Theme::instance();
    theme.setBrightness(Brightness::light);
    // Attached after the switch to light, which is therefore not counted. Of the two switches to
    // dark below, the second changes nothing and must stay silent.
    QSignalSpy spy(&theme, &Theme::changed);
    // Numbers generated from the seed by tools/theme_colors.
    EXPECT_EQ(theme.color(ColorRole::surface).rgba(), 0xFFF6FAFDu);
    EXPECT_EQ(theme.color(ColorRole::primary).rgba(), 0xFF116682u);
    theme.setBrightness(Brightness::dark);
    theme.setBrightness(Brightness::dark);
    EXPECT_EQ(spy.size(), 1);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.color(ColorRole::surface).rgba(), 0xFF0F1417u);
    EXPECT_EQ(theme.color(ColorRole::onSurface).rgba(), 0xFFDFE3E7u);
    theme.setBrightness(Brightness::light);
}

TEST(ThemeTest, TextRolesUseRobotoWithTheEmojiAndScriptFallbacks)
{
    const QFont font = Theme::font(TextRole::titleLarge);
    EXPECT_EQ(font.families(), (QStringList{"Roboto", "Noto Color Emoji", "Noto Sans Arabic", "Noto Sans Bengali"}));
    EXPECT_EQ(font.pixelSize(), 22);
    // The base size of 16 times 1.25 gives 20 pixels, and weight 600 is Qt's DemiBold.
    EXPECT_EQ(Theme::font(TextRole::bodyLarge, 1.25, 600).pixelSize(), 20);
    EXPECT_EQ(Theme::font(TextRole::bodyLarge, 1.25, 600).weight(), QFont::DemiBold);
}

TEST(TextScaleTest, AreaFactorsMultiplyAndFontsFollowChanges)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *outside = new QLabel(QStringLiteral("outside"));
    auto *area = new QWidget;
    auto *areaLayout = new QVBoxLayout(area);
    auto *inside = new QLabel(QStringLiteral("inside"));
    areaLayout->addWidget(inside);
    layout->addWidget(outside);
    layout->addWidget(area);
    TextScale::setTextRole(outside, TextRole::bodyLarge);
    TextScale::setTextRole(inside, TextRole::bodyLarge);
    EXPECT_EQ(outside->font().pixelSize(), 16);

    QSignalSpy spy(&TextScale::instance(), &TextScale::changed);
    TextScale::setFactor(&window, 1.25);
    EXPECT_EQ(outside->font().pixelSize(), 20);
    EXPECT_EQ(inside->font().pixelSize(), 20);
    // The label inside now has 1.25 * 1.2 = 1.5 above it, so 16 becomes 24. The one outside sees
    // only the window's factor and stays at 20.
    TextScale::setFactor(area, 1.2);
    EXPECT_DOUBLE_EQ(TextScale::resolve(inside), 1.5);
    EXPECT_EQ(inside->font().pixelSize(), 24);
    EXPECT_EQ(outside->font().pixelSize(), 20);
    // One signal for each setFactor() call, however many labels it resized.
    EXPECT_EQ(spy.size(), 2);

    // A role widget made elsewhere takes the scale of where it lands.
    auto *late = new QLabel(QStringLiteral("late"));
    // Without a parent there is no factor to apply, so the label starts at 16. Adding it to the
    // layout makes it a child of the area, and the move alone must bring it to 24.
    TextScale::setTextRole(late, TextRole::bodyLarge);
    EXPECT_EQ(late->font().pixelSize(), 16);
    areaLayout->addWidget(late);
    EXPECT_EQ(late->font().pixelSize(), 24);

    TextScale::setFactor(area, 1.0);
    TextScale::setFactor(&window, 1.0);
    EXPECT_EQ(inside->font().pixelSize(), 16);
}

TEST(TextScaleTest, TextWithoutARoleFollowsEveryFactorAboveIt)
{
    // Plain labels take the body size at the scale of where they are: an area
    // that brings the interface scale back to 1 must not leave them at the
    // window's size, and a scope's text follows a later change above it.
    const int body = qRound(Theme::textRole(TextRole::bodyMedium).size);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *area = new QWidget;
    auto *areaLayout = new QVBoxLayout(area);
    auto *inside = new QLabel(QStringLiteral("inside"));
    areaLayout->addWidget(inside);
    layout->addWidget(area);

    TextScale::setFactor(&window, 1.2);
    TextScale::setFactor(area, 1.0 / 1.2);
    // The two factors cancel out to 1. QFontInfo reports pixels even for a font set in points,
    // where QFont::pixelSize() would return -1.
    EXPECT_EQ(QFontInfo(inside->font()).pixelSize(), body);

    TextScale::setFactor(area, 1.5);
    EXPECT_EQ(inside->font().pixelSize(), qRound(body * 1.2 * 1.5));
    // The change is made on the window while the area keeps its own 1.5, so the label must drop
    // from 1.8 times the body size to 1.5 times.
    TextScale::setFactor(&window, 1.0);
    EXPECT_EQ(inside->font().pixelSize(), qRound(body * 1.5));
    TextScale::setFactor(area, 1.0);
    EXPECT_EQ(inside->font().pixelSize(), window.font().pixelSize());
}
