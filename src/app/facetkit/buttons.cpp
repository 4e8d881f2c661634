/*
 * Gives the pill-shaped buttons their shared behaviour and paints the filled and the outlined
 * form. ActionButton holds one action, plain or asynchronous, and is enabled only while it has one
 * and is not busy. A click ends in handlePress; an asynchronous action keeps the button busy until
 * its task ends, whether it succeeds or fails. The subclasses paint their own background or
 * border, then leave icon, spinner and label to paintContent. Painting and child placement both
 * start from faceRect, the widget without its margins.
 */
#include "app/facetkit/buttons.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/icon_paint.h"
#include "app/facetkit/keyboard_focus.h"
#include "app/facetkit/tokens.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace facetkit {

using platform::ui::ColorRole;
using platform::ui::TextScale;
using platform::ui::Theme;

QString toString(PrimaryButtonIconPosition position)
{
    return position == PrimaryButtonIconPosition::left ? QStringLiteral("PrimaryButtonIconPosition.left")
                                                       : QStringLiteral("PrimaryButtonIconPosition.right");
}

ActionButton::ActionButton(const ButtonStyle &style, QWidget *parent)
    : QAbstractButton(parent), m_st(style), m_margin(style.margin), m_ring(this)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TextScale::setTextRole(this, m_st.textRole, m_st.textWeight);
    connect(this, &QAbstractButton::clicked, this, &ActionButton::handlePress);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // No action is set yet, so the button starts out disabled.
    updateEnabled();
}

void ActionButton::setAction(Action action)
{
    m_action = std::move(action);
    // The two kinds exclude each other: setting one drops the other, so handlePress finds at most
    // one.
    m_asyncAction = nullptr;
    updateEnabled();
}

void ActionButton::setAsyncAction(AsyncAction action)
{
    m_asyncAction = std::move(action);
    m_action = nullptr;
    updateEnabled();
}

void ActionButton::clearAction()
{
    m_action = nullptr;
    m_asyncAction = nullptr;
    updateEnabled();
}

void ActionButton::setLabel(const QString &label)
{
    setText(label);
    // The label's width is part of sizeHint, so a layout has to ask again.
    updateGeometry();
}

void ActionButton::setChild(QWidget *child)
{
    // Deleted later, so the old child lives on until control is back in the event loop, even if
    // the call came from one of its own handlers.
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (child) {
        child->setParent(this);
        // Clicks fall through to the button, which would otherwise not see a press on its child.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown.
        child->show();
        placeChild();
    }
    updateGeometry();
    update();
}

void ActionButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QColor ActionButton::color() const
{
    // An invalid colour means none was set. The style's fill is looked up at each call, so it can
    // follow the theme.
    return m_color.isValid() ? m_color : m_st.fill.color();
}

void ActionButton::setMargin(const QMargins &margin)
{
    m_margin = margin;
    updateGeometry();
    // A new margin moves the face without resizing the widget, so no resize event would place the
    // child again.
    placeChild();
}

void ActionButton::setBottomSafe(bool bottomSafe)
{
    m_bottomSafe = bottomSafe;
    updateGeometry();
    placeChild();
}

QMargins ActionButton::effectiveMargin() const
{
    QMargins margin = m_margin;
    // The larger of the two counts, not their sum: a margin of 12 with a bottom padding of 34
    // gives 34.
    if (m_bottomSafe)
        margin.setBottom(qMax(margin.bottom(), qRound(effectiveBottomPadding())));
    return margin;
}

QRect ActionButton::faceRect() const
{
    return rect().marginsRemoved(effectiveMargin());
}

QSize ActionButton::sizeHint() const
{
    int content = 0;
    if (m_child) {
        content = m_child->sizeHint().width();
    } else {
        // Room for the spinner, so the button keeps its width while busy.
        content = m_st.iconSize + m_st.gap + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    }
    const QMargins margin = effectiveMargin();
    return {content + m_st.padding + margin.left() + margin.right(), m_st.height + margin.top() + margin.bottom()};
}

QSize ActionButton::minimumSizeHint() const
{
    const QMargins margin = effectiveMargin();
    // The face may shrink until it is as wide as it is high, where its two round ends meet in a
    // circle.
    return {m_st.height + margin.left() + margin.right(), m_st.height + margin.top() + margin.bottom()};
}

void ActionButton::handlePress()
{
    // A click signal that arrives while the task is running is dropped, so two runs do not
    // overlap.
    if (m_busy)
        return;
    // A plain action never makes the button busy.
    if (m_action) {
        runControlAction(m_action, QStringLiteral("Buttons"));
        return;
    }
    if (!m_asyncAction)
        return;
    // The action is passed by value into a lambda without captures, so the coroutine keeps its own
    // copy and a later setAction or clearAction cannot destroy it during the run. QCoro starts a
    // task at once, so the action has already run to its first suspension when the button turns
    // busy.
    QCoro::Task<void> task = [](AsyncAction action) -> QCoro::Task<void> { co_await action(); }(m_asyncAction);
    setBusy(true);
    // The button is held through a QPointer because it may be deleted before the task ends.
    auto watch = [](QPointer<ActionButton> self, QCoro::Task<void> running) -> QCoro::Task<void> {
        std::exception_ptr error;
        try {
            co_await std::move(running);
        } catch (...) {
            // Kept rather than rethrown here, so that the busy state is cleared after a failure
            // too.
            error = std::current_exception();
        }
        if (self)
            self->setBusy(false);
        // The action reports its own failures; one that does not is only
        // logged here.
        if (error)
            std::rethrow_exception(error);
    };
    platform::spawn(watch(this, std::move(task)), QStringLiteral("[Buttons] action"));
}

void ActionButton::setBusy(bool busy)
{
    // Listeners hear only real changes.
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_ring.setRunning(showsSpinner());
    updateEnabled();
    update();
    // Emitted last, so a listener finds the enabled state already up to date.
    Q_EMIT busyChanged(busy);
}

void ActionButton::updateEnabled()
{
    setEnabled(hasAction() && !m_busy);
}

void ActionButton::placeChild()
{
    if (!m_child)
        return;
    const QRect face = faceRect();
    // A child larger than the face is cut down to it: one asking for 300 by 20 in a face of 200 by
    // 48 gets 200 by 20, centred.
    QSize size = m_child->sizeHint().boundedTo(face.size());
    QRect target(QPoint(0, 0), size);
    target.moveCenter(face.center());
    m_child->setGeometry(target);
}

void ActionButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    KeyboardFocus::setRingMargins(this, effectiveMargin());
    placeChild();
}

void ActionButton::paintContent(QPainter &painter, const QColor &foreground, bool iconFirst)
{
    // A child stands in for the label, the icon and the spinner alike.
    if (m_child)
        return;
    const QRect face = faceRect();
    const QFontMetricsF metrics(font());
    // A label alone is centred on the face; the icon part takes room only
    // when there is an icon or a spinner to draw in it.
    const bool hasIconPart = showsSpinner() || !icon().isNull();
    const int iconSize = hasIconPart ? m_st.iconSize : 0;
    const int gap = hasIconPart ? m_st.gap : 0;
    // The label gives way when space is short. With a face of 300, an icon of 20, a gap of 8 and a
    // label room of 24, it gets at most 248. A text measured at 100 takes 101, so the whole group
    // is 129 wide and starts 85 from the face's left edge. A very narrow face gives a width of 0.
    const int labelWidth = qMax(0, qMin(int(std::ceil(metrics.horizontalAdvance(text()))) + 1,
                                        face.width() - iconSize - gap - m_st.labelRoom));
    const int total = iconSize + gap + labelWidth;
    const int x = face.left() + (face.width() - total) / 2;
    const int y = face.center().y();

    // Laid out left to right, then mirrored in right to left, so the icon
    // part stands at the start side of the label (or at its end).
    auto place = [&](const QRect &box) { return QStyle::visualRect(layoutDirection(), face, box); };
    auto drawIconPart = [&](int left) {
        if (!hasIconPart)
            return;
        const QRect box = place(QRect(left, y - iconSize / 2, iconSize, iconSize));
        // The spinner takes the icon's slot, so a button with an icon keeps its label in place
        // when it turns busy.
        if (showsSpinner())
            paintProgressRing(painter, box, foreground, m_st.spinnerStroke, m_ring.phase());
        else
            paintTintedIcon(painter, icon(), box, foreground);
    };
    auto drawLabel = [&](int left) {
        painter.setPen(foreground);
        painter.setFont(font());
        const QRect box = place(QRect(left, face.top(), labelWidth, face.height()));
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                         metrics.elidedText(text(), Qt::ElideRight, labelWidth));
    };
    // Both orders fill the same total width, so the group stays centred either way.
    if (iconFirst) {
        drawIconPart(x);
        drawLabel(x + iconSize + gap);
    } else {
        drawLabel(x);
        drawIconPart(x + labelWidth + gap);
    }
}

PrimaryButton::PrimaryButton(const QString &label, QWidget *parent, const ButtonStyle &style)
    : ActionButton(style, parent)
{
    setLabel(label);
}

void PrimaryButton::setIconPosition(PrimaryButtonIconPosition position)
{
    m_iconPosition = position;
    update();
}

void PrimaryButton::setFullWidth(bool fullWidth)
{
    m_fullWidth = fullWidth;
    // Expanding lets the button fill its row; Maximum stops it at its size hint.
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect face = faceRect();
    // A disabled button keeps its colour while busy, so the spinner reads as
    // work in progress rather than as a dead control.
    const bool looksEnabled = isEnabled() || isBusy();
    const QColor background =
        looksEnabled ? color() : m_st.disabled.withAlpha(m_st.states.disabledContainer).color();
    const QColor foreground =
        looksEnabled ? m_st.content.color() : m_st.disabled.withAlpha(m_st.states.disabledContent).color();
    QPainterPath path;
    // Half the height as radius makes the ends full half circles: 24 for a face 48 high.
    path.addRoundedRect(face, face.height() / 2.0, face.height() / 2.0);
    painter.fillPath(path, background);
    // The state layer lies over the background and under the content, and is left out on a button
    // that looks disabled.
    if (const qreal overlay = m_st.states.overlay(isDown(), hasFocus(), underMouse()); looksEnabled && overlay > 0)
        painter.fillPath(path, m_st.overlay.withAlpha(overlay).color());
    // Left here means the start side: paintContent mirrors the row, so in right to left the icon
    // stands on the right.
    paintContent(painter, foreground, m_iconPosition == PrimaryButtonIconPosition::left);
}

SecondaryButton::SecondaryButton(const QString &label, QWidget *parent, const ButtonStyle &style)
    : ActionButton(style, parent)
{
    setLabel(label);
}

void SecondaryButton::setOnDark(bool onDark)
{
    m_onDark = onDark;
    update();
}

void SecondaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool looksEnabled = isEnabled() || isBusy();
    // On a dark ground the style's own colours apply and a colour given by setColor is not used.
    QColor foreground = m_onDark ? m_st.onDarkContent.color() : color();
    QColor border = m_onDark ? m_st.onDarkBorder.color() : color();
    // Comes after the choice above, so a disabled button looks the same on either ground.
    if (!looksEnabled) {
        foreground = m_st.disabled.withAlpha(m_st.states.disabledContent).color();
        border = m_st.disabled.withAlpha(m_st.states.disabledContainer).color();
    }
    const qreal width = m_onDark ? m_st.onDarkBorderWidth : m_st.borderWidth;
    // The pen is centred on the path, so the path moves in by half its width: a border of 2 is
    // inset by 1 and stays wholly inside the face.
    const QRectF face = QRectF(faceRect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(face, face.height() / 2.0, face.height() / 2.0);
    // The state layer takes the colour of the content, whatever it is.
    if (const qreal overlay = m_st.states.overlay(isDown(), hasFocus(), underMouse()); looksEnabled && overlay > 0)
        painter.fillPath(path, faded(foreground, overlay));
    painter.setPen(QPen(border, width));
    painter.drawPath(path);
    // This form has no icon position to choose; its icon part stands at the start side.
    paintContent(painter, foreground, true);
}

} // namespace facetkit
