/*
 * Paints a thin bar that fills to a fraction or, with no value, runs a looping segment. The
 * animation feeds a phase from 0 to 1 into the painting, while setValue() and the show and hide
 * events settle through one method whether it runs.
 */
#include "app/facetkit/linear_progress.h"

#include "platform/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace facetkit {

namespace st {

const LinearProgressStyle &linearProgress()
{
    static const LinearProgressStyle style{.height = 6,
                                           .radius = 3,
                                           .track = {KitColor::accent, 31 / 255.0},
                                           .bar = {KitColor::accent},
                                           .cycleMs = 1800,
                                           .frameMs = 16};
    return style;
}

} // namespace st

LinearProgressBar::LinearProgressBar(QWidget *parent, const LinearProgressStyle &style)
    : QWidget(parent), m_style(style), m_sweep(new QVariantAnimation(this))
{
    setFixedHeight(m_style.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(std::max(1, m_style.cycleMs));
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void LinearProgressBar::setValue(std::optional<qreal> value)
{
    // NaN is caught before clamp, which would let it through; as NaN never equals itself, the
    // comparison below would then repaint at each call.
    if (value)
        value = std::isnan(*value) ? 0.0 : std::clamp(*value, 0.0, 1.0);
    if (value == m_value)
        return;
    m_value = value;
    updateAnimation();
    update();
}

QSize LinearProgressBar::sizeHint() const
{
    return {m_style.height * 20, m_style.height};
}

QSize LinearProgressBar::minimumSizeHint() const
{
    return {m_style.height * 2, m_style.height};
}

void LinearProgressBar::updateAnimation()
{
    // A sweep already running is left alone, since stopping and starting it would jump back to
    // phase 0.
    const bool run = isIndeterminate() && isVisible();
    if (run && m_sweep->state() != QAbstractAnimation::Running)
        m_sweep->start();
    else if (!run)
        m_sweep->stop();
}

void LinearProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void LinearProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void LinearProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    QPainterPath clip;
    clip.addRoundedRect(track, m_style.radius, m_style.radius);
    painter.setClipPath(clip);
    painter.fillRect(track, m_style.track.color());

    // The filled span as fractions of the width from the leading edge.
    qreal from = 0;
    qreal to = 0;
    if (m_value) {
        to = *m_value;
    } else {
        // A segment that grows while it crosses, then leaves at the far end.
        const qreal head = m_phase * 1.5;
        // At phase 0.5 the head is at 0.75 and the length 0.4, so the segment spans 0.35 to 0.75.
        // At phase 0 and phase 1 the clamped span is empty, which hides the jump where the loop
        // restarts.
        const qreal length = 0.15 + 0.25 * std::sin(m_phase * M_PI);
        from = std::clamp(head - length, 0.0, 1.0);
        to = std::clamp(head, 0.0, 1.0);
    }
    if (to <= from)
        return;
    const qreal width = track.width();
    QRectF bar(track.left() + from * width, track.top(), (to - from) * width, track.height());
    // Mirrors the span: in a width of 200, 0.25 to 0.5 covers 50 to 100; here its right edge moves
    // to 200 - 50 = 150, so it covers 100 to 150.
    if (layoutDirection() == Qt::RightToLeft)
        bar.moveRight(track.right() - from * width);
    QPainterPath filled;
    filled.addRoundedRect(bar, m_style.radius, m_style.radius);
    painter.fillPath(filled, m_style.bar.color());
}

} // namespace facetkit
