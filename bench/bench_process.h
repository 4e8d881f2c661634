#pragma once

// What the file benches share: driving a task to its end on the event loop,
// and the process's resident memory from /proc.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <qcoro6/qcoro/qcorotask.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

namespace bench_process {

// Drives the event loop until the task is done, as a caller awaiting it
// would, and yields its result; a failure ends the bench.
template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    bool done = false;
    QString failure;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                result.emplace(0);
            } else {
                result.emplace(co_await std::move(t));
            }
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        done = true;
    };
    auto running = runner(std::move(task));
    // Sleeps until an event comes (the overload with a time limit would
    // poll and take a core away from the work being measured).
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!failure.isEmpty())
        qFatal("benchmark operation failed: %s", qPrintable(failure));
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Peak resident memory since the last reset (Linux: VmHWM, reset through
// clear_refs).
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

inline qint64 peakKiB() { return statusKiB("VmHWM:"); }

// The interface thread's pulse while it lives: the longest wait between two
// ticks of a 16 ms timer, kept in `longest` when larger than what it holds.
class Pulse {
public:
    explicit Pulse(qint64 &longest) : m_noted(longest)
    {
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    ~Pulse() { m_noted = std::max(m_noted, m_longest); }
    Pulse(const Pulse &) = delete;
    Pulse &operator=(const Pulse &) = delete;

private:
    qint64 &m_noted;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

} // namespace bench_process
