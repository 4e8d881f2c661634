/*
 * Runs a detached coroutine behind a guard that logs whatever it throws and, if asked to, shows a
 * toast.
 */
#include "app/ui/shared/intake_step.h"

#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "platform/core/log.h"

#include <QPointer>
#include <QWidget>

namespace corvane {

namespace {

// The parameters are taken by value because the coroutine outlives the call that started it; the
// caller's string may be gone by the time a failure is logged.
QCoro::Task<void> guardedStep(QCoro::Task<void> task, QString where, QPointer<QWidget> context, IntakeFailure tell)
{
    try {
        co_await std::move(task);
    } catch (...) {
        platform::logFailure(where, std::current_exception());
        // The widget may have been destroyed during the wait, which leaves the pointer null: then
        // the log is all.
        if (!context || tell == IntakeFailure::logOnly)
            co_return;
        const AppLocalizations &l10n = AppLocalizations::of(context);
        facetkit::showAppToast(context, tell == IntakeFailure::file ? l10n.fileOpenFailed() : l10n.linkNoValidAddress());
    }
}

} // namespace

void startIntakeStep(QCoro::Task<void> task, const QString &where, QWidget *context, IntakeFailure tell)
{
    // The guard catches everything, so the detached task never throws.
    guardedStep(std::move(task), where, QPointer<QWidget>(context), tell);
}

} // namespace corvane
