#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QAbstractEventDispatcher>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <functional>

namespace testing_support {

// Sleeps in the event loop until an event arrives or `ms` pass, whichever is
// first, so waiting tests do not spin a core.
inline void pumpEvents(int ms)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(); // deferred deletes and queued calls posted meanwhile
}

// Drives the event loop until the task ends and hands back its result, or
// rethrows what it threw. Only tests may block like this.
template <typename T>
T runSync(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    bool done = false;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(t));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner(std::move(task));
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        pumpEvents(50);
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Processes events until `condition` holds or the time runs out.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        pumpEvents(20);
    return condition();
}

// The message of the E that fn throws, or a marker text saying what
// happened instead, so a table of expected error texts reads as one compare.
template <typename E>
QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const E &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("<other exception: %1>").arg(QString::fromUtf8(error.what()));
    }
    return QStringLiteral("<no exception>");
}

} // namespace testing_support
