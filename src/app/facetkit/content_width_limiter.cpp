#include "app/facetkit/content_width_limiter.h"

#include <QEvent>

namespace facetkit {

ContentWidthLimiter::ContentWidthLimiter(QWidget *child, int maxWidth, QWidget *parent)
    : QWidget(parent), m_child(child), m_maxWidth(qMax(0, maxWidth))
{
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
    }
    followChildHeightForWidth();
}

// A scroll area (and a parent without a layout) reads a widget's height for
// a width only when its size policy says it has one; without it, it sizes
// this by the child's size hint, which rows that wrap compute at a width
// they no longer have, and squeezes them.
void ContentWidthLimiter::followChildHeightForWidth()
{
    const bool has = hasHeightForWidth();
    if (sizePolicy().hasHeightForWidth() == has)
        return;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(has);
    setSizePolicy(policy);
}

void ContentWidthLimiter::setMaxWidth(int maxWidth)
{
    maxWidth = qMax(0, maxWidth);
    if (maxWidth == m_maxWidth)
        return;
    m_maxWidth = maxWidth;
    updateGeometry();
    placeChild();
}

QSize ContentWidthLimiter::sizeHint() const
{
    if (!m_child)
        return {0, 0};
    const QSize hint = m_child->sizeHint();
    return {qMin(hint.width(), m_maxWidth), hint.height()};
}

QSize ContentWidthLimiter::minimumSizeHint() const
{
    if (!m_child)
        return {0, 0};
    QSize hint = m_child->minimumSizeHint().expandedTo(m_child->minimumSize());
    return {qMin(hint.width(), m_maxWidth), hint.height()};
}

bool ContentWidthLimiter::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int ContentWidthLimiter::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(qMin(width, m_maxWidth)) : 0;
}

void ContentWidthLimiter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

bool ContentWidthLimiter::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The child's height changed (its text wrapped anew, its font grew):
        // whatever holds this reads the height again.
        followChildHeightForWidth();
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void ContentWidthLimiter::placeChild()
{
    if (!m_child)
        return;
    const int w = qBound(m_child->minimumWidth(), qMin(width(), m_maxWidth), m_child->maximumWidth());
    int h = height();
    // A child that does not grow vertically keeps its own height.
    if (!(m_child->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag)) {
        const int own = m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
        h = qMin(h, own);
    }
    h = qBound(m_child->minimumHeight(), h, m_child->maximumHeight());
    m_child->setGeometry((width() - w) / 2, 0, w, h);
}

} // namespace facetkit
