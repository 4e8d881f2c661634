/*
 * Resolves the kit's colours, fonts and layout numbers from the current theme and style. Colours
 * are looked up anew on each call, so a caller that stores one must ask again after a theme
 * change. Fonts take their scale from the widget passed as context, or 1.0 without one.
 */
#include "app/facetkit/tokens.h"

#include "app/facetkit/style_rows.h"
#include "platform/ui/text_scale.h"

#include <QWidget>

namespace facetkit {

using platform::ui::ColorRole;
using platform::ui::TextRole;
using platform::ui::Theme;

Brightness currentBrightness()
{
    return Theme::instance().brightness();
}

namespace {
qreal scaleOf(const QWidget *context)
{
    return context ? platform::ui::TextScale::resolve(context) : 1.0;
}
} // namespace

QColor ListColors::background(Brightness b) { return Role(KitColor::listBackground).color(b); }
QColor ListColors::item(Brightness b) { return Role(KitColor::listItem).color(b); }
QColor ListColors::separator(Brightness b) { return Role(KitColor::listSeparator).color(b); }
QColor ListColors::secondary(Brightness b) { return Role(KitColor::listSecondary).color(b); }
QColor ListItemTextColors::itemText(Brightness b) { return Role(KitColor::listItemText).color(b); }

QColor appBottomSheetColor()
{
    return Theme::instance().color(ColorRole::surfaceContainerLow);
}

TextStyle AppFonts::nameStyle(const QWidget *context)
{
    const ListTextStyle &style = st::listText();
    QFont font = Theme::font(TextRole::headlineSmall, scaleOf(context), style.nameWeight);
    // The theme font brings its own size, which this replaces with the style's size times the text
    // scale; the floor of 1 is there because QFont rejects a pixel size of zero or less.
    font.setPixelSize(qMax(1, qRound(style.nameSize * scaleOf(context))));
    return {font, style.name.color()};
}

QColor lerpColor(const QColor &a, const QColor &b, qreal t)
{
    auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

TextStyle chatListItemSubtitleStyle(const QWidget *context)
{
    const ListTextStyle &style = st::listText();
    return {Theme::font(TextRole::bodyMedium, scaleOf(context), style.subtitleWeight),
            lerpColor(ListColors::secondary(), ListItemTextColors::itemText(), style.subtitleMix)};
}

TextStyle chatListItemTimeStyle(const QWidget *context)
{
    return {Theme::font(TextRole::bodySmall, scaleOf(context)), ListColors::secondary()};
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Works on a copy of the palette so the other roles stay as they are; setColor without a group
    // covers the disabled and inactive states too.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

bool twoPaneLayout(qreal windowWidth)
{
    return windowWidth >= 600.0;
}

bool twoPaneLayout(const QWidget *context)
{
    // Measures the whole window, not the widget, so a narrow pane in a wide window still counts as
    // two-pane.
    return context && twoPaneLayout(qreal(context->window()->width()));
}

qreal effectiveBottomPadding(qreal bottomInset)
{
    return qMax<qreal>(bottomInset, 12.0);
}

QPointF SymmetricEndFloatFabLocation::getOffset(const Geometry &g)
{
    // For a 400 by 800 scaffold, content ending at 740 and a 56 square button: below is 60, gap
    // 76, and the offset (328, 668).
    const qreal below = g.scaffoldSize.height() - g.contentBottom;
    const qreal gap = below > 0 ? below + 16 : 16;
    return {g.scaffoldSize.width() - 16 - g.buttonSize.width(), g.scaffoldSize.height() - gap - g.buttonSize.height()};
}

} // namespace facetkit
