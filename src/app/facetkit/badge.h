#pragma once

#include "app/facetkit/style_indicators.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace facetkit {

// The text of a count capsule: empty below 1, the count up to 99, "99+".
QString badgeText(int count);

// A count capsule: at least 18 × 18, radius 9, 5 of space at the sides, the
// fill colour (the accent by default) inside a 1.5 ring in the ring colour,
// white text at 11, weight 600, scaled with the text around it. The ring lies
// outside the capsule, in a margin of the widget. Below 1 it is an empty box:
// no size and nothing drawn (it never hides or shows itself, which would open
// a badge made without a parent as a window of its own). A colour given as a
// role follows the theme; one given as a colour stays as given.
class BadgeCapsule : public QWidget {
    Q_OBJECT
public:
    BadgeCapsule(int count, const QColor &ringColor, const QColor &fillColor = QColor(), QWidget *parent = nullptr,
                 const BadgeStyle &style = st::badge());
    BadgeCapsule(int count, const ColorSpec &ringColor, const std::optional<ColorSpec> &fillColor = std::nullopt,
                 QWidget *parent = nullptr, const BadgeStyle &style = st::badge());

    int count() const { return m_count; }
    void setCount(int count);
    QString text() const { return badgeText(m_count); }

    QSize sizeHint() const override;
    // The colours drawn now.
    QColor ringColor() const;
    QColor fillColor() const;
    // The capsule without its ring, in the parent's coordinates.
    QRect capsuleGeometry() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Takes the size (and the place) of a new count.
    virtual void relayoutBadge();

    // The room the ring takes on each side.
    int ringMargin() const;

private:
    const BadgeStyle m_st;
    int m_count;
    std::optional<QColor> m_ring;
    std::optional<QColor> m_fill;
    ColorSpec m_ringSpec;
    ColorSpec m_fillSpec;
};

// A capsule laid over its parent (a navigation icon), its top `top` from the
// parent's top and its right edge `right` from the parent's right; the ring
// reaches past those edges.
class BadgeWidget : public BadgeCapsule {
    Q_OBJECT
public:
    BadgeWidget(int count, int right, int top, const QColor &ringColor, const QColor &fillColor, QWidget *parent);
    BadgeWidget(int count, int right, int top, const ColorSpec &ringColor, const ColorSpec &fillColor,
                QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void relayoutBadge() override;

private:
    int m_right;
    int m_top;
};

} // namespace facetkit
