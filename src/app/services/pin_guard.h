#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

enum class PinAttemptResult {
    ok,    // the main PIN
    wrong, // neither PIN; the profile stays
    wiped, // the profile was erased
};

// Erases the profile. By default SecureStore::instance().wipe().
using PinWipeAction = std::function<QCoro::Task<void>()>;
// Shows the last-attempt warning over the screen `context` belongs to and
// finishes when the user has closed it. The interface layer installs it.
using LastAttemptWarning = std::function<QCoro::Task<void>(QObject *context)>;

// An empty action restores the default.
void setPinWipeAction(PinWipeAction action);
// An empty callback means no warning is shown.
void setLastAttemptWarning(LastAttemptWarning warning);

// Judges one entered PIN: the main PIN unlocks and resets the failed count;
// the duress PIN wipes; any other PIN counts as wrong and, at the wipe
// threshold, wipes. A wipe also lowers apiUnlocked. A caller submits the next
// PIN only after this one has answered.
QCoro::Task<PinAttemptResult> attemptPin(QString pin);

// After a wrong PIN: when exactly one attempt is left before the wipe and
// the screen still exists, shows the warning and waits until it is closed.
QCoro::Task<void> maybeWarnLastAttempt(QPointer<QObject> context);

} // namespace corvane
