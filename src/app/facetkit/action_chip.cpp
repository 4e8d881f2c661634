#include "app/facetkit/action_chip.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/icon_paint.h"

#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace facetkit {

using platform::ui::ColorRole;
using platform::ui::Theme;

AppActionChip::AppActionChip(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                             const QColor &color, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_color(color), m_tooltip(tooltip)
{
    setIcon(icon);
    setText(label);
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tooltip.isEmpty() ? label : tooltip);
    platform::ui::TextScale::setTextRole(this, platform::ui::TextRole::bodyLarge, 600);
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this,
                [onPressed] { runControlAction(onPressed, QStringLiteral("ActionChip")); });
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(400);
    connect(&m_hoverTimer, &QTimer::timeout, this, &AppActionChip::showTip);
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(500);
    connect(&m_longPressTimer, &QTimer::timeout, this, &AppActionChip::showTip);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QColor AppActionChip::foregroundColor() const
{
    return m_color.isValid() ? m_color : Theme::instance().color(ColorRole::onSurfaceVariant);
}

void AppActionChip::showTip()
{
    if (!m_tooltip.isEmpty())
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), platform::ui::plainToolTip(m_tooltip), this);
}

bool AppActionChip::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Shown by our own timer, on the kit's delay.
        event->accept();
        return true;
    case QEvent::Enter:
        m_hoverTimer.start();
        update();
        break;
    case QEvent::Leave:
        m_hoverTimer.stop();
        m_longPressTimer.stop();
        QToolTip::hideText();
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void AppActionChip::mousePressEvent(QMouseEvent *event)
{
    m_longPressTimer.start();
    QAbstractButton::mousePressEvent(event);
}

void AppActionChip::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPressTimer.stop();
    QAbstractButton::mouseReleaseEvent(event);
}

void AppActionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, Theme::instance().color(ColorRole::surfaceContainerHighest));
    const QColor base = m_color.isValid() ? m_color : Theme::instance().color(ColorRole::onSurface);
    auto tint = [&](qreal alpha) {
        QColor overlay = base;
        overlay.setAlphaF(alpha);
        painter.fillPath(path, overlay);
    };
    if (isDown()) {
        // The pressed highlight with the splash of the press over it.
        tint(0.10);
        tint(0.18);
    } else if (hasFocus()) {
        tint(0.12);
    } else if (underMouse()) {
        tint(0.10);
    }
    const QColor foreground = foregroundColor();
    if (showsLabel()) {
        QFont font = this->font();
        font.setPixelSize(qMax(1, qRound(18 * platform::ui::TextScale::resolve(this))));
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    } else if (!icon().isNull()) {
        paintTintedIcon(painter, icon(), QRect(QPoint(13, 13), QSize(22, 22)), foreground);
    }
}

} // namespace facetkit
