/*
 * Supplies the time and timers behind Clock::instance(), either from Qt or from a simulated clock.
 * The simulated one keeps two maps in step: a queue ordered by due time, and the timer entries by
 * id. advance() takes the earliest due item, moves the time to it and runs its callback, until
 * nothing more is due.
 */
#include "platform/core/clock.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotimer.h>

namespace platform {

namespace {

SystemClock &systemClock()
{
    static SystemClock clock;
    return clock;
}

Clock *g_clock = nullptr;

class QtTimer final : public Timer {
public:
    QtTimer(Clock::Duration delay, std::function<void()> fn, bool repeating)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(fn)] { fn(); });
        m_timer.start(delay);
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

Clock &Clock::instance()
{
    return g_clock ? *g_clock : systemClock();
}

void Clock::setInstance(Clock *clock)
{
    g_clock = clock;
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::unique_ptr<Timer> SystemClock::startTimer(Duration delay, std::function<void()> fn, bool repeating)
{
    return std::make_unique<QtTimer>(delay, std::move(fn), repeating);
}

QCoro::Task<void> SystemClock::sleep(Duration delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(delay);
    co_await timer;
}

class FakeClock::FakeTimer final : public Timer {
public:
    FakeTimer(FakeClock *clock, quint64 id, std::shared_ptr<bool> alive)
        : m_clock(clock), m_alive(std::move(alive)), m_id(id) {}
    ~FakeTimer() override { cancel(); }
    void cancel() override
    {
        // The flag is shared with the clock, whose destructor sets it to false, so a handle that
        // outlives the clock does not touch it.
        if (*m_alive)
            m_clock->cancel(m_id);
    }
    bool isActive() const override { return *m_alive && m_clock->m_timers.count(m_id) != 0; }

private:
    FakeClock *m_clock;
    std::shared_ptr<bool> m_alive;
    quint64 m_id;
};

FakeClock::FakeClock(qint64 startMs) : m_now(startMs), m_alive(std::make_shared<bool>(true)) {}

FakeClock::~FakeClock()
{
    *m_alive = false;
}

void FakeClock::schedule(quint64 id, qint64 due)
{
    // The rising sequence number keeps keys unique, so timers due at the same millisecond all stay
    // queued and fire in the order they were scheduled.
    Key key{due, m_sequence++};
    m_timers[id].key = key;
    m_queue.emplace(key, id);
}

void FakeClock::cancel(quint64 id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    m_queue.erase(it->second.key);
    m_timers.erase(it);
}

std::unique_ptr<Timer> FakeClock::startTimer(Duration delay, std::function<void()> fn, bool repeating)
{
    const qint64 ms = std::max<qint64>(0, delay.count());
    const quint64 id = m_nextId++;
    // A repeating period is at least 1 ms; with 0 the timer would fall due again at the same
    // moment and advance() would never end.
    m_timers[id] = Entry{{}, repeating ? std::max<qint64>(1, ms) : 0, std::move(fn)};
    schedule(id, m_now + ms);
    return std::make_unique<FakeTimer>(this, id, m_alive);
}

void FakeClock::advance(Duration by)
{
    const qint64 target = m_now + std::max<qint64>(0, by.count());
    // The front is read afresh each round because callbacks can start or cancel timers. With a 10
    // ms repeat started at 0, advance(25) fires at 10 and 20, leaves the next at 30 and ends at
    // 25.
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        auto [key, id] = *m_queue.begin();
        m_queue.erase(m_queue.begin());
        m_now = std::max(m_now, key.first);
        auto it = m_timers.find(id);
        // Copied: the callback may cancel or destroy its own timer.
        std::function<void()> fn = it->second.fn;
        // Rescheduled before the callback runs, so a cancel() from inside it finds the new queue
        // entry and removes it.
        if (it->second.period > 0)
            schedule(id, m_now + it->second.period);
        else
            m_timers.erase(it);
        fn();
    }
    m_now = target;
}

QCoro::Task<void> FakeClock::sleep(Duration delay)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // The handle stays in the coroutine frame; dropping it would cancel the timer and leave the
    // sleep waiting.
    std::unique_ptr<Timer> timer = start(delay, [promise] { promise->finish(); }, false);
    co_await future;
}

} // namespace platform
