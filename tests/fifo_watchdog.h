#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testing_support {

// Guards a test that must never wait on the named FIFO. When the test has
// not stopped it after `ms`, it opens the FIFO's writing end once, which
// lets a reader stuck in open() go on, and reports that it fired: the test
// fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString &fifo, int ms = 3000) : m_path(QFile::encodeName(fifo))
    {
        m_thread = std::thread([this, ms] {
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopped; }))
                return;
            m_fired = true;
            // Opening without a reader fails with ENXIO; retry until the
            // stuck reader is reached or the test stops us.
            while (!m_stopped) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopped; });
            }
        });
    }
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    // Stops the guard; true when it had to free a stuck reader.
    bool fired()
    {
        stop();
        return m_fired;
    }

private:
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace testing_support
