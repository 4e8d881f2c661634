#include "app/services/pin_guard.h"

#include "app/services/app_flags.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"

namespace corvane {

namespace {

PinWipeAction &wipeAction()
{
    static PinWipeAction action;
    return action;
}

LastAttemptWarning &lastAttemptWarning()
{
    static LastAttemptWarning warning;
    return warning;
}

QCoro::Task<PinAttemptResult> wipeProfile()
{
    if (const PinWipeAction &action = wipeAction())
        co_await action();
    else
        co_await SecureStore::instance().wipe();
    // Only after the wipe has finished: a wipe that fails part-way leaves
    // the flag as it was and reaches the caller.
    setApiUnlocked(false);
    co_return PinAttemptResult::wiped;
}

} // namespace

void setPinWipeAction(PinWipeAction action)
{
    wipeAction() = std::move(action);
}

void setLastAttemptWarning(LastAttemptWarning warning)
{
    lastAttemptWarning() = std::move(warning);
}

QCoro::Task<PinAttemptResult> attemptPin(QString pin)
{
    SecureStore &store = SecureStore::instance();
    // The main PIN first, so a duress PIN equal to it can never wipe.
    const bool matches = co_await store.verifyPin(pin);
    if (matches) {
        AppFlags::setPinFailedCount(0);
        co_return PinAttemptResult::ok;
    }
    // A profile whose set-up ended before a PIN was chosen has nothing to
    // judge against: counting such tries would wipe it for no fault.
    const bool hasPin = co_await store.hasPin();
    if (!hasPin)
        co_return PinAttemptResult::wrong;
    const bool duress = co_await store.verifyDuressPin(pin);
    if (duress)
        co_return co_await wipeProfile();

    const qint64 threshold = AppFlags::pinWipeThreshold();
    if (threshold < 1)
        co_return PinAttemptResult::wrong;
    const qint64 failed = AppFlags::pinFailedCount();
    if (failed + 1 < threshold) {
        AppFlags::setPinFailedCount(failed + 1);
        co_return PinAttemptResult::wrong;
    }
    co_return co_await wipeProfile();
}

QCoro::Task<void> maybeWarnLastAttempt(QPointer<QObject> context)
{
    const qint64 threshold = AppFlags::pinWipeThreshold();
    if (threshold <= 0)
        co_return;
    const qint64 failed = AppFlags::pinFailedCount();
    if (threshold - failed != 1)
        co_return;
    if (!context)
        co_return;
    if (LastAttemptWarning warning = lastAttemptWarning())
        co_await warning(context.data());
}

} // namespace corvane
