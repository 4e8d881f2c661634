/*
 * Shows the PIN pad and the biometric prompt; success in either ends in unlock(). State shared by
 * all instances sits at file level: currentScreen is the one built last, holdCount holds prompts
 * back, and visibleCount wakes coroutines waiting for the last screen to go. A prompt that may not
 * start yet is remembered in m_deferredPrompt, and onReturn() starts it when the program resumes
 * or its window gains focus. The hooks must be installed before a start-up screen unlocks, since
 * showMainShell is what replaces that screen.
 */
#include "app/ui/lock/lock_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/pin_guard.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/pin_page_parts.h"
#include "app/ui/lock/relock_decision.h"
#include "app/ui/lock/window_focus.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/app_lifecycle.h"
#include "platform/ui/biometric_auth.h"
#include "platform/ui/route.h"

#include <QTimer>
#include <QVBoxLayout>
#include <qcoro6/qcoro/qcorosignal.h>

namespace corvane {

namespace {

// A counter and not a flag, so that holds can overlap: after two raises and one lowering it is 1
// and prompts are still held back.
int holdCount = 0;
QPointer<LockScreen> currentScreen;

LockRootHooks &hooks()
{
    static LockRootHooks installed;
    return installed;
}

} // namespace

void setLockRootHooks(LockRootHooks installed)
{
    hooks() = std::move(installed);
}

const LockRootHooks &lockRootHooks()
{
    return hooks();
}

int biometricsHoldCount()
{
    return holdCount;
}

platform::Observable<int> &LockScreen::visibleCount()
{
    // Created on first use and never deleted, so screens destroyed late in the program's exit can
    // still count themselves out.
    static auto *count = new platform::Observable<int>(0);
    return *count;
}

QCoro::Task<void> LockScreen::waitUntilUnlocked()
{
    platform::Observable<int> &count = visibleCount();
    // The signal only tells that the count changed, so it is read again each time: going from 2 to
    // 1 wakes the loop, which then waits on.
    while (count.value() >= 1)
        co_await qCoro(&count, &platform::ObservableBase::changed);
}

std::optional<QCoro::Task<void>> LockScreen::tryBiometricsNow()
{
    if (!currentScreen)
        return std::nullopt;
    return currentScreen->tryBiometrics();
}

void LockScreen::holdBiometrics(bool hold)
{
    if (hold)
        ++holdCount;
    else if (holdCount > 0)
        --holdCount;
}

LockScreen *LockScreen::current()
{
    return currentScreen;
}

platform::ui::Route *LockScreen::relockRoute()
{
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page, new LockScreen(true));
    route->setWillPop([] { return false; });
    route->setEscapeDismissible(false);
    return route;
}

LockScreen::LockScreen(bool relock, QWidget *parent) : QWidget(parent), m_relock(relock)
{
    setObjectName(QStringLiteral("lockScreen"));
    facetkit::PinPadOptions options;
    options.onCompleted = [this](QString pin) { return onPinCompleted(std::move(pin)); };
    options.showClearKey = false;
    m_scaffold = new facetkit::PinPadScaffold({.title = QStringLiteral("Corvane"), .header = appLogo()},
                                              std::move(options));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // Set before the count changes, so an observer woken by the count already finds this screen
    // through current().
    currentScreen = this;
    visibleCount().set(visibleCount().value() + 1);
    connect(&platform::ui::AppLifecycle::instance(), &platform::ui::AppLifecycle::resumed, this,
            &LockScreen::onReturn);
    if (AppWindowFocus *window = AppWindowFocus::current()) {
        connect(window, &AppWindowFocus::focusChanged, this, [this](bool focused) {
            if (focused)
                onReturn();
        });
    }
    AppFlags::setOnboarded();
    // After the constructor, so that whoever shows the screen has placed it.
    QTimer::singleShot(0, this, &LockScreen::loadBiometricsFlag);
    platform::spawn(loadPinLength(), QStringLiteral("[Lock] PIN length"));
}

LockScreen::~LockScreen()
{
    clearPendingRelockDecision();
    // A newer screen may have taken the pointer, and the older one must not clear it. This also
    // comes before the count drops, so observers never get a screen that is being destroyed.
    if (currentScreen == this)
        currentScreen = nullptr;
    visibleCount().set(visibleCount().value() - 1);
}

QCoro::Task<void> LockScreen::loadPinLength()
{
    // The screen may be gone by the time the store answers, and m_scaffold with it.
    QPointer<LockScreen> self(this);
    const int length = co_await SecureStore::instance().pinLength();
    if (self)
        m_scaffold->panel()->setLength(length);
}

void LockScreen::loadBiometricsFlag()
{
    m_biometricsEnabled = AppFlags::biometricsEnabled();
    if (!m_biometricsEnabled)
        return;
    showFingerprintKey(m_scaffold->panel(), AppLocalizations::of(this).unlockReason(),
                       [this] { platform::spawn(tryBiometrics(), QStringLiteral("[Lock] biometrics")); });
    // The fingerprint key is there either way; this only decides whether a prompt starts by itself
    // now or waits for onReturn().
    if (userIsHere()) {
        QTimer::singleShot(0, this, [this] { platform::spawn(tryBiometrics(), QStringLiteral("[Lock] biometrics")); });
    } else {
        m_deferredPrompt = true;
    }
}

bool LockScreen::userIsHere() const
{
    // For a relock the window's focus decides. If there is no window object or the query throws,
    // the lifecycle decides instead, and an unknown lifecycle state counts as present.
    if (m_relock) {
        try {
            if (AppWindowFocus *window = AppWindowFocus::current())
                return window->hasFocus();
        } catch (...) {
            platform::logFailure(QStringLiteral("[Lock] isFocused"), std::current_exception());
        }
    }
    const platform::ui::AppLifecycle &lifecycle = platform::ui::AppLifecycle::instance();
    return !lifecycle.isKnown() || lifecycle.isResumed();
}

QCoro::Task<void> LockScreen::tryBiometrics()
{
    if (!m_biometricsEnabled)
        co_return;
    // Lowering the hold does not start the prompt by itself; the next onReturn() or direct call
    // does.
    if (holdCount > 0) {
        m_deferredPrompt = true;
        co_return;
    }
    // Cleared before the window is focused, because gaining focus calls onReturn(), which would
    // otherwise start a second prompt.
    m_deferredPrompt = false;
    try {
        if (AppWindowFocus *window = AppWindowFocus::current())
            window->showAndFocus();
    } catch (...) {
        platform::logFailure(QStringLiteral("[Lock] window focus before biometrics"), std::current_exception());
    }
    QPointer<LockScreen> self(this);
    const QString reason = AppLocalizations::of(this).unlockReason();
    bool recognised = false;
    try {
        auto prompt = BiometricPromptGate::run<bool>(
            [reason]() { return platform::ui::biometricAuth().authenticate(reason); });
        recognised = co_await std::move(prompt);
    } catch (...) {
        // The flag stays cleared after a failure, so returning to the window does not prompt
        // again; the PIN pad and the fingerprint key remain.
        platform::logFailure(QStringLiteral("[Lock] biometrics"), std::current_exception());
        co_return;
    }
    if (recognised && self)
        unlock();
}

void LockScreen::onReturn()
{
    if (!m_deferredPrompt)
        return;
    // Resume and focus can both report the same return. The first one clears the flag and the
    // second then finds nothing to do.
    m_deferredPrompt = false;
    platform::spawn(tryBiometrics(), QStringLiteral("[Lock] biometrics"));
}

void LockScreen::unlock()
{
    // A recognised fingerprint resets the count too: after three wrong PINs it goes back to 0 just
    // as with the right PIN.
    AppFlags::setPinFailedCount(0);
    if (m_relock) {
        if (platform::ui::Route *route = platform::ui::Route::of(this))
            route->pop();
        return;
    }
    // Calling an empty std::function would throw, so without the hook a start-up screen stays
    // where it is.
    if (hooks().showMainShell)
        hooks().showMainShell(this);
}

QCoro::Task<bool> LockScreen::onPinCompleted(QString pin)
{
    // The verdict also goes back to the pad as this coroutine's result; a wrong PIN leaves the
    // screen in place.
    const bool unlocked = co_await judgePinOn(this, std::move(pin), QStringLiteral("[Lock]"));
    if (unlocked)
        unlock();
    co_return unlocked;
}

} // namespace corvane
