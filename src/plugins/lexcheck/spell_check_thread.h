#pragma once

#include "platform/core/worker.h"
#include "plugins/lexcheck/spell_checker.h"

#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>

namespace lexcheck {

// The one thread that owns a spell checker. Hunspell objects are not
// thread-safe, a dictionary takes up to a second to load and a suggestion up
// to half a second, so every use of the checker runs here, one at a time,
// off the event loop. A private pool, not the shared worker pool, so a long
// check never waits behind key derivations or holds a shared thread.
class SpellCheckThread {
public:
    using Factory = std::function<std::unique_ptr<SpellChecker>()>;

    // The checker is made on the thread at its first use.
    explicit SpellCheckThread(Factory factory) : m_factory(std::move(factory))
    {
        m_pool.setMaxThreadCount(1);
        m_pool.setExpiryTimeout(-1);
    }
    ~SpellCheckThread() { m_pool.waitForDone(); }
    SpellCheckThread(const SpellCheckThread &) = delete;
    SpellCheckThread &operator=(const SpellCheckThread &) = delete;

    // Runs fn(checker) on the thread and awaits its result; what fn throws
    // reaches the caller.
    template <typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn &, SpellChecker &>>
    {
        return platform::runInWorker(&m_pool, [this, fn = std::move(fn)]() mutable {
            if (!m_checker)
                m_checker = m_factory();
            return fn(*m_checker);
        });
    }

private:
    Factory m_factory;
    std::unique_ptr<SpellChecker> m_checker; // touched only on the thread
    QThreadPool m_pool;                      // last: waits for the thread before the checker goes
};

} // namespace lexcheck
