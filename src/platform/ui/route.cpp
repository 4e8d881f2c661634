/*
 * Implements the widget that stands for one entry on a Navigator's stack: it places its content,
 * plays the enter and exit transitions, and guards mouse and keyboard input while it is open. A
 * transition drives a linear progress value, maps it through a curve and hands the result to the
 * effect, the layout and the barrier's paint. Barrier clicks, Escape and direct pops all end in
 * popWith(), which leaves the removal to the navigator. The navigator and the route share state
 * such as the popped and current flags, and the input handlers check those before they act.
 */
#include "platform/ui/route.h"

#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace platform::ui {

// Draws the content of a route while it enters or leaves: faded and scaled
// about a point, without touching its layout. Removed once the route rests.
class TransitionEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setState(qreal opacity, qreal scale, QPointF origin)
    {
        m_opacity = opacity;
        m_scale = scale;
        m_origin = origin;
        // The bounding rectangle is computed from the scale and origin, so it is invalidated only
        // after the new values are stored.
        updateBoundingRect();
        update();
    }

    // A scale past 1 (an overshooting curve) draws beyond the source.
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        if (m_scale <= 1.0)
            return rect;
        const QPointF pivot(rect.left() + rect.width() * m_origin.x(), rect.top() + rect.height() * m_origin.y());
        // A 200 × 100 rectangle at (0, 0), scaled by 1.1 about its centre, becomes 220 × 110 at
        // (-10, -5). The union matters when the pivot lies off centre or outside the content,
        // where the scaled rectangle need not contain the original one.
        const QRectF scaled(pivot + (rect.topLeft() - pivot) * m_scale, rect.size() * m_scale);
        return rect.united(scaled);
    }

protected:
    void draw(QPainter *painter) override
    {
        if (m_opacity <= 0.0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        // The pivot uses the same fractions as boundingRectFor(); if the two differed, an
        // overshooting scale could draw outside the announced bounds.
        const QPointF pivot(source.left() + source.width() * m_origin.x(),
                            source.top() + source.height() * m_origin.y());
        painter->save();
        painter->setOpacity(m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The painter applies these to a point in reverse order: the pivot moves to the origin,
        // the scale is applied, and the pivot moves back, so it stays fixed on screen.
        painter->translate(pivot);
        painter->scale(m_scale, m_scale);
        painter->translate(-pivot);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1.0;
    qreal m_scale = 1.0;
    QPointF m_origin{0.5, 0.5};
};

Route::Route(RouteKind kind, QWidget *content)
    : m_kind(kind),
      m_barrierColor(kind == RouteKind::translucent ? QColor(0, 0, 0, 138) : QColor(Qt::transparent)),
      m_barrierDismissible(kind != RouteKind::page)
{
    // The route itself can hold the focus so that Escape reaches it even when
    // nothing inside asks for the keyboard.
    setFocusPolicy(Qt::ClickFocus);
    // A page paints its own background so that nothing beneath shows through; the other kinds stay
    // unfilled and paint only their barrier.
    if (kind == RouteKind::page)
        setAutoFillBackground(true);
    if (content)
        setContent(content);
}

Route::~Route()
{
    // removeOne() takes the dying route off the stack at once, and only a route that was really
    // there triggers the update. The update itself is queued, so it runs after this destructor,
    // and the guarded pointer covers a navigator that is gone by then.
    if (m_navigator && !m_popped && m_navigator->m_routes.removeOne(this)) {
        QPointer<Navigator> navigator = m_navigator.data();
        QMetaObject::invokeMethod(
            navigator,
            [navigator] {
                if (!navigator)
                    return;
                navigator->updateCurrent(nullptr);
                navigator->updateVisibility();
                Q_EMIT navigator->routesChanged();
            },
            Qt::QueuedConnection);
    }
    // A route destroyed without being popped ends its push with nothing.
    if (m_completion)
        m_completion->complete(std::any());
}

Route *Route::of(const QWidget *widget)
{
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<Route *>(w))
            return route;
    }
    return nullptr;
}

bool Route::isActive() const
{
    return m_navigator && !m_popped;
}

Navigator *Route::navigator() const
{
    return m_navigator.data();
}

void Route::setContent(QWidget *content)
{
    // Without this check, setting the same widget again would schedule the content still in use
    // for deletion.
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again explicitly.
        m_content->show();
        layoutContent();
    }
}

void Route::setBarrierColor(const QColor &color)
{
    m_barrierColor = color;
    update();
}

bool Route::escapeDismissible() const
{
    // Three states: negative follows the barrier setting, 0 refuses Escape and 1 allows it
    // whatever the barrier does.
    return m_escapeDismissible < 0 ? m_barrierDismissible : m_escapeDismissible != 0;
}

void Route::setPlacement(Placement placement)
{
    m_placement = std::move(placement);
    layoutContent();
}

void Route::popWith(std::any value)
{
    // Does nothing for a route that is on no navigator or already marked as popped, so a repeated
    // pop is harmless and its value is dropped.
    if (m_navigator && !m_popped)
        m_navigator->removeRoute(this, std::move(value));
}

void Route::layoutContent()
{
    if (!m_content)
        return;
    QRect target;
    if (m_placement) {
        target = m_placement(rect(), m_content);
    } else if (m_kind == RouteKind::page) {
        target = rect();
    } else {
        // The content's own limits win over its hint, as a layout would do.
        const QSize hint = m_content->sizeHint()
                               .expandedTo(m_content->minimumSizeHint())
                               .expandedTo(m_content->minimumSize())
                               .boundedTo(m_content->maximumSize())
                               .boundedTo(size());
        // The route's size is the last bound applied: a 500 × 100 hint in a 400 × 300 route gives
        // a 400 × 100 target, centred with its top at y = 100.
        target = QRect(QPoint(0, 0), hint);
        target.moveCenter(rect().center());
    }
    // At a value of 0.25, content 400 high sits 300 pixels below its place; at 1 the offset is 0.
    // This reads m_animationValue, so the value must be stored before the layout runs.
    if (m_transition.style == TransitionStyle::slideUp)
        target.translate(0, qRound((1.0 - m_animationValue) * target.height()));
    m_content->setGeometry(target);
}

void Route::setAnimationValue(qreal value)
{
    m_animationValue = value;
    const auto style = m_transition.style;
    if (m_content && (style == TransitionStyle::fade || style == TransitionStyle::fadeScale)) {
        if (value >= 1.0) {
            // Clearing the effect also deletes it, which resets the guarded pointer m_effect; the
            // next transition then creates a new one.
            if (m_effect)
                m_content->setGraphicsEffect(nullptr);
        } else {
            if (!m_effect) {
                m_effect = new TransitionEffect(m_content);
                m_content->setGraphicsEffect(m_effect);
            }
            // The scale curve takes the linear progress, not the value that already went through
            // the opacity curve. Callers therefore update m_progress before calling this method.
            const qreal scaleValue =
                m_transition.scaleCurve ? m_transition.scaleCurve->valueForProgress(m_progress) : value;
            // With scaleFrom 0.95, a scale value of 0.5 gives 0.975, and an overshoot to 1.1 gives
            // 1.005. Only the opacity is clamped below, so the overshoot stays visible.
            const qreal scale = style == TransitionStyle::fadeScale
                                    ? m_transition.scaleFrom + (1.0 - m_transition.scaleFrom) * scaleValue
                                    : 1.0;
            m_effect->setState(std::clamp(value, 0.0, 1.0), scale, m_transition.scaleOrigin);
        }
    } else if (m_content && m_effect) {
        // The route changed its transition while fading (a sheet that became
        // a card): nothing may stay half drawn.
        m_content->setGraphicsEffect(nullptr);
    }
    if (style == TransitionStyle::slideUp)
        layoutContent();
    update();
    Q_EMIT animationValueChanged(value);
}

// Starts from the current progress, so a route closed halfway through its entrance turns round
// without a jump. Stopping an animation before its end does not emit finished(), so the
// interrupted run's done callback is never called.
void Route::runTransition(bool forward, std::function<void()> done)
{
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    const int duration = forward || m_transition.reverseDurationMs < 0 ? m_transition.durationMs
                                                                        : m_transition.reverseDurationMs;
    const qreal from = m_progress;
    const qreal to = forward ? 1.0 : 0.0;
    // Here done runs before this method returns, whereas an animated run calls it later from the
    // event loop. Callers have to cope with both.
    if (!Navigator::animationsEnabled() || duration <= 0 || m_transition.style == TransitionStyle::none) {
        m_progress = to;
        setAnimationValue(to);
        done();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    m_animation = animation;
    // The time shrinks with the distance left: leaving at progress 0.3 with a duration of 200 ms
    // takes 60 ms.
    animation->setDuration(qMax(1, qRound(duration * std::abs(to - from))));
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The curve maps the route's progress, whichever way it runs, so a
    // route leaves along the path it came in on, played backwards.
    QEasingCurve curve = m_transition.curve;
    animation->setEasingCurve(QEasingCurve::Linear);
    // The curve is captured by value, so a transition set during the run does not change it; the
    // style and scale curve are read afresh at each step.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, curve](const QVariant &v) {
        m_progress = v.toReal();
        setAnimationValue(curve.valueForProgress(m_progress));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, to, done = std::move(done)] {
        // The end value is set directly, without the curve, so the route rests at exactly 0 or 1
        // before done runs.
        m_progress = to;
        setAnimationValue(to);
        animation->deleteLater();
        done();
    });
    animation->start();
}

void Route::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    Q_EMIT currentChanged(current);
}

bool Route::reachable(const QWidget *widget) const
{
    // A widget counts as inside this route only when every route between it
    // and this one (nested navigators) is current there.
    for (const QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (auto *route = qobject_cast<const Route *>(w); route && !route->isCurrent())
            return false;
        // The top of the parent chain was reached without meeting this route, so the widget is not
        // inside it.
        if (!w->parentWidget())
            return false;
    }
    return widget != nullptr;
}

// Keeps a focus that is already inside and reachable; otherwise tries the last focused widget,
// then the initial one, and finally the route itself, so that key presses still arrive here.
void Route::focusInside()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && reachable(focus))
        return;
    if (m_lastFocus && isAncestorOf(m_lastFocus) && m_lastFocus->isVisible() && m_lastFocus->isEnabled()
        && reachable(m_lastFocus)) {
        m_lastFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_initialFocus && isAncestorOf(m_initialFocus) && m_initialFocus->isEnabled()) {
        m_initialFocus->setFocus(Qt::OtherFocusReason);
        return;
    }
    setFocus(Qt::OtherFocusReason);
}

void Route::paintEvent(QPaintEvent *)
{
    if (m_kind == RouteKind::page || m_barrierColor.alpha() == 0)
        return;
    QColor color = m_barrierColor;
    // The barrier fades with the transition: an alpha of 138 is about 69 at a value of 0.5. The
    // clamp keeps an overshooting curve from pushing the alpha out of range.
    color.setAlphaF(color.alphaF() * std::clamp(m_animationValue, 0.0, 1.0));
    QPainter(this).fillRect(rect(), color);
}

void Route::mousePressEvent(QMouseEvent *event)
{
    // The barrier takes every click that misses the content, so nothing
    // beneath the route can be reached while it is open.
    event->accept();
    m_barrierPressed = !contentContains(event->position().toPoint());
}

void Route::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool outside = !contentContains(event->position().toPoint());
    // Both press and release must miss the content, so a text selection dragged out onto the
    // barrier does not close the route. willPop() comes last because it runs a caller's function,
    // which should be asked only when the route would otherwise close.
    if (m_barrierPressed && outside && m_barrierDismissible && m_current && !m_popped && willPop())
        pop();
    m_barrierPressed = false;
}

bool Route::contentContains(const QPoint &point) const
{
    // With margins of 10, content at (50, 50) begins at (60, 60) for this test, so a click at (55,
    // 100) counts as outside.
    return m_content && m_content->geometry().marginsRemoved(m_content->contentsMargins()).contains(point);
}

void Route::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escapeDismissible()
        && m_current && !m_popped) {
        // Accepted even if willPop() refuses, so that the key does not travel on to an enclosing
        // route and close that instead.
        event->accept();
        if (willPop())
            pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Route::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

bool Route::focusNextPrevChild(bool next)
{
    // Tab cycles through this route only: the focus never wanders into a
    // route that lies beneath, nor out of a nested navigator's flow.
    QList<QWidget *> chain;
    // Qt's focus chain is a ring through the whole window, so the walk ends when it comes back to
    // this route.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && reachable(w))
            chain.append(w);
    }
    // Returning true with nothing to focus reports Tab as handled and keeps the focus where it is.
    if (chain.isEmpty())
        return true;
    QWidget *focus = QApplication::focusWidget();
    qsizetype index = chain.indexOf(focus);
    // When the focus is not in the chain, -1 makes Tab pick the first entry, and 0 makes Backtab
    // wrap to the last: with three entries, (0 - 1 + 3) % 3 is 2.
    if (index < 0)
        index = next ? -1 : 0;
    index = next ? (index + 1) % chain.size() : (index - 1 + chain.size()) % chain.size();
    chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Route::event(QEvent *event)
{
    // Content is built before it is pushed: once on a navigator it takes
    // the text scale of the window it landed in.
    if (event->type() == QEvent::ParentChange)
        TextScale::refresh(this);
    // The route has no layout of its own to react when the content's size hint changes, so it
    // places the content again on these events.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded)
        layoutContent();
    return QWidget::event(event);
}

} // namespace platform::ui
