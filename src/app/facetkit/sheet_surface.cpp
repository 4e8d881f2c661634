/*
 * Paints and lays out the rounded surface under a card or sheet: a blurred shadow, the filled
 * outline, one child masked to that outline, and a hairline above it. The shadow's room is the
 * widget's contents margins, so painting, child geometry and size hints start from those margins,
 * and a style change must set them before the child is placed. placeChild() brings geometry, mask
 * and edge up to date, and construction, style, theme, child and size changes go through it. The
 * shadow is a cached tile stretched around the surface, so a resize needs no new blur.
 */
#include "app/facetkit/sheet_surface.h"

#include <qdrawutil.h>
#include <QEvent>
#include <QHash>
#include <QtMath>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <vector>

namespace facetkit {

namespace {

// One pass of a box blur over an alpha buffer, along rows or columns.
void boxBlur(std::vector<int> &alpha, int width, int height, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // The results are written back into the same buffer, so the window must read from this
    // untouched copy of the line.
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> int & { return horizontal ? alpha[l * width + i] : alpha[i * width + l]; };
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = sum / (2 * radius + 1);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

// A blurred rounded square whose corners and edges are stretched around a
// surface of any size. Cached: a handful of shapes serve the whole program.
QPixmap shadowTile(qreal radius, int blur, const QColor &color)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3").arg(radius).arg(blur).arg(color.rgba());
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const int r = qCeil(radius);
    // Room for the blur and a corner on both sides, plus 4 pixels of straight edge. Radius 12 and
    // blur 24 give 2 * (24 + 12) + 4 = 76, with a 28 pixel square drawn in the middle.
    const int side = 2 * (blur + r) + 4;
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(surfacePath(QRectF(blur, blur, side - 2 * blur, side - 2 * blur), radius, radius), Qt::black);
    }
    std::vector<int> alpha(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            alpha[size_t(y) * side + x] = qAlpha(shape.pixel(x, y));
    // Three box passes come close to a gaussian of the blur's width.
    const int passRadius = qMax(1, blur / 3);
    // Three passes spread the shape by at most three pass radii. Blur 24 gives a pass radius of 8
    // and so 24 pixels, just the margin left around the shape, and nothing is cut off at the
    // tile's edge.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, side, side, passRadius, true);
        boxBlur(alpha, side, side, passRadius, false);
    }
    QImage tinted(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            QColor c = color;
            // The blurred coverage scales the colour's own alpha: a colour at 0.4 with coverage
            // 128 ends near 0.2.
            c.setAlphaF(color.alphaF() * alpha[size_t(y) * side + x] / 255.0);
            tinted.setPixelColor(x, y, c);
        }
    const QPixmap tile = QPixmap::fromImage(tinted);
    cache.insert(key, tile);
    return tile;
}

} // namespace

void paintSurfaceShadow(QPainter &painter, const QRect &surface, qreal radius, int blur, int offsetY,
                        const QColor &color)
{
    if (blur <= 0)
        return;
    const QPixmap tile = shadowTile(radius, blur, color);
    // The fixed corners hold the blur and the whole curve and are never stretched along both
    // sides. One extra pixel each leaves a strip of 2 pixels in the tile's middle, the part that
    // stretches to the surface's size.
    const int edge = blur + qCeil(radius) + 1;
    const QRect target = surface.adjusted(-blur, -blur, blur, blur).translated(0, offsetY);
    qDrawBorderPixmap(&painter, target, QMargins(edge, edge, edge, edge), tile);
}

QPainterPath surfacePath(const QRectF &rect, qreal topRadius, qreal bottomRadius)
{
    // A radius is held to half the shorter side, or opposite arcs would overlap: in a 40 by 20
    // rectangle a radius of 16 becomes 10.
    const qreal t = qMin(topRadius, qMin(rect.width(), rect.height()) / 2);
    const qreal b = qMin(bottomRadius, qMin(rect.width(), rect.height()) / 2);
    QPainterPath path;
    // The outline runs clockwise from the end of the top left corner, hence the negative sweeps. A
    // corner pair with radius 0 skips its arcs and stays square.
    path.moveTo(rect.left() + t, rect.top());
    path.lineTo(rect.right() - t, rect.top());
    if (t > 0)
        path.arcTo(QRectF(rect.right() - 2 * t, rect.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - b);
    if (b > 0)
        path.arcTo(QRectF(rect.right() - 2 * b, rect.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(rect.left() + b, rect.bottom());
    if (b > 0)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(rect.left(), rect.top() + t);
    if (t > 0)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

// The hairline along a card's rounded edge, drawn over the card's content
// (which fills the card to its edge) and never taking a click.
class SurfaceEdge : public QWidget {
public:
    explicit SurfaceEdge(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void setShape(const SheetSurfaceStyle &style, const QRect &surface)
    {
        m_style = style;
        setGeometry(surface);
        // Only a floating card: a bottom sheet stands on the window's edge.
        setVisible(m_style.shadowBlur > 0 && st::surfaceEdge().width > 0 && platform::ui::Theme::instance().isDark());
        // A child given to the surface later is stacked above its older siblings, so the edge has
        // to be lifted again whenever the shape is set.
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SurfaceEdgeStyle &edge = st::surfaceEdge();
        // A pen straddles its path. Moving the path in by half the width keeps the whole stroke
        // inside the widget, where it is not clipped.
        const qreal half = edge.width / 2;
        painter.setPen(QPen(edge.color.color(), edge.width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(surfacePath(QRectF(rect()).adjusted(half, half, -half, -half), m_style.topRadius,
                                     m_style.bottomRadius));
    }

private:
    SheetSurfaceStyle m_style;
};

} // namespace

namespace st {
const SurfaceEdgeStyle &surfaceEdge()
{
    static const SurfaceEdgeStyle style{.color = {KitColor::listSeparator}, .width = 1};
    return style;
}
} // namespace st

SheetSurface::SheetSurface(const SheetSurfaceStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    // The margins come first because placeChild() reads contentsRect(). The theme connection runs
    // placeChild() too, since whether the edge shows depends on the dark theme.
    setContentsMargins(shadowMargins(style));
    m_edge = new SurfaceEdge(this);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] {
        placeChild();
        update();
    });
    placeChild();
}

QMargins SheetSurface::shadowMargins(const SheetSurfaceStyle &style)
{
    if (style.shadowBlur <= 0)
        return {};
    const int blur = style.shadowBlur;
    // The shadow moves down, so it needs less room above and more below. Blur 24 with offset 8
    // gives 24 at the sides, 16 above and 32 below; an offset larger than the blur leaves 0 above.
    return {blur, qMax(0, blur - style.shadowOffsetY), blur, blur + style.shadowOffsetY};
}

void SheetSurface::setSurfaceStyle(const SheetSurfaceStyle &style)
{
    m_style = style;
    setContentsMargins(shadowMargins(style));
    placeChild();
    updateGeometry();
    update();
}

void SheetSurface::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    // A child that has meanwhile been given another parent is left alone. One that is still here
    // becomes parentless, and deleting it is then up to the caller.
    if (m_child && m_child->parentWidget() == this)
        m_child->setParent(nullptr);
    m_child = child;
    if (child) {
        child->setParent(this);
        // setParent() leaves a widget hidden, so it must be shown explicitly.
        child->show();
    }
    placeChild();
    updateGeometry();
}

QSize SheetSurface::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize inner = m_child ? m_child->sizeHint().expandedTo(m_child->minimumSizeHint()) : QSize(0, 0);
    return inner.grownBy(m);
}

QSize SheetSurface::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return (m_child ? m_child->minimumSizeHint() : QSize(0, 0)).grownBy(m);
}

bool SheetSurface::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int SheetSurface::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (!m_child)
        return m.top() + m.bottom();
    // The width counts the shadow's margins, the child's does not. With margins of 24 at the
    // sides, 16 above and 32 below, a width of 448 asks the child at 400, and a child height of
    // 300 gives 348.
    const int inner = m_child->hasHeightForWidth() ? m_child->heightForWidth(width - m.left() - m.right())
                                                   : m_child->sizeHint().height();
    return inner + m.top() + m.bottom();
}

void SheetSurface::placeChild()
{
    // Done before the check for a child, so that the edge fits an empty surface as well.
    if (m_edge)
        static_cast<SurfaceEdge *>(m_edge)->setShape(m_style, contentsRect());
    if (!m_child)
        return;
    const QRect inside = contentsRect();
    m_child->setGeometry(inside);
    if (m_style.topRadius > 0 || m_style.bottomRadius > 0) {
        // Children are clipped to the rounded outline; the outline itself is
        // drawn smooth by the surface beneath them.
        const QPainterPath path =
            surfacePath(QRectF(QPointF(0, 0), QSizeF(inside.size())), m_style.topRadius, m_style.bottomRadius);
        m_child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        // Without this a change to a square style would keep the former rounded cut.
        m_child->clearMask();
    }
    if (m_edge)
        m_edge->raise();
}

void SheetSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect surface = contentsRect();
    // The shadow's tile has one radius for its four corners, so the larger of the two is used. It
    // is painted first and the fill then covers its inner part.
    if (m_style.shadowBlur > 0)
        paintSurfaceShadow(painter, surface, qMax(m_style.topRadius, m_style.bottomRadius), m_style.shadowBlur,
                           m_style.shadowOffsetY, m_style.shadow.color());
    painter.fillPath(surfacePath(QRectF(surface), m_style.topRadius, m_style.bottomRadius), m_style.color.color());
}

void SheetSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

bool SheetSurface::event(QEvent *event)
{
    // The child's size changed: whoever places this surface (a route) sizes
    // it afresh.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

} // namespace facetkit
