#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

namespace platform {

// Lets a task run on without anyone awaiting it. Whatever it throws is caught
// and logged as "[Component] step failed: message", `what` being
// "[Component] step": an exception escaping a detached task must never end
// the process.
void spawn(QCoro::Task<void> task, const QString &what);

template <typename T>
void spawn(QCoro::Task<T> task, const QString &what)
{
    spawn([](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task)), what);
}

} // namespace platform
