#include "app/facetkit/tokens.h"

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
QColor pick(Brightness b, quint32 dark, quint32 light)
{
    return QColor::fromRgba(b == Brightness::dark ? dark : light);
}

qreal scaleOf(const QWidget *context)
{
    return context ? platform::ui::TextScale::resolve(context) : 1.0;
}
} // namespace

QColor ListColors::background(Brightness b) { return pick(b, 0xFF010102u, 0xFFF1F1F3u); }
QColor ListColors::item(Brightness b) { return pick(b, 0xFF17171Au, 0xFFFCFCFFu); }
QColor ListColors::separator(Brightness b) { return pick(b, 0xFF3A3A3Du, 0xFFE4E4E7u); }
QColor ListColors::secondary(Brightness b) { return pick(b, 0xFF99999Eu, 0xFF8B8B8Eu); }
QColor ListItemTextColors::itemText(Brightness b) { return pick(b, 0xFFFAFAFFu, 0xFF010102u); }

QColor appBottomSheetColor()
{
    return Theme::instance().color(ColorRole::surfaceContainerLow);
}

TextStyle AppFonts::nameStyle(const QWidget *context)
{
    QFont font = Theme::font(TextRole::headlineSmall, scaleOf(context), 600);
    font.setPixelSize(qMax(1, qRound(26 * scaleOf(context))));
    return {font, Theme::instance().color(ColorRole::onSurface)};
}

QColor lerpColor(const QColor &a, const QColor &b, qreal t)
{
    auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

TextStyle chatListItemSubtitleStyle(const QWidget *context)
{
    return {Theme::font(TextRole::bodyMedium, scaleOf(context), 300),
            lerpColor(ListColors::secondary(), ListItemTextColors::itemText(), 0.3)};
}

TextStyle chatListItemTimeStyle(const QWidget *context)
{
    return {Theme::font(TextRole::bodySmall, scaleOf(context)), ListColors::secondary()};
}

bool twoPaneLayout(qreal windowWidth)
{
    return windowWidth >= 600.0;
}

bool twoPaneLayout(const QWidget *context)
{
    return context && twoPaneLayout(qreal(context->window()->width()));
}

qreal effectiveBottomPadding(qreal bottomInset)
{
    return qMax<qreal>(bottomInset, 12.0);
}

QPointF SymmetricEndFloatFabLocation::getOffset(const Geometry &g)
{
    const qreal below = g.scaffoldSize.height() - g.contentBottom;
    const qreal gap = below > 0 ? below + 16 : 16;
    return {g.scaffoldSize.width() - 16 - g.buttonSize.width(), g.scaffoldSize.height() - gap - g.buttonSize.height()};
}

} // namespace facetkit
