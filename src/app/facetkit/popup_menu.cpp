/*
 * Records where the user last pressed and opens popups beside that place. An application-wide
 * event filter stores each press as a global point; preparePopupMenu turns it into an anchor rect,
 * wraps the content in a scope widget and gives the route a placement callback that works out the
 * popup's rect and the point it grows from. Size changes travel upwards as layout requests, from
 * the content through the card to the scope. The filter has to be installed first: until a press
 * is recorded, popups open at the window's centre.
 */
#include "app/facetkit/popup_menu.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/sheet_blocks.h"
#include "platform/core/errors.h"
#include "platform/ui/text_scale.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

namespace facetkit {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;
using platform::ui::RouteTransition;
using platform::ui::TransitionStyle;

// ---- the last press ----

LastPointerPosition &LastPointerPosition::instance()
{
    // Never deleted, so no destructor runs during static teardown, after the application object
    // has gone.
    static auto *self = new LastPointerPosition;
    return *self;
}

void LastPointerPosition::install()
{
    LastPointerPosition &self = instance();
    // A call made before the application object exists leaves m_installed false, so a later call
    // can still install the filter.
    if (self.m_installed || !qApp)
        return;
    self.m_installed = true;
    qApp->installEventFilter(&self);
}

std::optional<QPoint> LastPointerPosition::global()
{
    return instance().m_global;
}

std::optional<QPoint> LastPointerPosition::inWindow(const QWidget *window)
{
    const std::optional<QPoint> at = global();
    if (!at || !window)
        return std::nullopt;
    // Mapped when asked, not when pressed: a window moved in between gives a different local
    // point, and a press in another window can lie outside this one.
    return window->mapFromGlobal(*at);
}

QPoint LastPointerPosition::record(const QPoint &globalPosition)
{
    instance().m_global = globalPosition;
    return globalPosition;
}

void LastPointerPosition::reset()
{
    LastPointerPosition &self = instance();
    // An empty m_global is enough to make the next press count as new, because the filter's test
    // for a repeat needs a recorded position.
    self.m_global.reset();
    self.m_lastTimestamp = 0;
    self.m_lastPosition = {};
}

bool LastPointerPosition::eventFilter(QObject *watched, QEvent *event)
{
    // Qt delivers the second press of a quick pair to a widget as a double click, so both types
    // are needed to catch every press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto *press = static_cast<const QMouseEvent *>(event);
        const QPoint at = press->globalPosition().toPoint();
        // One press reaches the filter once for its window and again for
        // every widget it is offered to; it counts once.
        const bool seen = press->timestamp() == m_lastTimestamp && at == m_lastPosition && m_global;
        if (!seen) {
            m_lastTimestamp = press->timestamp();
            m_lastPosition = at;
            // Stored before the signal goes out, so a slot that calls global() already reads this
            // press.
            record(at);
            Q_EMIT pressed(at);
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- placement ----

QSize popupMenuMaxSize(const QSize &window, int margin)
{
    // A window narrower than both margins gives 0, not a negative size: width 10 with margin 8
    // would be -6.
    return {qMax(0, window.width() - 2 * margin), qMax(0, window.height() - 2 * margin)};
}

// Works in coordinates whose origin is the window's top left. Example: anchor (700, 500) sized
// 80x30, window 800x600, child 200x150, margin 8, gap 2. 700 + 200 passes 792, so x becomes 780 -
// 200 = 580; 532 + 150 passes 592, so y becomes 500 - 150 - 2 = 348. Both lie within the limits,
// and the answer is (580, 348).
QPoint popupMenuPosition(const QRect &anchor, const QSize &window, const QSize &child, int margin, int gap)
{
    const int W = window.width();
    const int H = window.height();
    const int w = child.width();
    const int h = child.height();
    // Added up by hand because QRect::right() and bottom() answer one less than position plus
    // size.
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();
    int x = anchor.x();
    if (x + w > W - margin)
        x = anchorRight - w;
    int y = anchorBottom + gap;
    if (y + h > H - margin)
        y = anchor.y() - h - gap;
    // The window may be too small for the card: the start edges win.
    x = qMax(margin, qMin(x, W - w - margin));
    y = qMax(margin, qMin(y, H - h - margin));
    return {x, y};
}

QRect popupAnchorAt(QWidget *window, const QPoint &point)
{
    if (window) {
        // childAt gives the innermost widget, often a label or icon inside the button, so the
        // search climbs towards the window and stops at the first button.
        for (QWidget *w = window->childAt(point); w && w != window; w = w->parentWidget()) {
            bool button = qobject_cast<QAbstractButton *>(w) != nullptr;
            if (!button) {
                // Finds custom widgets that act as buttons without deriving from QAbstractButton.
                // It is asked only when the cheaper cast has failed.
                if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w)) {
                    const QAccessible::Role role = face->role();
                    button = role == QAccessible::Button || role == QAccessible::ButtonMenu
                             || role == QAccessible::ButtonDropDown;
                }
            }
            // A button without a visible area can't anchor anything, so the climb goes on to its
            // parents.
            if (button && w->isVisible() && !w->size().isEmpty())
                return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        }
    }
    // With an empty anchor the popup's corner hangs just below the press: point (100, 100) and gap
    // 2 give (100, 102) when there is room.
    return QRect(point, QSize(0, 0));
}

// ---- scope, card, item ----

DesktopPopupMenuScope::DesktopPopupMenuScope(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    if (child) {
        // Reparenting comes first because isIn() walks the parent chain: only from here on does it
        // find this scope for the widgets inside.
        child->setParent(this);
        // The card's shadow counts as outside the popup.
        setContentsMargins(child->contentsMargins());
        // Menus inside take their compact form before anything is measured.
        if (auto *menu = qobject_cast<AppBottomSheetMenu *>(child))
            menu->syncForm();
        // findChildren searches all levels below the child but leaves out the child itself, hence
        // the separate cast before it.
        for (AppBottomSheetMenu *menu : child->findChildren<AppBottomSheetMenu *>())
            menu->syncForm();
        for (AppBottomSheetMenuItem *item : child->findChildren<AppBottomSheetMenuItem *>())
            item->syncForm();
    }
}

bool DesktopPopupMenuScope::isIn(const QWidget *widget)
{
    // The walk starts at the parent, so a scope does not count as being inside itself. Null
    // answers false.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (qobject_cast<const DesktopPopupMenuScope *>(w))
            return true;
    }
    return false;
}

QSize DesktopPopupMenuScope::sizeHint() const
{
    // Passed on as it is: the scope's margins only copy the child's, and adding them here would
    // count the shadow twice.
    return m_child ? m_child->sizeHint() : QSize();
}

void DesktopPopupMenuScope::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The child gets the full rect, not contentsRect(), since it keeps the same margins free
    // itself.
    if (m_child)
        m_child->setGeometry(rect());
}

bool DesktopPopupMenuScope::event(QEvent *event)
{
    // The scope has no layout, so Qt reports a child's changed size hint with this event.
    // updateGeometry() hands the news on to the scope's own parent.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

DesktopPopupMenuCard::DesktopPopupMenuCard(QWidget *child, int maxWidth, const PopupMenuStyle &style, QWidget *parent)
    : SheetSurface(style.card, parent), m_content(child), m_maxWidth(maxWidth)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so its rows fill the card even when they ask for
    // less.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    scroll->setWidget(child);
    if (child) {
        // Has to come after setWidget(), which turns the content's background filling on and would
        // hide the card's surface.
        child->setAutoFillBackground(false);
        child->installEventFilter(this);
    }
    setChild(scroll);
}

bool DesktopPopupMenuCard::eventFilter(QObject *watched, QEvent *event)
{
    // The rows take the window's text scale only once placed: the scroll
    // area keeps their new size to itself, so the card passes it on and the
    // popup is placed again at its new size.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return SheetSurface::eventFilter(watched, event);
}

QSize DesktopPopupMenuCard::sizeHint() const
{
    // As wide as the widest row, but no wider than allowed; as tall as all
    // rows (the placement limits it to the window and the rest scrolls).
    const QMargins m = contentsMargins();
    if (!m_content)
        return QSize(0, 0).grownBy(m);
    const int width = qMin(m_maxWidth, m_content->sizeHint().width());
    // The height is asked for at the capped width, since text that wraps needs more lines there
    // than at its preferred width.
    const int height =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return QSize(width, height).grownBy(m);
}

DesktopPopupMenuItem::DesktopPopupMenuItem(const QString &icon, const QString &label, const QColor &textColor,
                                           std::function<void()> onTap, const QColor &iconColor,
                                           const SheetMenuStyle &style, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_textColor(textColor), m_iconColor(iconColor), m_style(style)
{
    detail::setUpMenuRow(this, label);
    platform::ui::TextScale::setTextRole(this, style.popupLabelRole, style.popupLabelWeight);
    connect(this, &QAbstractButton::clicked, this,
            [action = std::move(onTap)] { runControlAction(action, QStringLiteral("PopupMenu")); });
}

QSize DesktopPopupMenuItem::sizeHint() const
{
    return detail::menuRowSize(this, detail::popupRowMetrics(m_style), text());
}

void DesktopPopupMenuItem::paintEvent(QPaintEvent *)
{
    const SheetMenuStyle &s = m_style;
    // An invalid colour, such as the default iconColor, falls back to the style's colour at each
    // paint.
    detail::paintMenuRow(this, detail::popupRowMetrics(s), m_icon,
                         m_iconColor.isValid() ? m_iconColor : s.icon.color(),
                         text(), m_textColor.isValid() ? m_textColor : s.label.color(), s.states);
}

// ---- presenting ----

namespace detail {

Presentation preparePopupMenu(QWidget *context, QWidget *content, const PopupMenuStyle &style)
{
    QToolTip::hideText();
    // The caller in the header is a coroutine, so what is thrown here reaches whoever awaits its
    // task.
    if (!context)
        throw platform::ArgumentError(QStringLiteral("A popup needs the widget it is opened from"));
    if (!content)
        throw platform::ArgumentError(QStringLiteral("The popup's builder gave no widget"));
    Navigator *root = Navigator::of(context, true);
    QWidget *window = context->window();

    // Where the user last pressed (or the middle before any press), at the
    // button found there.
    const QPoint point = LastPointerPosition::inWindow(window).value_or(window->rect().center());
    const QRect inWindow = popupAnchorAt(window, point);
    // The anchor was found in window coordinates and moves into the navigator's. QWidget::mapFrom
    // requires the window to be an ancestor of the navigator.
    const QRect anchor(root->mapFrom(window, inWindow.topLeft()), inWindow.size());

    auto *scope = new DesktopPopupMenuScope(content);
    auto *route = new Route(RouteKind::popup, scope);
    route->setAccessibleName(QStringLiteral("dismiss"));
    RouteTransition transition;
    transition.durationMs = style.durationMs;
    transition.curve = QEasingCurve::OutCubic;
    // OutBack runs past its end value and settles back, which OutCubic does not do.
    transition.scaleCurve = QEasingCurve::OutBack;
    transition.style = TransitionStyle::fadeScale;
    transition.scaleFrom = style.scaleFrom;
    route->setTransition(transition);
    const int margin = style.edgeMargin;
    const int gap = style.anchorGap;
    // The anchor is captured by value and stays where it was at opening, while the scope's size is
    // read anew on each call, so a popup that grows is placed again at the same anchor.
    route->setPlacement([route, scope, anchor, margin, gap](const QRect &area, QWidget *) {
        const QMargins m = scope->contentsMargins();
        // Placement and limits apply to the visible card without its shadow. A hint of 240x340
        // with margins of 20 counts as 200x300; the shadow is added back afterwards and may reach
        // into the edge margin.
        const QSize card = (scope->sizeHint().shrunkBy(m)).boundedTo(popupMenuMaxSize(area.size(), margin));
        const QPoint at = popupMenuPosition(anchor, area.size(), card, margin, gap) + area.topLeft();
        const QRect outer = QRect(at, card).marginsAdded(m);
        // The popup grows out of its anchor: the anchor's centre as a
        // fraction of the popup (outside 0..1 when the anchor lies beyond).
        RouteTransition t = route->transition();
        const QPointF centre = QRectF(anchor).center();
        // Example: a popup at (580, 348) sized 200x150 with the anchor's centre at (740, 515)
        // gives (0.8, 1.11), a point just below its bottom edge. An empty side uses the middle,
        // which avoids dividing by zero.
        t.scaleOrigin = QPointF(outer.width() > 0 ? (centre.x() - outer.x()) / outer.width() : 0.5,
                                outer.height() > 0 ? (centre.y() - outer.y()) / outer.height() : 0.5);
        // t is a copy, so the new origin takes effect only once it is stored back.
        route->setTransition(t);
        return outer;
    });
    return {root, route};
}

} // namespace detail

} // namespace facetkit
