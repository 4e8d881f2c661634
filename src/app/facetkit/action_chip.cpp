/*
 * Draws a square button that shows an icon or a label and explains itself with a tooltip. Two
 * single-shot timers, one started by hovering and one by a held press, both end in showTip(),
 * while Qt's own tooltip event is swallowed. Clicks come from QAbstractButton, so the overrides
 * pass presses, releases and hover on to it. Painting reads style and state afresh each time, so a
 * theme change needs only an update().
 */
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

using platform::ui::Theme;

AppActionChip::AppActionChip(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                             const QColor &color, const QString &tooltip, QWidget *parent,
                             const ActionChipStyle &style)
    : QAbstractButton(parent), m_st(style), m_color(color), m_tooltip(tooltip)
{
    setIcon(icon);
    setText(label);
    setFixedSize(m_st.side, m_st.side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tooltip.isEmpty() ? label : tooltip);
    platform::ui::TextScale::setTextRole(this, m_st.textRole, m_st.textWeight);
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this,
                [onPressed] { runControlAction(onPressed, QStringLiteral("ActionChip")); });
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(m_st.hoverTipMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &AppActionChip::showTip);
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(m_st.longPressMs);
    connect(&m_longPressTimer, &QTimer::timeout, this, &AppActionChip::showTip);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QColor AppActionChip::foregroundColor() const
{
    return m_color.isValid() ? m_color : m_st.content.color();
}

void AppActionChip::showTip()
{
    // Anchored under the middle of the bottom edge: a chip 40 wide and high asks for (20, 40).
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
    // A press acts: a tip still waiting for the hover delay would come up
    // over whatever the press opened.
    m_hoverTimer.stop();
    // Holding only brings the tip; it does not cancel the press, which the base class still turns
    // into a click on release.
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
    path.addRoundedRect(QRectF(rect()), m_st.radius, m_st.radius);
    painter.fillPath(path, m_st.background.color());
    // Without a colour of its own the chip tints its state layers with the overlay colour, while
    // foregroundColor() falls back to the content colour.
    const QColor base = m_color.isValid() ? m_color : m_st.overlay.color();
    if (const qreal overlay = m_st.states.overlay(isDown(), hasFocus(), underMouse()); overlay > 0)
        painter.fillPath(path, faded(base, overlay));
    // The pressed highlight with the splash of the press over it.
    if (isDown())
        painter.fillPath(path, faded(base, m_st.pressedSplash));
    const QColor foreground = foregroundColor();
    if (showsLabel()) {
        QFont font = this->font();
        // QFont takes only pixel sizes above zero, hence the floor of 1; a label size of 11 at
        // scale 1.3 gives 14.3, drawn at 14.
        font.setPixelSize(qMax(1, qRound(m_st.labelPixelSize * platform::ui::TextScale::resolve(this))));
        painter.setFont(font);
        painter.setPen(foreground);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    } else if (!icon().isNull()) {
        // The added 1 rounds an odd gap up: side 41 and icon 24 leave 9 before the icon and 8
        // after; side 40 leaves 8 on both.
        const int inset = (m_st.side - m_st.iconSize + 1) / 2;
        paintTintedIcon(painter, icon(), QRect(QPoint(inset, inset), QSize(m_st.iconSize, m_st.iconSize)), foreground);
    }
}

} // namespace facetkit
