/*
 * Draws a turning arc whose shape depends on a single phase from 0 to 1. ProgressRingClock loops
 * that phase and asks its target to repaint on each change; ProgressRing ties the clock to its own
 * visibility and paints with the current phase.
 */
#include "app/facetkit/progress_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace facetkit {

void paintProgressRing(QPainter &painter, const QRectF &rect, const QColor &color, qreal strokeWidth, qreal phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so half the stroke is taken off each side to keep it inside:
    // 24 wide with stroke 4 leaves a path 20 wide.
    const QRectF ring = rect.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    // The arc grows and shrinks while the whole ring turns, so the motion
    // reads as progress rather than as a spinning shape.
    const qreal sweep = 20.0 + 250.0 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    // The sweep is 20 degrees at phase 0, 145 at 0.25 and 270 at 0.5. Subtracting half of it keeps
    // the arc's middle turning evenly, clockwise and twice per cycle. Phases 0 and 1 start at -10
    // and -730, the same angle, so the loop has no jump.
    const qreal start = -phase * 720.0 - sweep / 2;
    // drawArc counts in sixteenths of a degree: 20 degrees is 320.
    painter.drawArc(ring, int(start * 16), int(sweep * 16));
    painter.restore();
}

ProgressRingClock::ProgressRingClock(QWidget *target)
    : QObject(target), m_target(target), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(st::progressRing().turnMs);
    // A count of -1 repeats until stop() is called.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        m_target->update();
    });
}

void ProgressRingClock::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running)
        m_animation->start();
    else
        m_animation->stop();
}

bool ProgressRingClock::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

ProgressRing::ProgressRing(QWidget *parent, const ProgressRingStyle &style)
    : QWidget(parent), m_diameter(style.diameter), m_stroke(style.stroke), m_color(style.color.color()), m_clock(this)
{
    setFixedSize(m_diameter, m_diameter);
    // Clicks on the ring reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintProgressRing(painter, rect(), m_color, m_stroke, m_clock.phase());
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt also sends show and hide events when a parent is shown or hidden, so the clock causes no
    // repaints while the ring is out of sight.
    m_clock.setRunning(true);
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_clock.setRunning(false);
}

} // namespace facetkit
