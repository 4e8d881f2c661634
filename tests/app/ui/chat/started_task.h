/*
 * Awaits a task in a wrapper coroutine that stores its value or exception in shared state, which a
 * test reads through error() and result() once done() is true.
 */
#pragma once

#include "test_support.h"

#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace testing_support {

// A task started now and watched to its end, for flows that wait on sheets.
template <typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        m_runner.emplace(watch(std::move(task), m_state));
    }
    bool done() const { return m_state->done; }
    bool finish(int ms = 20000) const
    {
        return testing_support::waitUntil([this] { return done(); }, ms);
    }
    std::exception_ptr error() const { return m_state->error; }
    const auto &result() const { return m_state->result; }

private:
    struct State {
        bool done = false;
        std::exception_ptr error;
        // A void task stores 0 here, so a set value means normal completion for every T.
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    };
    static QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->result.emplace(0);
            } else {
                state->result.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set last on both paths, so done implies that the result or error is already stored.
        state->done = true;
    }

    // The coroutine holds its own reference, so its writes stay valid if this object goes first.
    std::shared_ptr<State> m_state;
    std::optional<QCoro::Task<void>> m_runner;
};

} // namespace testing_support
