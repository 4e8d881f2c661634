#pragma once

#include "app/facetkit/style_sheets.h"

#include <QPainterPath>

class QPainter;
#include <QPointer>
#include <QWidget>

namespace facetkit {

// The rounded outline of a surface: the top and the bottom corner pairs may
// differ (a bottom sheet rounds only its top).
QPainterPath surfacePath(const QRectF &rect, qreal topRadius, qreal bottomRadius);

// The soft shadow of a floating rounded surface, painted around `surface`
// (blur wide, moved down by offsetY).
void paintSurfaceShadow(QPainter &painter, const QRect &surface, qreal radius, int blur, int offsetY,
                        const QColor &color);

// In the dark theme a shadow does not show on the dimmed, nearly black
// window behind a card, and a card whose page is the list background is as
// black as that window: a hairline in the divider colour marks the edge of a
// floating card (one with a shadow) there.
struct SurfaceEdgeStyle {
    ColorSpec color;
    qreal width = 0;
};
namespace st {
const SurfaceEdgeStyle &surfaceEdge();
}

// The painted surface of a card, a bottom sheet or a popup: one child filling
// it, clipped to its rounded shape. A floating surface paints its shadow in
// margins around itself; those are its contents margins, so a route counts a
// click on the shadow as one outside the card.
class SheetSurface : public QWidget {
    Q_OBJECT
public:
    explicit SheetSurface(const SheetSurfaceStyle &style = st::sheetCard(), QWidget *parent = nullptr);

    const SheetSurfaceStyle &surfaceStyle() const { return m_style; }
    // The corner shape changes at once; the child stays.
    void setSurfaceStyle(const SheetSurfaceStyle &style);

    // Takes `child` (the previous one is only released, not deleted).
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // The surface itself, without the shadow's margins.
    QRect surfaceRect() const { return contentsRect(); }
    static QMargins shadowMargins(const SheetSurfaceStyle &style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeChild();

    SheetSurfaceStyle m_style;
    QPointer<QWidget> m_child;
    QWidget *m_edge = nullptr; // over the child: the dark theme's hairline edge
};

} // namespace facetkit
