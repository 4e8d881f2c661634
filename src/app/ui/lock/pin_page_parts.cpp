/*
 * Holds what the PIN pages share: judging a typed PIN and reacting to the verdict, leaving by
 * Escape, and the fingerprint key. A typed PIN goes to the guard first, and its verdict then
 * decides whether the page goes on, warns or makes way for the welcome flow. Waiting for the
 * verdict may outlast the page, so the page is tracked by a guarded pointer.
 */
#include "app/ui/lock/pin_page_parts.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/ui/lock/lock_style.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/route.h"

#include <QKeyEvent>
#include <QPointer>

namespace corvane {

namespace st {

const PinPagesStyle &pinPages()
{
    static const PinPagesStyle style{
        .hintCardInset = 12,
    };
    return style;
}

} // namespace st

namespace {

// Child of the panel it filters, so it goes when the panel goes and the raw pointer can't outlive
// its target.
class EscapeLeaves final : public QObject {
public:
    explicit EscapeLeaves(facetkit::PinPadPanel *panel) : QObject(panel), m_panel(panel) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_panel || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // With digits typed or an entry being judged, the key is passed on to the panel. Only an
        // empty, idle pad turns Escape into leaving.
        const facetkit::PinPadPanelState *state = m_panel->state();
        if (state->enteredCount() > 0 || state->isBusy())
            return false;
        platform::ui::Route *route = platform::ui::Route::of(m_panel);
        // Only the current route is popped, and only if it agrees. The key is consumed either way,
        // so nothing further handles it.
        if (route && route->isCurrent() && route->willPop())
            route->pop();
        return true;
    }

private:
    facetkit::PinPadPanel *m_panel;
};

} // namespace

bool reactToPinAttempt(QWidget *page, PinAttemptResult result, const QString &component)
{
    switch (result) {
    case PinAttemptResult::ok:
        return true;
    case PinAttemptResult::wrong:
        platform::spawn(maybeWarnLastAttempt(QPointer<QObject>(page)), component + QStringLiteral(" last attempt warning"));
        return false;
    case PinAttemptResult::wiped:
        // A failed restart is logged and not thrown, so the caller still gets its rejection.
        try {
            facetkit::restartAuthFlow(page);
        } catch (...) {
            platform::logFailure(component + QStringLiteral(" restart after wipe"), std::current_exception());
        }
        return false;
    }
    // Reached only by a value outside the enumerators; it counts as a rejection.
    return false;
}

QCoro::Task<bool> judgePinOn(QWidget *page, QString pin, QString component)
{
    QPointer<QWidget> self(page);
    PinAttemptResult result = PinAttemptResult::wrong;
    try {
        result = co_await attemptPin(std::move(pin));
    } catch (...) {
        platform::logFailure(component + QStringLiteral(" PIN check"), std::current_exception());
        co_return false;
    }
    // The page may have closed during the check. The null test comes first, so no reaction runs on
    // a destroyed page and the answer is false.
    co_return self && reactToPinAttempt(self, result, component);
}

void leaveOnEscapeWhenEmpty(facetkit::PinPadPanel *panel)
{
    panel->installEventFilter(new EscapeLeaves(panel));
}

void showFingerprintKey(facetkit::PinPadPanel *panel, const QString &name, std::function<void()> prompt)
{
    const facetkit::LockScreenStyle &style = facetkit::st::lockScreen();
    facetkit::PinPadKey *key = panel->numPad()->sideKey();
    key->setIcon(QStringLiteral("fingerprint"), style.fingerprintSize, style.fingerprint);
    key->setAction(std::move(prompt));
    key->setAccessibleName(name);
    key->update();
}

} // namespace corvane
