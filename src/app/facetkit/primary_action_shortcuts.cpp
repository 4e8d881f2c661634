/*
 * Routes Enter, Space and Escape to one of several live wrappers around dialog or page content.
 * Each instance adds itself to a shared stack and registers its own key handler, so a key may be
 * offered to several of them; onKey lets only the newest enabled one go on. An instance that acts
 * also raises a shared flag, which other key bindings can query until the event loop next runs its
 * queued calls.
 */
#include "app/facetkit/primary_action_shortcuts.h"

#include "platform/ui/route.h"

#include <QApplication>
#include <QVBoxLayout>

namespace facetkit {

namespace {
// Live instances, oldest first.
QList<PrimaryActionShortcuts *> &stack()
{
    static QList<PrimaryActionShortcuts *> instances;
    return instances;
}
bool g_eventConsumed = false;
} // namespace

PrimaryActionShortcuts::PrimaryActionShortcuts(std::function<void()> primaryAction, bool spaceEnabled,
                                               std::function<void()> escapeAction, bool enabled, QWidget *child,
                                               QWidget *parent)
    : QWidget(parent), m_primary(std::move(primaryAction)), m_spaceEnabled(spaceEnabled),
      m_escape(std::move(escapeAction)), m_enabled(enabled), m_child(child)
{
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    stack().append(this);
    m_registration = platform::ui::KeyHandlerRegistration([this](const platform::ui::KeyEvent &e) { return onKey(e); });
}

PrimaryActionShortcuts::~PrimaryActionShortcuts()
{
    // The handler captures this, so it is unregistered before the instance leaves the stack and
    // its members are destroyed.
    m_registration.reset();
    stack().removeOne(this);
}

bool PrimaryActionShortcuts::eventConsumed()
{
    return g_eventConsumed;
}

void PrimaryActionShortcuts::consumeEvent()
{
    g_eventConsumed = true;
    // Cleared once the current event has been through every handler.
    QMetaObject::invokeMethod(qApp, [] { g_eventConsumed = false; }, Qt::QueuedConnection);
}

bool PrimaryActionShortcuts::onKey(const platform::ui::KeyEvent &event)
{
    using platform::ui::KeyPhase;
    if (event.phase != KeyPhase::down)
        return false;
    const bool enter = event.key == Qt::Key_Return || event.key == Qt::Key_Enter;
    const bool space = event.key == Qt::Key_Space && m_spaceEnabled;
    const bool escape = event.key == Qt::Key_Escape;
    if (!enter && !space && !escape)
        return false;
    // A disabled instance neither acts nor takes the keys from an older one.
    if (!m_enabled)
        return false;
    // With A, B and C created in that order and C disabled, B is the newest: A gives way to it,
    // and C has already returned.
    PrimaryActionShortcuts *newest = nullptr;
    for (auto it = stack().crbegin(); it != stack().crend(); ++it) {
        if ((*it)->m_enabled) {
            newest = *it;
            break;
        }
    }
    if (newest != this)
        return false;
    // Checked after the choice, so when the newest instance's route is covered, no older instance
    // steps in. Content outside any route passes.
    if (platform::ui::Route *route = platform::ui::Route::of(this); route && !route->isCurrent())
        return false;
    if (platform::ui::focusedInEditableText())
        return false;
    if (escape) {
        // Without an escape action the key stays unconsumed for others, whereas Enter is consumed
        // even when no primary action is set.
        if (!m_escape)
            return false;
        // Marked before the action, so code that the action calls already sees eventConsumed().
        consumeEvent();
        m_escape();
        return true;
    }
    consumeEvent();
    if (m_primary)
        m_primary();
    return true;
}

void PrimaryActionShortcuts::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus; hiding and showing again leaves it where it is.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // Keys should reach this content rather than a field of the screen
    // beneath; a field inside that asked for the focus keeps it.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

} // namespace facetkit
