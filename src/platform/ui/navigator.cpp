#include "platform/ui/navigator.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

namespace platform::ui {

namespace {
bool g_animationsEnabled = true;

// With CORVANE_LOG_ROUTES set, each change of a navigator's current route
// is logged with its content's name, so a script driving the real window
// can tell which screen a step reached.
void logCurrentRoute(const Route *route)
{
    static const bool enabled = qEnvironmentVariableIsSet("CORVANE_LOG_ROUTES");
    if (!enabled || !route)
        return;
    const QWidget *content = route->content();
    QString name = content ? content->objectName() : QString();
    if (name.isEmpty() && content)
        name = QString::fromLatin1(content->metaObject()->className());
    qDebug().noquote() << "[Navigator] current route:" << name;
}
} // namespace

void RouteCompletion::complete(std::any value)
{
    if (m_done || m_scheduled)
        return;
    m_scheduled = true;
    m_value = std::move(value);
    // Whoever awaits the push runs on the next turn of the loop, after the
    // navigator has finished rearranging its stack.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_done = true;
            Q_EMIT completed();
        },
        Qt::QueuedConnection);
}

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &Navigator::onFocusChanged);
}

Navigator::~Navigator()
{
    // Routes still on the stack end with nothing as they are destroyed.
    const auto routes = m_routes;
    m_routes.clear();
    for (Route *route : routes) {
        route->m_popped = true;
        route->m_navigator = nullptr;
    }
}

Navigator *Navigator::maybeOf(const QWidget *widget, bool root)
{
    Navigator *found = nullptr;
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            found = navigator;
            if (!root)
                break;
        }
    }
    return found;
}

Navigator *Navigator::of(const QWidget *widget, bool root)
{
    if (Navigator *navigator = maybeOf(widget, root))
        return navigator;
    throw StateError(QStringLiteral("No navigator above this widget"));
}

void Navigator::setAnimationsEnabled(bool enabled) { g_animationsEnabled = enabled; }
bool Navigator::animationsEnabled() { return g_animationsEnabled; }

std::shared_ptr<RouteCompletion> Navigator::pushRoute(Route *route, std::function<bool(Route *)> keep,
                                                      std::any resultForRemoved)
{
    if (!route)
        throw ArgumentError(QStringLiteral("No route to push"));
    if (route->m_navigator)
        throw StateError(QStringLiteral("The route is already on a navigator"));
    auto completion = std::make_shared<RouteCompletion>();
    route->m_completion = completion;
    route->m_navigator = this;

    Route *previousTop = currentRoute();
    QWidget *focus = QApplication::focusWidget();
    if (previousTop && focus && previousTop->isAncestorOf(focus))
        previousTop->m_lastFocus = focus;
    if (focus && focus != window() && holdsFocus(focus))
        route->m_returnFocus = focus;
    QList<Route *> removed;
    if (keep) {
        for (Route *r : m_routes) {
            if (!keep(r))
                removed.append(r);
        }
    }

    // Routes the push removes end now, but stay drawn beneath the new one
    // until it has entered, so the screen never flashes what lies below.
    QList<QPointer<Route>> leaving;
    for (Route *r : removed) {
        m_routes.removeOne(r);
        r->m_popped = true;
        r->setCurrent(false);
        r->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (r->m_completion)
            r->m_completion->complete(resultForRemoved);
        leaving.append(r);
    }
    auto dropLeaving = [this, leaving] {
        for (const QPointer<Route> &r : leaving) {
            if (r)
                finishRemoval(r, false);
        }
    };

    route->setParent(this);
    route->setGeometry(rect());
    route->m_progress = 0.0;
    route->setAnimationValue(0.0);
    m_routes.append(route);
    route->show();
    route->raise();
    updateCurrent(previousTop);
    if (!leaving.isEmpty())
        connect(route, &QObject::destroyed, this, dropLeaving);
    QPointer<Route> guard(route);
    route->runTransition(true, [this, guard, dropLeaving] {
        dropLeaving();
        if (!guard)
            return;
        Q_EMIT guard->entered();
        updateVisibility();
    });
    Q_EMIT routesChanged();
    return completion;
}

void Navigator::pop(std::any value)
{
    if (canPop())
        removeRoute(currentRoute(), std::move(value));
}

bool Navigator::maybePop()
{
    Route *top = currentRoute();
    if (!top || !canPop())
        return false;
    if (top->willPop())
        removeRoute(top, std::any());
    return true;
}

void Navigator::removeRoute(Route *route, std::any value)
{
    if (!route || !m_routes.contains(route))
        return;
    const bool wasTop = route == currentRoute();
    QWidget *focus = QApplication::focusWidget();
    // A route that let its focus go before it closed (a picker clears its
    // search field as it picks) leaves it nowhere: that focus was the
    // leaving route's too, and goes back where it was as well.
    const bool focusWasInside =
        (focus && route->isAncestorOf(focus)) || (wasTop && window()->isActiveWindow() && (!focus || focus == window()));
    m_routes.removeOne(route);
    route->m_popped = true;
    if (route->m_completion)
        route->m_completion->complete(std::move(value));
    route->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (wasTop) {
        route->setCurrent(false);
        // Whatever the leaving route covered comes back into view under it.
        for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
            m_routes[i]->show();
            if (m_routes[i]->opaque())
                break;
        }
        route->raise();
        updateCurrent(nullptr);
        if (focusWasInside && currentRoute()) {
            // The focus goes back where it was before the route came, when
            // that is still in view: in the route now on top, or beside this
            // navigator in the route that holds it (a card's own fields).
            Route *top = currentRoute();
            QWidget *back = route->m_returnFocus;
            const bool canReturn = back && back->isVisible() && back->isEnabled()
                                   && (isAncestorOf(back) ? top->isAncestorOf(back) && top->reachable(back)
                                                          : holdsFocus(back));
            if (canReturn)
                back->setFocus(Qt::OtherFocusReason);
            else
                top->focusInside();
        }
        finishRemoval(route, true);
    } else {
        finishRemoval(route, false);
        // It may have been the page that kept the routes beneath it hidden.
        updateVisibility();
    }
    Q_EMIT routesChanged();
}

void Navigator::finishRemoval(Route *route, bool animate)
{
    QPointer<Route> guard(route);
    if (!animate) {
        route->hide();
        route->deleteLater();
        return;
    }
    m_exiting.append(guard);
    route->runTransition(false, [this, guard] {
        m_exiting.removeAll(guard);
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    });
}

void Navigator::updateCurrent(Route *previousTop)
{
    Route *top = currentRoute();
    for (Route *r : m_routes)
        r->setCurrent(r == top);
    if (previousTop && previousTop != top)
        previousTop->setCurrent(false);
    if (!top)
        return;
    if (top != previousTop)
        logCurrentRoute(top);
    // Only move the focus when it is this navigator's to move: a nested
    // navigator must not pull the focus out of an outer sheet.
    if (holdsFocus(QApplication::focusWidget()) && isVisible())
        top->focusInside();
}

bool Navigator::holdsFocus(const QWidget *focus) const
{
    // The focus is this navigator's when it is inside it, nowhere, or in the
    // route that holds this navigator (a card whose own content lies beside
    // the sheets it shows). A navigator in a covered route has no say.
    if (!focus || focus == window() || isAncestorOf(focus))
        return true;
    Route *enclosing = Route::of(parentWidget());
    return enclosing && enclosing->isAncestorOf(focus) && enclosing->reachable(focus);
}

void Navigator::updateVisibility()
{
    // Routes beneath a page that has fully entered are not drawn at all.
    bool covered = false;
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        Route *r = m_routes[i];
        r->setVisible(!covered);
        if (r->opaque() && r->animationValue() >= 1.0)
            covered = true;
    }
}

void Navigator::onFocusChanged(QWidget *, QWidget *now)
{
    Route *top = currentRoute();
    if (!now || !top || !isAncestorOf(now))
        return;
    if (top->isAncestorOf(now) && top->reachable(now))
        return;
    if (now == top)
        return;
    // The focus may not rest in a covered route: hand it back to the top one.
    QTimer::singleShot(0, top, [top] {
        QWidget *focus = QApplication::focusWidget();
        if (top->isCurrent() && focus && !(top->isAncestorOf(focus) && top->reachable(focus)) && focus != top) {
            if (Navigator *nav = top->navigator(); nav && nav->isAncestorOf(focus))
                top->focusInside();
        }
    });
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (Route *r : m_routes)
        r->setGeometry(rect());
    for (const auto &r : m_exiting) {
        if (r)
            r->setGeometry(rect());
    }
}

} // namespace platform::ui
