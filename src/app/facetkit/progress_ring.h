#pragma once

#include "app/facetkit/style_indicators.h"

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace facetkit {

// Draws one frame of the indeterminate progress ring in `rect` at `phase`
// (0..1, one full turn of the animation).
void paintProgressRing(QPainter &painter, const QRectF &rect, const QColor &color, qreal strokeWidth, qreal phase);

// The turning phase of an indeterminate ring, for widgets that paint one
// themselves: running while started, repainting `target` on every step.
class ProgressRingClock : public QObject {
    Q_OBJECT
public:
    explicit ProgressRingClock(QWidget *target);
    void setRunning(bool running);
    bool isRunning() const;
    qreal phase() const { return m_phase; }

private:
    QWidget *m_target;
    QVariantAnimation *m_animation;
    qreal m_phase = 0;
};

// A standalone indeterminate progress ring.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr, const ProgressRingStyle &style = st::progressRing());
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    qreal m_stroke;
    QColor m_color;
    ProgressRingClock m_clock;
};

} // namespace facetkit
