#include "app/facetkit/badge.h"

#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace facetkit {

namespace {
constexpr qreal kRing = 1.5;

} // namespace

QString badgeText(int count)
{
    if (count < 1)
        return {};
    return count <= 99 ? QString::number(count) : QStringLiteral("99+");
}

BadgeCapsule::BadgeCapsule(int count, const QColor &ringColor, const QColor &fillColor, QWidget *parent)
    : QWidget(parent), m_count(count), m_ring(ringColor), m_fill(fillColor.isValid() ? fillColor : kAccent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // 11 at weight 600, at the text scale of where the badge is shown.
    platform::ui::TextScale::setTextRole(this, platform::ui::TextRole::labelSmall, 600);
}

void BadgeCapsule::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        relayoutBadge();
    }
}

void BadgeCapsule::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    relayoutBadge();
    update();
}

void BadgeCapsule::relayoutBadge()
{
    resize(sizeHint());
}

QSize BadgeCapsule::sizeHint() const
{
    if (m_count < 1)
        return {0, 0};
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int ring = int(std::ceil(kRing));
    return {qMax(18, textWidth + 10) + 2 * ring, 18 + 2 * ring};
}

void BadgeCapsule::paintEvent(QPaintEvent *)
{
    if (m_count < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ring = std::ceil(kRing);
    const QRectF capsule = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
    // The ring lies outside the capsule's edge.
    QPainterPath outer;
    outer.addRoundedRect(capsule.adjusted(-kRing, -kRing, kRing, kRing), 9 + kRing, 9 + kRing);
    painter.fillPath(outer, m_ring);
    QPainterPath inner;
    inner.addRoundedRect(capsule, 9, 9);
    painter.fillPath(inner, m_fill);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // "99+" reads the same in a right-to-left layout.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, text());
}

BadgeWidget::BadgeWidget(int count, int right, int top, const QColor &ringColor, const QColor &fillColor,
                         QWidget *parent)
    : BadgeCapsule(count, ringColor, fillColor, parent), m_right(right), m_top(top)
{
    if (parent)
        parent->installEventFilter(this);
    relayoutBadge();
}

// A wider count grows to the left; the right edge stays put.
void BadgeWidget::relayoutBadge()
{
    if (!parentWidget())
        return;
    const QSize size = sizeHint();
    setGeometry(parentWidget()->width() - m_right - size.width(), m_top, size.width(), size.height());
    raise();
}

bool BadgeWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayoutBadge();
    return false;
}

} // namespace facetkit
