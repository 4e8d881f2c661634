#include "platform/core/spawn.h"

#include "platform/core/log.h"

#include <exception>

namespace platform {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

} // namespace

void spawn(QCoro::Task<void> task, const QString &what)
{
    // The guard is itself a detached task: QCoro frees it when it finishes.
    guarded(std::move(task), what);
}

} // namespace platform
