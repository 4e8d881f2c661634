#pragma once

#include <QFuture>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// The pending relock decision: set when the away debounce fires, it answers
// true when a lock screen was pushed at once and false otherwise; none when
// no decision is pending (again after every unlock). Many may await one.
std::optional<QFuture<bool>> pendingRelockDecision();
void clearPendingRelockDecision();
// Awaits the pending decision; none reads as no.
QCoro::Task<bool> awaitPendingRelockDecision();
// Made by the away handling when its debounce fires.
void setPendingRelockDecision(QFuture<bool> decision);

} // namespace corvane
