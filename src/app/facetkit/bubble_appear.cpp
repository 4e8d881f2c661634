/*
 * Plays the entrance of a child widget by painting a snapshot of it. The first show event grabs
 * the child, hides it and starts the animation; each new value asks for a repaint, and paintEvent
 * draws the snapshot as bubbleAppearFrame dictates. At the end the snapshot is dropped and the
 * real child shown. A flag keeps later showings from starting the run again.
 */
#include "app/facetkit/bubble_appear.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace facetkit {

BubbleAppearFrame bubbleAppearFrame(qreal t, const BubbleAppearStyle &style)
{
    static const QEasingCurve outBack(QEasingCurve::OutBack);
    static const QEasingCurve outCubic(QEasingCurve::OutCubic);
    const qreal v = qBound<qreal>(0, t, 1);
    // With the default style, t = 0.5 gives an opacity of about 0.83, an offset of 2 and a scale
    // of about 1.05. The scale is not clamped, because the overshoot has to pass 1.
    return {qBound<qreal>(0, v / style.fadeEnd, 1), style.rise * (1 - outCubic.valueForProgress(v)),
            style.scaleFrom + (1 - style.scaleFrom) * outBack.valueForProgress(v)};
}

BubbleAppearAnimation::BubbleAppearAnimation(QWidget *child, Qt::Alignment alignment, const BubbleAppearStyle &style,
                                             QWidget *parent)
    : QWidget(parent), m_style(style), m_child(child), m_alignment(alignment)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        // The child keeps its place in the layout while its picture stands in.
        QSizePolicy policy = child->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        child->setSizePolicy(policy);
        layout->addWidget(child);
    }
    m_controller = new QVariantAnimation(this);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(style.durationMs);
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_controller, &QVariantAnimation::finished, this, &BubbleAppearAnimation::finish);
}

bool BubbleAppearAnimation::isRunning() const
{
    return m_controller->state() == QAbstractAnimation::Running;
}

BubbleAppearFrame BubbleAppearAnimation::currentFrame() const
{
    if (!m_started)
        return bubbleAppearFrame(0, m_style);
    return bubbleAppearFrame(m_controller->currentValue().toReal(), m_style);
}

void BubbleAppearAnimation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started || !m_child)
        return;
    m_started = true;
    // Taken before the run starts, since paintEvent draws nothing without a picture.
    m_picture = m_child->grab();
    m_child->hide();
    m_controller->start();
}

void BubbleAppearAnimation::finish()
{
    // With the picture gone paintEvent returns early, so no copy is left behind the real child.
    m_picture = QPixmap();
    if (m_child)
        m_child->show();
    update();
}

void BubbleAppearAnimation::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || !m_child)
        return;
    const BubbleAppearFrame frame = currentFrame();
    if (frame.opacity <= 0)
        return;
    // Read again for each frame: the hidden child still has its place in the layout, so the
    // picture follows if that moves.
    const QRectF box = m_child->geometry();
    QPointF anchor = box.center();
    if (m_alignment & Qt::AlignLeft)
        anchor.setX(box.left());
    else if (m_alignment & Qt::AlignRight)
        anchor.setX(box.right());
    if (m_alignment & Qt::AlignTop)
        anchor.setY(box.top());
    else if (m_alignment & Qt::AlignBottom)
        anchor.setY(box.bottom());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(frame.opacity);
    painter.translate(0, frame.offsetY);
    // The last transform applies to the picture first: the anchor goes to the origin, is scaled
    // there and put back. The rise was set before, so it is not scaled.
    painter.translate(anchor);
    painter.scale(frame.scale, frame.scale);
    painter.translate(-anchor);
    painter.drawPixmap(box.topLeft(), m_picture);
}

} // namespace facetkit
