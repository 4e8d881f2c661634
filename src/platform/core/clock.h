#pragma once

#include <QDateTime>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// A running timer; destroying or cancelling it stops it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Time and timers for the program's logic. Everything that waits or asks
// the time goes through Clock::instance(), so tests can put a FakeClock in.
class Clock {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~Clock() = default;

    // Milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Calls fn once after `delay`, or every `delay` when `repeating`.
    std::unique_ptr<Timer> start(Duration delay, std::function<void()> fn, bool repeating = false)
    {
        return startTimer(delay, std::move(fn), repeating);
    }

    // Resumes the awaiting task after `delay`.
    virtual QCoro::Task<void> sleep(Duration delay) = 0;

    // The process-wide clock; the real one unless a test set another.
    static Clock &instance();
    // nullptr restores the real clock. The caller keeps ownership.
    static void setInstance(Clock *clock);

protected:
    virtual std::unique_ptr<Timer> startTimer(Duration delay, std::function<void()> fn, bool repeating) = 0;
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    QCoro::Task<void> sleep(Duration delay) override;

protected:
    std::unique_ptr<Timer> startTimer(Duration delay, std::function<void()> fn, bool repeating) override;
};

// A clock that moves only when told to. Timers fire inside advance(), in the
// order they fall due, with now() set to their due time; sleeps resume on the
// next turn of the event loop after their time has come.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 startMs = 0);
    ~FakeClock() override;

    qint64 nowMs() const override { return m_now; }
    void setNow(qint64 ms) { m_now = ms; }
    void advance(Duration by);
    int pendingTimers() const { return int(m_timers.size()); }

    QCoro::Task<void> sleep(Duration delay) override;

protected:
    std::unique_ptr<Timer> startTimer(Duration delay, std::function<void()> fn, bool repeating) override;

private:
    class FakeTimer;
    using Key = std::pair<qint64, quint64>; // due time, then start order
    struct Entry {
        Key key;
        qint64 period; // 0 for a single shot
        std::function<void()> fn;
    };

    std::map<Key, quint64> m_queue;
    std::map<quint64, Entry> m_timers;
    qint64 m_now;
    quint64 m_sequence = 0;
    quint64 m_nextId = 1;
    std::shared_ptr<bool> m_alive;

    void schedule(quint64 id, qint64 due);
    void cancel(quint64 id);
};

} // namespace platform
