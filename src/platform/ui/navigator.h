#pragma once

#include "platform/core/errors.h"
#include "platform/ui/route.h"

#include <QList>
#include <QWidget>
#include <qcoro6/qcoro/qcorosignal.h>
#include <qcoro6/qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace platform::ui {

// Carries a route's result to whoever awaits its push. It outlives the route:
// the awaiting task holds it, and the route hands its value over on a later
// turn of the event loop, never from inside pop() or a destructor.
class RouteCompletion : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    const std::any &value() const { return m_value; }
    void complete(std::any value);

    template <typename T>
    std::optional<T> valueAs() const
    {
        if constexpr (std::is_same_v<T, std::any>) {
            if (!m_value.has_value())
                return std::nullopt;
            return m_value;
        } else {
            if (!m_value.has_value())
                return std::nullopt;
            if (const T *typed = std::any_cast<T>(&m_value))
                return *typed;
            throw StateError(QStringLiteral("The route ended with a value of another type"));
        }
    }

Q_SIGNALS:
    void completed();

private:
    bool m_done = false;
    bool m_scheduled = false;
    std::any m_value;
};

// A stack of routes filling its own area. The root navigator fills the
// window; a nested one (a flow inside a card) lives in a route's content.
// push() returns a task that completes with the value the route is popped
// with; nothing here ever runs a nested event loop.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The nearest navigator above `widget` (the outermost one with `root`);
    // of() throws StateError when there is none, maybeOf() answers null.
    static Navigator *of(const QWidget *widget, bool root = false);
    static Navigator *maybeOf(const QWidget *widget, bool root = false);

    // Transitions run at their length unless switched off (tests).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    template <typename T = std::any>
    QCoro::Task<std::optional<T>> push(Route *route)
    {
        co_return co_await awaitResult<T>(pushRoute(route));
    }

    // Pushes `route` and ends the current top route with `resultForOld`.
    template <typename T = std::any>
    QCoro::Task<std::optional<T>> pushReplacement(Route *route, std::any resultForOld = {})
    {
        co_return co_await awaitResult<T>(pushRoute(route, [this](Route *r) { return r != currentRoute(); },
                                                    std::move(resultForOld)));
    }

    // Pushes `route` and removes every route beneath it for which `keep`
    // answers false (no predicate: all of them).
    template <typename T = std::any>
    QCoro::Task<std::optional<T>> pushAndRemoveUntil(Route *route, std::function<bool(Route *)> keep = {})
    {
        if (!keep)
            keep = [](Route *) { return false; };
        co_return co_await awaitResult<T>(pushRoute(route, std::move(keep)));
    }

    // Pushes without awaiting the result (initial pages).
    std::shared_ptr<RouteCompletion> pushRoute(Route *route, std::function<bool(Route *)> keep = {},
                                               std::any resultForRemoved = {});

    bool canPop() const { return m_routes.size() > 1; }
    // Ends the top route with `value`; nothing when it is the only route.
    void pop(std::any value = {});
    // A back request: asks the top route whether it may go (Route::setWillPop)
    // and pops it when it may. Answers false when there was nothing to pop.
    bool maybePop();
    // Ends `route` with `value` wherever it is on the stack.
    void removeRoute(Route *route, std::any value = {});

    const QList<Route *> &routes() const { return m_routes; }
    Route *currentRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }

Q_SIGNALS:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Route;

    template <typename T>
    static QCoro::Task<std::optional<T>> awaitResult(std::shared_ptr<RouteCompletion> completion)
    {
        if (!completion->isDone())
            co_await qCoro(completion.get(), &RouteCompletion::completed);
        co_return completion->template valueAs<T>();
    }

    void onFocusChanged(QWidget *old, QWidget *now);
    bool holdsFocus(const QWidget *focus) const;
    void updateCurrent(Route *previousTop);
    void updateVisibility();
    void finishRemoval(Route *route, bool animate);

    QList<Route *> m_routes;
    QList<QPointer<Route>> m_exiting;
};

} // namespace platform::ui
