/*
 * Draws a short highlight over a bubble by painting a scaled, tinted picture of it on a widget
 * laid over the row. Callers go through apply(), which finds or makes the row's flash, points it
 * at the body and compares tokens to decide whether to start. From then on m_run's clock drives
 * the painting: each value causes a repaint that works out scale and tint from the progress, and
 * the end of the run hides the widget. An event filter keeps the overlay on the body when that
 * moves or resizes.
 */
#include "app/ui/chat/bubbles/bubble_flash.h"

#include "app/facetkit/style.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

// The standard ease-out: a cubic Bézier from (0, 0) over (0, 0) and
// (0.58, 1) to (1, 1).
const QEasingCurve &easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

} // namespace

BubbleFlash::BubbleFlash(QWidget *row, const MessageBubbleStyle &style)
    : QWidget(row), m_style(style), m_run(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("bubbleFlash"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    m_run->setDuration(style.flashMs);
    connect(m_run, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_run, &QVariantAnimation::finished, this, &QWidget::hide);
    hide();
}

BubbleFlash *BubbleFlash::apply(QWidget *row, QWidget *body, std::optional<int> token, const MessageBubbleStyle &style)
{
    auto *flash = row->findChild<BubbleFlash *>(QString(), Qt::FindDirectChildrenOnly);
    if (!token) {
        if (flash)
            flash->stop();
        return flash;
    }
    if (!flash)
        flash = new BubbleFlash(row, style);
    flash->follow(body);
    // The token outlives the run, so applying the same one again, say when the row is refreshed,
    // does not replay the flash. stop() clears it, after which the same number counts as new.
    if (flash->m_token != token) {
        flash->m_token = token;
        flash->start();
    }
    return flash;
}

bool BubbleFlash::isRunning() const
{
    return m_run->state() == QAbstractAnimation::Running;
}

qreal BubbleFlash::progress() const
{
    return m_run->currentValue().toReal();
}

qreal BubbleFlash::scaleAt(qreal t, const MessageBubbleStyle &style)
{
    // With a flashSwellPart of 0.25, t = 0.125 gives part 0.5 and the full swell, as sin(π/2) = 1;
    // from t = 0.25 on, part stays 1 and the scale is back at 1.
    const qreal part = style.flashSwellPart > 0 ? std::min<qreal>(1.0, t / style.flashSwellPart) : 1.0;
    return 1.0 + style.flashSwell * std::sin(std::numbers::pi * part);
}

qreal BubbleFlash::tintAlphaAt(qreal t, const MessageBubbleStyle &style)
{
    return (1.0 - easeOut().valueForProgress(std::clamp<qreal>(t, 0.0, 1.0))) * style.flashAlpha;
}

void BubbleFlash::follow(QWidget *body)
{
    if (m_body == body)
        return;
    if (m_body)
        m_body->removeEventFilter(this);
    m_body = body;
    if (m_body)
        m_body->installEventFilter(this);
    place();
}

int BubbleFlash::margin() const
{
    if (!m_body)
        return 0;
    const QSize size = m_body->size();
    // Scaling about the centre pushes each edge out by half the growth: a 200 × 40 body with a
    // swell of 0.04 needs 200 * 0.04 / 2 = 4 pixels, plus one for smoothed edges.
    return int(std::ceil(std::max(size.width(), size.height()) * m_style.flashSwell / 2.0)) + 1;
}

void BubbleFlash::place()
{
    if (!m_body)
        return;
    const int m = margin();
    setGeometry(m_body->geometry().adjusted(-m, -m, m, m));
}

bool BubbleFlash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        place();
        // The grab shows the bubble as it was: take it again at its new size.
        if (isRunning() && event->type() == QEvent::Resize)
            m_picture = m_body->grab();
    }
    return false;
}

void BubbleFlash::start()
{
    if (!m_body)
        return;
    place();
    m_picture = m_body->grab();
    // start() does nothing on an animation that is already running, so it is stopped first to
    // begin again at 0.
    m_run->stop();
    m_run->start();
    show();
    raise();
}

void BubbleFlash::stop()
{
    m_run->stop();
    m_picture = QPixmap();
    m_token.reset();
    hide();
}

void BubbleFlash::paintEvent(QPaintEvent *)
{
    if (!m_body || !isRunning())
        return;
    const qreal t = progress();
    const int m = margin();
    const QRectF bubble(m, m, m_body->width(), m_body->height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal scale = scaleAt(t, m_style);
    painter.translate(bubble.center());
    painter.scale(scale, scale);
    painter.translate(-bubble.center());
    painter.drawPixmap(bubble, m_picture, QRectF(m_picture.rect()));
    QPainterPath shape;
    shape.addRoundedRect(bubble, m_style.radius, m_style.radius);
    painter.fillPath(shape, facetkit::faded(facetkit::kitColor(facetkit::KitColor::accent), tintAlphaAt(t, m_style)));
}

} // namespace corvane
