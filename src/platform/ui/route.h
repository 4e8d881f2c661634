#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace platform::ui {

class Navigator;
class RouteCompletion;
class TransitionEffect;

// What a route covers: a page hides what lies beneath it once it has entered;
// a translucent route (sheets, dialogs) keeps the page visible behind a
// barrier; a popup is a translucent route with a clear barrier (menus).
enum class RouteKind { page, translucent, popup };

enum class TransitionStyle {
    none,
    fade,       // opacity 0 → 1
    fadeScale,  // opacity 0 → 1 while growing from scaleFrom to 1
    slideUp,    // rises from one content height below its place
};

struct RouteTransition {
    int durationMs = 200;
    int reverseDurationMs = -1; // -1: the same as durationMs
    QEasingCurve curve = QEasingCurve::OutCubic;
    TransitionStyle style = TransitionStyle::fade;
    qreal scaleFrom = 0.95;
    // The curve of the scale alone, where it differs from the opacity's
    // (a popup grows with an overshoot while it fades in smoothly).
    std::optional<QEasingCurve> scaleCurve;
    // Where a scaling transition grows from, as fractions of the content
    // (0.5, 0.5 is its centre; values outside 0..1 lie beyond its edges).
    QPointF scaleOrigin{0.5, 0.5};
};

// One entry on a Navigator's stack: a full-size widget holding the content.
// A route ends with pop(value), a barrier click or Escape (where allowed); its
// push() then completes with the value, or with nothing.
class Route : public QWidget {
    Q_OBJECT
public:
    explicit Route(RouteKind kind = RouteKind::page, QWidget *content = nullptr);
    ~Route() override;

    // The route that holds `widget` (the nearest one above it, or the widget
    // itself when it is a route), or null.
    static Route *of(const QWidget *widget);

    RouteKind kind() const { return m_kind; }
    bool opaque() const { return m_kind == RouteKind::page; }

    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);

    QColor barrierColor() const { return m_barrierColor; }
    void setBarrierColor(const QColor &color);
    bool barrierDismissible() const { return m_barrierDismissible; }
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    // Escape closes the route when it has the focus; by default exactly when
    // a barrier click would.
    bool escapeDismissible() const;
    void setEscapeDismissible(bool dismissible) { m_escapeDismissible = dismissible; }

    const RouteTransition &transition() const { return m_transition; }
    void setTransition(const RouteTransition &transition) { m_transition = transition; }

    // Where the content sits inside the route's area. Pages fill it; other
    // kinds are centred at their size hint by default. The content's own
    // contents margins (a painted shadow) count as outside it for the
    // barrier: a click there closes the route like any other outside one.
    using Placement = std::function<QRect(const QRect &area, QWidget *content)>;
    void setPlacement(Placement placement);

    // Asked by Navigator::maybePop(); answering false keeps the route open
    // (the route handles the request itself).
    void setWillPop(std::function<bool()> willPop) { m_willPop = std::move(willPop); }
    bool willPop() const { return !m_willPop || m_willPop(); }

    // The widget that takes the focus when the route becomes current; the
    // route itself when none is set and nothing inside it asked for focus.
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }

    Navigator *navigator() const;
    // Top-most on its navigator's stack.
    bool isCurrent() const { return m_current; }
    // On a stack and not popped.
    bool isActive() const;
    // Progress of the enter (0 → 1) and exit (1 → 0) transitions.
    qreal animationValue() const { return m_animationValue; }

    // Ends this route with a value, wherever it is on the stack.
    template <typename T>
    void pop(T value) { popWith(std::any(std::move(value))); }
    void pop() { popWith(std::any()); }
    void popWith(std::any value);

Q_SIGNALS:
    void currentChanged(bool current);
    void animationValueChanged(qreal value);
    // The enter transition has finished.
    void entered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent *event) override;

private:
    friend class Navigator;

    void layoutContent();
    void setAnimationValue(qreal value);
    void runTransition(bool forward, std::function<void()> done);
    void setCurrent(bool current);
    void focusInside();
    bool reachable(const QWidget *widget) const;
    bool contentContains(const QPoint &point) const;

    RouteKind m_kind;
    QPointer<QWidget> m_content;
    QColor m_barrierColor;
    bool m_barrierDismissible;
    int m_escapeDismissible = -1;
    RouteTransition m_transition;
    Placement m_placement;
    std::function<bool()> m_willPop;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_lastFocus;
    // Where the focus was when this route was pushed; it goes back there
    // when the route ends.
    QPointer<QWidget> m_returnFocus;
    QPointer<Navigator> m_navigator;
    std::shared_ptr<RouteCompletion> m_completion;
    QPointer<QVariantAnimation> m_animation;
    QPointer<TransitionEffect> m_effect;
    qreal m_animationValue = 1.0;
    qreal m_progress = 1.0; // linear in time; m_animationValue is it through the curve
    bool m_current = false;
    bool m_popped = false;
    bool m_barrierPressed = false;
};

} // namespace platform::ui
