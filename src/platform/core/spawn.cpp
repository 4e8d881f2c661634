#include "platform/core/spawn.h"

#include "platform/core/log.h"

#include <exception>

namespace platform {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        log(QStringLiteral("Task"), what + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("Task"), what + QStringLiteral(" failed"));
    }
}

} // namespace

void spawn(QCoro::Task<void> task, const QString &what)
{
    // The guard is itself a detached task: QCoro frees it when it finishes.
    guarded(std::move(task), what);
}

} // namespace platform
