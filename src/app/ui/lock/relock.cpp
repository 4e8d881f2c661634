/*
 * Turns life-cycle events into a relock. Going inactive starts a debounce, which then either
 * pushes the lock route or arms a timer for it; resuming clears the away flag and the timer.
 * Events that arrive while a gated dialog is open are ignored, and a re-check after the gate's
 * release makes up for them. Since the coroutines can outlive the detector, they test a guarded
 * pointer after each wait.
 */
#include "app/ui/lock/relock.h"

#include "app/services/app_flags.h"
#include "app/services/preview_cache.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/relock_decision.h"
#include "app/ui/lock/window_focus.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/app_lifecycle.h"
#include "platform/ui/navigator.h"

#include <QPointer>
#include <QPromise>

#include <chrono>

namespace corvane {

namespace {

constexpr std::chrono::seconds kAwayDebounce{1};
constexpr std::chrono::seconds kRecheckInterval{1};
constexpr int kRecheckCount = 3;

void clearPreviews()
{
    platform::spawn(MediaPreviewCache::instance().clearSession(), QStringLiteral("[main] preview cache clear"));
}

} // namespace

AwayDetector::AwayDetector(NavigatorLookup navigator, QObject *parent)
    : QObject(parent), m_navigator(std::move(navigator))
{
    platform::ui::AppLifecycle &lifecycle = platform::ui::AppLifecycle::instance();
    connect(&lifecycle, &platform::ui::AppLifecycle::inactive, this, &AwayDetector::onAway);
    connect(&lifecycle, &platform::ui::AppLifecycle::resumed, this, &AwayDetector::onResumed);
    QPointer<AwayDetector> self(this);
    BiometricPromptGate::setReleaseCallback([self] {
        if (self)
            platform::spawn(self->recheckAwayAfterGate(), QStringLiteral("[main] away re-check"));
    });
}

AwayDetector::~AwayDetector()
{
    // The callback is held by the gate, not by this object, so it is taken back here.
    BiometricPromptGate::setReleaseCallback({});
}

bool AwayDetector::relockTimerPending() const
{
    return m_relockTimer && m_relockTimer->isActive();
}

void AwayDetector::onResumed()
{
    m_away = false;
    m_relockTimer.reset();
    // The local API has no mailbox to look at on this platform, so the
    // return asks nothing of it.
}

void AwayDetector::onAway()
{
    // A system prompt can take the focus without the user having left. The gate's release callback
    // looks again later.
    if (BiometricPromptGate::depth() >= 1)
        return;
    clearPreviews();
    // Repeated events clear the previews again but start no second debounce.
    if (m_away)
        return;
    m_away = true;
    // Not kept and not cancelled by a return: a return within the second
    // followed by a new away event is judged by this earlier debounce.
    platform::spawn(debounce(), QStringLiteral("[main] away debounce"));
}

QCoro::Task<void> AwayDetector::debounce()
{
    QPointer<AwayDetector> self(this);
    co_await platform::Clock::instance().sleep(kAwayDebounce);
    // A return within the second has cleared the flag, and the absence is dropped without a
    // decision.
    if (!self || !m_away)
        co_return;
    // The future is published before the decision starts, so whoever reads it can wait for the
    // outcome.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    setPendingRelockDecision(promise->future());
    bool locked = false;
    try {
        locked = co_await scheduleDesktopRelock();
    } catch (...) {
        platform::logFailure(QStringLiteral("[main] relock decision"), std::current_exception());
    }
    // Reached after a failure too, with false, so nobody waits on the future forever.
    promise->addResult(locked);
    promise->finish();
}

// True only when the lock was pushed at once. An armed timer also answers false, because nothing
// is locked yet.
QCoro::Task<bool> AwayDetector::scheduleDesktopRelock()
{
    QPointer<AwayDetector> self(this);
    if (LockScreen::isVisible())
        co_return false;
    const qint64 delay = AppFlags::relockSeconds();
    if (delay < 0)
        co_return false;
    const bool hasPin = co_await SecureStore::instance().hasPin();
    if (!self || !hasPin)
        co_return false;
    if (delay == 0) {
        pushLock();
        co_return true;
    }
    // The user may have come back while the store was asked for the PIN; a timer armed then would
    // lock a program in use.
    if (m_away) {
        m_relockTimer = platform::Clock::instance().start(std::chrono::seconds(delay), [self] {
            if (self)
                self->pushLock();
        });
    }
    co_return false;
}

void AwayDetector::pushLock()
{
    // The timer may fire when a lock screen is already up; a second one must not be stacked on it.
    if (LockScreen::isVisible())
        return;
    clearPreviews();
    platform::ui::Navigator *navigator = m_navigator ? m_navigator() : nullptr;
    if (!navigator)
        return;
    navigator->pushRoute(LockScreen::relockRoute());
}

QCoro::Task<void> AwayDetector::recheckAwayAfterGate()
{
    QPointer<AwayDetector> self(this);
    // Looks after about 1, 2 and 3 seconds, giving the window time to regain the focus. Focus at
    // one look ends the re-check; three looks without it count as an away event, whose own
    // debounce adds another second.
    for (int check = 0; check < kRecheckCount; ++check) {
        co_await platform::Clock::instance().sleep(kRecheckInterval);
        // A dialog opened meanwhile takes over: its release starts a new re-check.
        if (!self || BiometricPromptGate::depth() > 0)
            co_return;
        const platform::ui::AppLifecycle &lifecycle = platform::ui::AppLifecycle::instance();
        bool judgeByLifecycle = false;
        try {
            AppWindowFocus *window = AppWindowFocus::current();
            if (!window)
                judgeByLifecycle = true;
            else if (window->hasFocus())
                co_return;
        } catch (...) {
            platform::logFailure(QStringLiteral("[main] isFocused after gate"), std::current_exception());
            judgeByLifecycle = true;
        }
        // Consulted only when the window can't be asked. A life cycle that is unknown or resumed
        // counts as present, so the program isn't locked on missing information.
        if (judgeByLifecycle && (!lifecycle.isKnown() || lifecycle.isResumed()))
            co_return;
    }
    if (self && BiometricPromptGate::depth() < 1)
        onAway();
}

} // namespace corvane
