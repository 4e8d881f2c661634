#pragma once

#include <QFuture>
#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <type_traits>

namespace platform {

// Runs asynchronous operations one at a time, in the order they were
// started. An operation that throws fails only its own caller; the next one
// still runs. Stores use one per store so a read-modify-write of an item is
// never interleaved with another.
class SerialQueue {
    struct State {
        bool busy = false;
        std::deque<QPromise<void>> waiting;
    };

public:
    SerialQueue() : m_state(std::make_shared<State>()) {}
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // Holding a Turn means holding the queue; dropping it lets the next one in.
    class Turn {
    public:
        explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Turn(Turn &&other) noexcept = default;
        Turn &operator=(Turn &&) = delete;
        Turn(const Turn &) = delete;
        ~Turn() { release(); }

    private:
        void release()
        {
            if (!m_state)
                return;
            auto state = std::move(m_state);
            if (state->waiting.empty()) {
                state->busy = false;
                return;
            }
            // Ownership passes straight to the next waiter; it resumes on a
            // later turn of the event loop, so a long queue never nests.
            QPromise<void> next = std::move(state->waiting.front());
            state->waiting.pop_front();
            next.finish();
        }

        std::shared_ptr<State> m_state;
    };

    QCoro::Task<Turn> acquire()
    {
        auto state = m_state;
        if (!state->busy) {
            state->busy = true;
            co_return Turn(state);
        }
        QPromise<void> promise;
        promise.start();
        QFuture<void> future = promise.future();
        state->waiting.push_back(std::move(promise));
        co_await future;
        co_return Turn(state);
    }

    // Runs fn (a callable returning QCoro::Task<T>) once every operation
    // started before it has finished. Inside a coroutine, bind the result to
    // a local before awaiting it when fn is a lambda that captures by copy:
    //     auto done = queue.run([this, key]() -> QCoro::Task<void> { ... });
    //     co_await std::move(done);
    // g++ 12 destroys a closure temporary inside a co_await twice
    // (tools/check_coroutine_temporaries.py keeps the tree free of it).
    template <typename Fn>
    auto run(Fn fn) -> std::invoke_result_t<Fn &>
    {
        Turn turn = co_await acquire();
        co_return co_await fn();
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform
