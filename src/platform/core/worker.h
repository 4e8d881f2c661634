#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace platform {

// Runs one computation on a worker thread and awaits its result on the
// event loop. The function gets copies of what it needs (capture by value),
// never shared state. An exception it throws reaches the awaiting caller as
// the same exception.
template <typename Fn>
auto runInWorker(QThreadPool *pool, Fn fn) -> QCoro::Task<std::invoke_result_t<Fn &>>;

template <typename Fn>
auto runInWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn &>>
{
    return runInWorker(QThreadPool::globalInstance(), std::move(fn));
}

// The same on a pool of the caller's own (a thread that owns something).
template <typename Fn>
auto runInWorker(QThreadPool *pool, Fn fn) -> QCoro::Task<std::invoke_result_t<Fn &>>
{
    using R = std::invoke_result_t<Fn &>;
    if constexpr (std::is_void_v<R>) {
        QFuture<std::exception_ptr> future = QtConcurrent::run(pool, [fn = std::move(fn)]() mutable {
            try {
                fn();
                return std::exception_ptr{};
            } catch (...) {
                return std::current_exception();
            }
        });
        if (auto error = co_await future)
            std::rethrow_exception(error);
    } else {
        struct Outcome {
            std::optional<R> value;
            std::exception_ptr error;
        };
        QFuture<Outcome> future = QtConcurrent::run(pool, [fn = std::move(fn)]() mutable {
            Outcome outcome;
            try {
                outcome.value.emplace(fn());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
        Outcome outcome = co_await future;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(*outcome.value);
    }
}

} // namespace platform
