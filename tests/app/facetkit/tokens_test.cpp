/*
 * Pins down the look and layout rules of the facetkit widgets: theme colours, padding, badges,
 * chips, text scaling, list cards, screen bars and form fields. Plain functions are compared with
 * worked-out numbers, while widgets are built, shown where focus or painting needs it, and then
 * measured or grabbed as images. Brightness is state shared by the whole process, so tests that
 * depend on it set it themselves before reading a colour. Text scale is applied to a top widget
 * and read back from the fonts of the widgets below it.
 */
#include "app/facetkit/action_chip.h"
#include "ui_state_guard.h"
#include "app/facetkit/badge.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/theme.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using platform::ui::Brightness;

TEST(TokensTest, BreakpointBottomPaddingAndFloatingButton)
{
    // The breakpoint itself belongs to the two-pane side: 600 counts as wide, 599.9 doesn't.
    EXPECT_TRUE(twoPaneLayout(600.0));
    EXPECT_FALSE(twoPaneLayout(599.9));
    // With no inset the padding is still 12, while an inset of 34 is taken as it is and not added
    // to the 12.
    EXPECT_EQ(effectiveBottomPadding(0), 12);
    EXPECT_EQ(effectiveBottomPadding(34), 34);

    // A 56 high bottom bar below the content: 16 above the bar.
    const QPointF withBar = SymmetricEndFloatFabLocation::getOffset({{400, 800}, 744, {56, 56}});
    EXPECT_EQ(withBar, QPointF(400 - 16 - 56, 800 - (56 + 16) - 56));
    const QPointF bare = SymmetricEndFloatFabLocation::getOffset({{400, 800}, 800, {56, 56}});
    EXPECT_EQ(bare, QPointF(328, 800 - 16 - 56));
}

TEST(TokensTest, ColoursFollowTheBrightness)
{
    const testing_support::UiStateGuard restore;
    EXPECT_EQ(ListColors::background(Brightness::dark).rgba(), 0xFF010102u);
    EXPECT_EQ(ListColors::background(Brightness::light).rgba(), 0xFFF1F1F3u);
    EXPECT_EQ(ListColors::separator(Brightness::dark).rgba(), 0xFF3A3A3Du);
    EXPECT_EQ(ListItemTextColors::itemText(Brightness::light).rgba(), 0xFF010102u);

    platform::ui::Theme::instance().setBrightness(Brightness::light);
    // 30 % of the way from 0xFF8B8B8E to 0xFF010102.
    const QColor subtitle = chatListItemSubtitleStyle().color;
    // In red, 139 moves 30 % of the way to 1 and lands near 97.6; in blue, 142 moves towards 2 and
    // lands at 100. The tolerance of 1 allows for rounding to whole channel values.
    EXPECT_NEAR(subtitle.red(), 0x8B + (0x01 - 0x8B) * 0.3, 1);
    EXPECT_NEAR(subtitle.blue(), 0x8E + (0x02 - 0x8E) * 0.3, 1);
    EXPECT_EQ(chatListItemSubtitleStyle().font.weight(), QFont::Light);
    EXPECT_EQ(AppFonts::nameStyle().font.pixelSize(), 26);

    const AppTheme dark = buildAppTheme(Brightness::dark);
    EXPECT_NEAR(dark.selectionColor.alphaF(), 0.40, 0.01);
    EXPECT_NEAR(buildAppTheme(Brightness::light).selectionColor.alphaF(), 0.25, 0.01);
    EXPECT_EQ(dark.palette.color(QPalette::Window).rgba(), 0xFF0F1417u);
    EXPECT_TRUE(appSnackBarTheme().floating);
    EXPECT_EQ(appSnackBarTheme().cornerRadius, 8);
}

TEST(BadgeTest, CountTextsAndVisibility)
{
    struct Case {
        int count;
        const char *text;
    } cases[] = {{-1, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {1000, "99+"}};
    for (const Case &c : cases) {
        EXPECT_EQ(badgeText(c.count), QString::fromLatin1(c.text)) << c.count;
        BadgeCapsule capsule(c.count, Qt::white);
        // Counts below 1 give an empty size hint, so a layout reserves no room for them; from 1 on
        // there is a capsule to show.
        EXPECT_EQ(capsule.sizeHint().isEmpty(), c.count < 1) << c.count;
        EXPECT_FALSE(capsule.isVisible()) << c.count; // made without a parent: no window of its own
    }
    QWidget icon;
    icon.resize(40, 30);
    // Count 3, 4 in from the icon's right edge and 0 down from its top. QRect::right() is the last
    // column inside, so in a 40 wide icon the capsule ends at 40 - 4 - 1 = 35. That edge stays
    // fixed below while the text gets wider or larger, so growth goes to the left.
    auto *badge = new BadgeWidget(3, 4, 0, Qt::white, kitColor(KitColor::accent), &icon);
    // The offsets place the capsule; its ring reaches past them.
    EXPECT_EQ(badge->capsuleGeometry().right(), 40 - 4 - 1);
    EXPECT_EQ(badge->capsuleGeometry().top(), 0);
    EXPECT_EQ(badge->capsuleGeometry().height(), 18);
    badge->setCount(120);
    EXPECT_EQ(badge->capsuleGeometry().right(), 40 - 4 - 1); // wider, same right edge
    EXPECT_GE(badge->width(), 18);

    // The count is text: it grows with the interface's text scale, and the
    // wider capsule keeps its right edge.
    EXPECT_EQ(badge->font().pixelSize(), 11);
    const int width = badge->width();
    applyInterfaceTextScale(&icon, 1.4);
    // 11 * 1.4 is 15.4, which rounds to 15 pixels.
    EXPECT_EQ(badge->font().pixelSize(), qRound(11 * 1.4));
    EXPECT_GT(badge->width(), width);
    EXPECT_EQ(badge->capsuleGeometry().right(), 40 - 4 - 1);
    applyInterfaceTextScale(&icon, 1.0);
    // Going back to 1.0 gives the exact old width: the scaled size is worked out from the base
    // size and not from the last one, so changes don't pile up.
    EXPECT_EQ(badge->width(), width);

    // Down to nothing and back: an empty box, then the capsule again.
    badge->setCount(0);
    EXPECT_TRUE(badge->geometry().isEmpty());
    badge->setCount(2);
    EXPECT_EQ(badge->capsuleGeometry().right(), 40 - 4 - 1);
    EXPECT_GE(badge->height(), 18);
}

TEST(ChipTest, LabelWinsOverIconAndEmptyTooltipShowsNone)
{
    const testing_support::UiStateGuard restore;
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    AppActionChip both{QIcon(pixmap), QStringLiteral("H"), [] {}, QColor(), QStringLiteral("Heading")};
    EXPECT_TRUE(both.showsLabel());
    AppActionChip iconOnly{QIcon(pixmap), QString(), [] {}};
    EXPECT_FALSE(iconOnly.showsLabel());
    EXPECT_TRUE(iconOnly.tooltipText().isEmpty());
    EXPECT_TRUE(iconOnly.toolTip().isEmpty());
    EXPECT_EQ(both.size(), QSize(48, 48));

    // A press lays the 10 % highlight and the 18 % splash of the chip's
    // colour over its fill.
    platform::ui::Theme::instance().setBrightness(Brightness::light);
    AppActionChip red{QIcon(), QStringLiteral("H"), [] {}, QColor(Qt::red)};
    const QColor fill = platform::ui::Theme::color(platform::ui::ColorRole::surfaceContainerHighest, Brightness::light);
    // This point lies near the left edge at half height. Checking it at rest first proves that it
    // shows bare fill, with no label or rounded corner there to disturb the pressed colour.
    EXPECT_EQ(red.grab().toImage().pixelColor(6, 24), fill);
    red.setDown(true);
    const QColor pressed = red.grab().toImage().pixelColor(6, 24);
    // Pure red has no green, so the two layers leave 90 % and then 82 % of the fill's green: 230
    // would become about 170. The red channel instead closes in on 255, its distance shrinking by
    // the same two factors: 230 would become about 237.
    EXPECT_NEAR(pressed.green(), fill.green() * 0.90 * 0.82, 2);
    EXPECT_NEAR(pressed.red(), 255 - (255 - (255 - (255 - fill.red()) * 0.90)) * 0.82, 2);
}

TEST(TextScaleKitTest, LabelsAndCompositeScalers)
{
    EXPECT_EQ(textScaleLabel(1), QStringLiteral("x1.00"));
    EXPECT_EQ(textScaleLabel(1.15), QStringLiteral("x1.15"));
    EXPECT_EQ(textScaleLabel(0.95), QStringLiteral("x0.95"));

    auto base = std::make_shared<const CompositeTextScaler>(1.2);
    const CompositeTextScaler a(1.1, base);
    // Same factors as `a` but a base object of its own, so the comparison has to look at the
    // values along the chain and not at the pointers.
    const CompositeTextScaler b(1.1, std::make_shared<const CompositeTextScaler>(1.2));
    EXPECT_TRUE(a == b); // rebuilding with the same settings is no change
    EXPECT_FALSE(a == CompositeTextScaler(1.1));
    // The factors multiply along the chain: 10 * 1.2 * 1.1 = 13.2.
    EXPECT_DOUBLE_EQ(a.scale(10), 13.2);
    EXPECT_DOUBLE_EQ(a.textScaleFactor(), 1.2 * 1.1);
    EXPECT_EQ(CompositeTextScaler(1.0).toString(), QStringLiteral("CompositeTextScaler(base: no scaling, factor: 1.0)"));
    EXPECT_EQ(a.toString(),
              QStringLiteral("CompositeTextScaler(base: CompositeTextScaler(base: no scaling, factor: 1.2), factor: 1.1)"));
}

TEST(TextScaleKitTest, AreaRescalesFromTheInterfaceScale)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *outside = new QLabel(QStringLiteral("outside"));
    auto *inside = new QLabel(QStringLiteral("inside"));
    platform::ui::TextScale::setTextRole(outside, platform::ui::TextRole::bodyLarge);
    platform::ui::TextScale::setTextRole(inside, platform::ui::TextRole::bodyLarge);
    layout->addWidget(outside);
    // The arguments are whether the area's own scale is on, the interface's scale and the area's
    // scale. The area applies the ratio of the last two on top of what it inherits, so 1.2 within
    // 1.2 gives 1.0 and the text isn't scaled twice.
    auto *area = new TextScaleArea(true, 1.2, 1.2, inside);
    layout->addWidget(area);
    applyInterfaceTextScale(&window, 1.2);
    EXPECT_EQ(area->ratio(), 1.0);
    EXPECT_EQ(inside->font().pixelSize(), outside->font().pixelSize());

    applyInterfaceTextScale(&window, 1.0);
    area->setScales(true, 1.0, 1.2);
    EXPECT_EQ(outside->font().pixelSize(), 16);
    // The ratio is now 1.2 / 1.0, and 16 * 1.2 = 19.2 gives 19 pixels. The label outside the area
    // keeps its 16.
    EXPECT_EQ(inside->font().pixelSize(), qRound(16 * 1.2));
    area->setScales(false, 1.0, 1.2);
    EXPECT_EQ(inside->font().pixelSize(), 16);
    // An interface scale of 0 can't be divided by; the ratio falls back to 1.0.
    area->setScales(true, 0, 1.2);
    EXPECT_EQ(area->ratio(), 1.0);

    // The scaler a widget sees is the one mechanism's chain of factors.
    EXPECT_EQ(textScalerAt(inside), nullptr);
    applyInterfaceTextScale(&window, 1.2);
    area->setScales(true, 1.2, 1.4);
    const auto scaler = textScalerAt(inside);
    ASSERT_NE(scaler, nullptr);
    EXPECT_DOUBLE_EQ(scaler->textScaleFactor(), platform::ui::TextScale::resolve(inside));
    // The window gives 1.2 and the area 1.4 / 1.2, so the product is the area's own 1.4. The label
    // outside gets just the 1.2.
    EXPECT_DOUBLE_EQ(scaler->textScaleFactor(), 1.4);
    EXPECT_DOUBLE_EQ(textScalerAt(outside)->textScaleFactor(), 1.2);
}

TEST(ListSectionTest, RowsAreClippedToTheRoundedCorners)
{
    // A row that paints its own background (a highlight, say) stays inside
    // the card's rounded corners.
    auto *row = new QWidget;
    row->setFixedHeight(48);
    // Makes Qt fill the row's whole rectangle with the red set below, corners included, so red at
    // a corner of the card would mean that the row isn't clipped.
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, Qt::red);
    row->setPalette(palette);
    // Without margins the card fills the whole 200 x 48, so the image's corner pixels are the
    // card's corners.
    ListSection section({row}, QMargins(0, 0, 0, 0));
    section.resize(200, 48);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    const QImage image = section.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 24), QColor(Qt::red));
    for (QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 47), QPoint(199, 47)})
        EXPECT_NE(image.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();

    // The same at two device pixels per pixel: the whole card, corners cut.
    QImage sharp(QSize(200, 48) * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::transparent);
    section.render(&sharp);
    for (QPoint inside : {QPoint(200, 48), QPoint(390, 48), QPoint(200, 90)})
        EXPECT_EQ(sharp.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
    // Outside the corners lies the colour behind the card.
    EXPECT_EQ(sharp.pixelColor(0, 0), ListColors::background());
    EXPECT_EQ(sharp.pixelColor(399, 95), ListColors::background());
}

TEST(BarsTest, BackButtonOnlyOnPushedScreens)
{
    const testing_support::UiStateGuard restore;
    // Without animations a push takes effect at once, so the bars can be measured right after it.
    // The setting is shared by the process and is turned on again at the end.
    platform::ui::Navigator::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *navigator = new platform::ui::Navigator;
    layout->addWidget(navigator);
    window.resize(500, 400);
    auto *firstBar = appScreenBar(QStringLiteral("Chats"));
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, firstBar));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first route has nothing to go back to, so the bar has no leading button and the title
    // keeps the wider spacing of 16.
    EXPECT_FALSE(firstBar->hasLeading());
    EXPECT_EQ(firstBar->titleSpacing(), 16);
    EXPECT_EQ(firstBar->titleLabel()->textFormat(), Qt::PlainText);

    auto *secondBar = appScreenBar(QStringLiteral("<b>Details</b>"));
    // push<int> hands back a task that finishes when the route is closed, with the value it was
    // closed with. The back button gives no value, so the task below ends in nullopt.
    auto task = navigator->push<int>(new platform::ui::Route(platform::ui::RouteKind::page, secondBar));
    EXPECT_TRUE(secondBar->hasLeading());
    EXPECT_EQ(secondBar->titleSpacing(), 8);
    EXPECT_EQ(appScreenBar(QStringLiteral("x"), {.centerTitle = true, .leading = new QLabel})->titleSpacing(), 0);

    // The compact leading slot is 40 wide at the bar's edge; the title
    // starts 8 after it.
    EXPECT_EQ(secondBar->leading()->x(), (40 - secondBar->leading()->width()) / 2);
    EXPECT_EQ(secondBar->titleLabel()->x(), 48);

    QTest::mouseClick(secondBar->leading(), Qt::LeftButton);
    EXPECT_EQ(testing_support::runSync(std::move(task)), std::nullopt);
    platform::ui::Navigator::setAnimationsEnabled(true);
}

TEST(BarsTest, ALongTitleEndsInAnEllipsisClearOfTheActions)
{
    const QString title = QStringLiteral("A title far too long to fit beside the actions of this bar");
    ScreenBarOptions options;
    // Kept in `options` so that the buttons can be measured through the same pointers after the
    // bar has laid them out.
    options.actions = {new BarIconButton(QIcon(), QStringLiteral("One")), new BarIconButton(QIcon(), QStringLiteral("Two"))};
    ScreenBar bar(title, options);
    bar.resize(320, ScreenBar::kToolbarHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const QLabel *label = bar.titleLabel();
    EXPECT_EQ(bar.title(), title);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    // The label's text is the shortened one while title() keeps the full one, so the shortened
    // text has to fit the label's width, or it would be cut off before the ellipsis.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    // 4 at the right edge, 4 before the first action, 16 of title spacing.
    const int firstAction = options.actions.first()->x();
    // Both buttons are equally wide and stand side by side without a gap, ending 4 before the
    // bar's right edge.
    EXPECT_EQ(firstAction, 320 - 4 - 2 * options.actions.first()->width());
    EXPECT_EQ(label->geometry().right() + 1, firstAction - 4 - 16);

    // Room again: the whole title.
    bar.resize(1000, ScreenBar::kToolbarHeight);
    // The text is shortened anew when the label gets its new width, which may take another round
    // of events, hence the wait.
    EXPECT_TRUE(testing_support::waitUntil([&] { return label->text() == title; }));
}

TEST(FormFieldsTest, ErrorColoursBothBordersAndFocusTurnsAccent)
{
    const testing_support::UiStateGuard restore;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new DecoratedField(new QLineEdit, appFormFieldDecoration({.hintText = QStringLiteral("Name")}));
    auto *other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    other->setFocus();
    EXPECT_EQ(field->currentBorder().color, inputFieldBorderSide().color);
    EXPECT_EQ(field->currentBorder().width, 0.5);
    field->editor()->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return field->isFocused(); }));
    EXPECT_EQ(field->currentBorder().color, kitColor(KitColor::accent));

    // The field has focus here, so the error colour must win over the accent; after focus moves
    // away it must win over the resting border as well.
    field->setHasError(true);
    const QColor error = platform::ui::Theme::instance().color(platform::ui::ColorRole::error);
    EXPECT_EQ(field->currentBorder().color, error);
    other->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !field->isFocused(); }));
    EXPECT_EQ(field->currentBorder().color, error);
    EXPECT_EQ(qobject_cast<QLineEdit *>(field->editor())->placeholderText(), QStringLiteral("Name"));

    // The hint follows a change of theme made while the field is shown.
    auto hintColor = [&] { return field->editor()->palette().color(QPalette::PlaceholderText); };
    // The hint is the theme's onSurfaceVariant at half opacity, worked out for the brightness
    // asked for.
    auto expectedHint = [](Brightness b) {
        QColor c = platform::ui::Theme::color(platform::ui::ColorRole::onSurfaceVariant, b);
        c.setAlphaF(0.5);
        return c;
    };
    platform::ui::Theme::instance().setBrightness(Brightness::light);
    EXPECT_EQ(hintColor(), expectedHint(Brightness::light));
    // No event loop runs between the change and the check, so the field has to update its palette
    // directly on the theme's change.
    platform::ui::Theme::instance().setBrightness(Brightness::dark);
    EXPECT_EQ(hintColor(), expectedHint(Brightness::dark));
    platform::ui::Theme::instance().setBrightness(Brightness::light);

    AppFormFieldLabel label(QStringLiteral("<i>Caption</i>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.contentsMargins().left(), 6);
}

// "99+" reads so in right to left too: the count is drawn left to right.
TEST(BadgeTest, TheCountReadsLeftToRightInEveryDirection)
{
    BadgeCapsule ltr(100, QColor(Qt::white));
    BadgeCapsule rtl(100, QColor(Qt::white));
    rtl.setLayoutDirection(Qt::RightToLeft);
    // Widgets without a parent get no layout, so they are sized by hand; both need the same size
    // for the images to compare equal.
    for (BadgeCapsule *badge : {&ltr, &rtl})
        badge->resize(badge->sizeHint());
    EXPECT_EQ(ltr.grab().toImage(), rtl.grab().toImage());
}

// A ring given as a role follows the theme; the offsets place the capsule.
TEST(BadgeTest, ARingRoleFollowsTheTheme)
{
    const testing_support::UiStateGuard restore;
    QWidget icon;
    icon.resize(40, 30);
    // The ring is passed as a role and not as a finished colour, so ringColor() can give the
    // surface of the current brightness after each switch below.
    auto *badge = new BadgeWidget(3, 4, 0, ColorSpec{ColorRole::surface}, ColorSpec{KitColor::accent}, &icon);
    platform::ui::Theme::instance().setBrightness(Brightness::light);
    EXPECT_EQ(badge->ringColor(), platform::ui::Theme::color(ColorRole::surface, Brightness::light));
    platform::ui::Theme::instance().setBrightness(Brightness::dark);
    EXPECT_EQ(badge->ringColor(), platform::ui::Theme::color(ColorRole::surface, Brightness::dark));
    EXPECT_EQ(badge->capsuleGeometry().topRight(), QPoint(40 - 4 - 1, 0));
}

// A screen built apart and pushed into a window already at 1.4 has every
// text role at its scaled size, and the caption's inset on the start side.
TEST(TextScaleTest, AScreenPushedIntoAScaledWindowTakesTheScale)
{
    const testing_support::UiStateGuard restore;
    platform::ui::Navigator::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *navigator = new platform::ui::Navigator;
    layout->addWidget(navigator);
    window.resize(500, 700);
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, new QLabel(QStringLiteral("home"))));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Applied before the new screen exists, so its widgets can take the 1.4 just from being put
    // into this window.
    applyInterfaceTextScale(&window, 1.4);

    auto *screen = new QWidget;
    auto *column = new QVBoxLayout(screen);
    auto *bar = appScreenBar(QStringLiteral("Title"));
    auto *button = new PrimaryButton(QStringLiteral("Go"));
    auto *header = new ListSectionHeader(QStringLiteral("Section"));
    auto *caption = new AppFormFieldLabel(QStringLiteral("Name"));
    auto *line = new QLineEdit;
    auto *field = new DecoratedField(line);
    auto *iconBox = new QWidget;
    iconBox->setFixedSize(40, 30);
    auto *badge = new BadgeWidget(3, 4, 0, QColor(Qt::white), QColor(Qt::blue), iconBox);
    auto *scrolled = new QLabel(QStringLiteral("Scrolled text"));
    // The label lies inside a scroll area, one more nesting that the scale has to get through.
    auto *scroll = new EdgeFadedVerticalScroll(scrolled);
    for (QWidget *w : std::initializer_list<QWidget *>{bar, button, header, caption, field, iconBox, scroll})
        column->addWidget(w);
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, screen));
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->isVisible(); }));

    struct Case {
        const char *what;
        QWidget *widget;
        // Sizes after scaling by 1.4 and rounding: the badge's 11 gives 15.4 and so 15, a size of
        // 16 gives 22.4 and so 22.
        int pixels;
    } cases[] = {
        {"bar title", bar->titleLabel(), 31}, {"button", button, 22},  {"section header", header, 20},
        {"field caption", caption, 22},       {"field text", line, 22}, {"badge", badge, 15},
        {"scrolled text", scrolled, 20},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.widget->font().pixelSize(), c.pixels) << c.what;

    EXPECT_EQ(caption->contentsMargins().left(), 6);
    // Set on the window, from where child widgets without a direction of their own inherit it. The
    // caption's inset of 6 then moves from the left to the right margin.
    window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(caption->contentsMargins().left(), 0);
    EXPECT_EQ(caption->contentsMargins().right(), 6);
    platform::ui::Navigator::setAnimationsEnabled(true);
}

// The caret of a focused field stands in the accent; a read-only field
// shows none.
TEST(FormFieldsTest, TheCaretIsInTheAccent)
{
    const testing_support::UiStateGuard restore;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *line = new QLineEdit(QStringLiteral("abc"));
    layout->addWidget(new DecoratedField(line));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    line->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return line->hasFocus(); }));
    const QColor accent = kitColor(KitColor::accent);
    auto accentPixels = [&] {
        const QImage image = line->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when each channel is within 24 of the accent, which lets in
                // slightly blended edges of the caret.
                count += std::abs(c.red() - accent.red()) < 24 && std::abs(c.green() - accent.green()) < 24
                         && std::abs(c.blue() - accent.blue()) < 24;
            }
        return count;
    };
    EXPECT_GT(accentPixels(), 10);
    line->setReadOnly(true);
    // Focus stays on the field, so the only change is the read-only flag. Zero also shows that
    // neither the text nor the background comes near the accent, so the pixels counted before were
    // the caret's.
    EXPECT_EQ(accentPixels(), 0);
}
