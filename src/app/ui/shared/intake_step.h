#pragma once

// Starting the steps an event sets off (a drop, a link, a key) so that
// whatever they throw is told to the user and never reaches the event loop.

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

class QWidget;

namespace corvane {

// How a failure that escapes an intake step is told to the user.
enum class IntakeFailure {
    logOnly,  // the log only (what was stored is in its chat)
    file,     // the fileOpenFailed toast
    link,     // the linkNoValidAddress toast
};

// Starts an intake step of an event (a handler, a key, a timer). Whatever it
// throws ends there: logged as "<where> failed: …" and told as `tell` says
// while `context` is shown. Nothing reaches the event loop.
void startIntakeStep(QCoro::Task<void> task, const QString &where, QWidget *context, IntakeFailure tell);

} // namespace corvane
