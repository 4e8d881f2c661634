/*
 * Keeps one process-wide optional future, which the setter replaces, the clear empties and several
 * coroutines may await at once.
 */
#include "app/ui/lock/relock_decision.h"

#include <qcoro6/qcoro/qcorofuture.h>

namespace corvane {

namespace {

std::optional<QFuture<bool>> &pending()
{
    static std::optional<QFuture<bool>> decision;
    return decision;
}

} // namespace

std::optional<QFuture<bool>> pendingRelockDecision()
{
    return pending();
}

void clearPendingRelockDecision()
{
    pending().reset();
}

QCoro::Task<bool> awaitPendingRelockDecision()
{
    const std::optional<QFuture<bool>> decision = pending();
    if (!decision)
        co_return false;
    QFuture<bool> future = *decision;
    co_await future;
    // A future cancelled before it delivers finishes without a result, and result() may not be
    // called then; that case answers false.
    co_return future.resultCount() > 0 && future.result();
}

void setPendingRelockDecision(QFuture<bool> decision)
{
    pending() = std::move(decision);
}

} // namespace corvane
