#pragma once

#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

// The window's close sequence, run once: flush the saved window bounds
// (waiting at most 200 ms), hide the window, stop the local API (waiting at
// most 400 ms), destroy the window. A step that fails or runs out of time is
// logged and the next one still runs. Waits go through platform::Clock.
class CloseSequence {
public:
    struct Steps {
        std::function<QCoro::Task<void>()> flushBounds;
        std::function<void()> hide;
        std::function<QCoro::Task<void>()> stopLocalApi;
        std::function<void()> destroy;
    };

    static constexpr std::chrono::milliseconds kFlushAllowance{200};
    static constexpr std::chrono::milliseconds kStopAllowance{400};

    explicit CloseSequence(Steps steps);
    ~CloseSequence();

    // The first request runs the sequence; later ones do nothing.
    void request();
    bool isClosing() const { return m_closing; }

private:
    Steps m_steps;
    bool m_closing = false;
};

// Awaits `task` for at most `limit` on platform::Clock. Its failure is
// thrown here; past the limit a StateError ("timed out after N ms") is
// thrown while the task runs on unobserved.
QCoro::Task<void> awaitWithin(QCoro::Task<void> task, std::chrono::milliseconds limit);

} // namespace corvane
