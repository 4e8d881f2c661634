#pragma once

// An in-process companion on a real Unix-domain socket, and a capture of the
// program's log lines, for the tests of the local API.

#include "platform/core/json.h"
#include "test_support.h"

#include <QLocalSocket>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro6/qcoro/qcorotimer.h>

#include <deque>
#include <memory>

namespace ipc_test {

// A real wait on the loop, for handlers and users that take their time.
inline QCoro::Task<void> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Collects every debug line while it lives.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            lines().append(message);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    bool contains(const QString &text) const
    {
        return std::any_of(lines().begin(), lines().end(), [&](const QString &line) { return line.contains(text); });
    }

private:
    QtMessageHandler m_previous;
};

// A companion application: writes raw bytes or requests, reads the lines the
// program answers, and notices when the program closes the connection.
class Client {
public:
    explicit Client(const QString &path)
    {
        m_socket.connectToServer(path);
        connected = testing_support::waitUntil([this] { return m_socket.state() == QLocalSocket::ConnectedState; });
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    void request(qint64 id, const QString &method, platform::Json params = platform::Json::object())
    {
        platform::Json line = platform::Json::object();
        line["id"] = id;
        line["method"] = platform::toStd(method);
        line["params"] = std::move(params);
        send(platform::jsonBytes(line) + '\n');
    }

    // The next line the program wrote, parsed; null when none came in time.
    platform::Json next(int timeoutMs = 5000)
    {
        testing_support::waitUntil(
            [this] {
                pull();
                return !m_lines.empty();
            },
            timeoutMs);
        if (m_lines.empty())
            return nullptr;
        platform::Json json = platform::parseJson(m_lines.front());
        m_lines.pop_front();
        return json;
    }

    // Sends a request and waits for the answer with its id (events and other
    // answers that come first are kept for next()).
    platform::Json call(qint64 id, const QString &method, platform::Json params = platform::Json::object())
    {
        request(id, method, std::move(params));
        return answer(id);
    }

    // The answer with this id; what comes before it is kept for next().
    platform::Json answer(qint64 id)
    {
        platform::Json found;
        testing_support::waitUntil([&] {
            pull();
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
                platform::Json json = platform::parseJson(*it);
                if (json.contains("id") && json["id"] == id) {
                    found = std::move(json);
                    m_lines.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Whether nothing more arrives within `ms`.
    bool quiet(int ms = 200)
    {
        testing_support::waitUntil([] { return false; }, ms);
        pull();
        return m_lines.empty();
    }

    bool closedByServer(int timeoutMs = 5000)
    {
        return testing_support::waitUntil([this] { return m_socket.state() == QLocalSocket::UnconnectedState; },
                                          timeoutMs);
    }

    void close()
    {
        m_socket.abort();
    }

    bool connected = false;

private:
    void pull()
    {
        m_buffer += m_socket.readAll();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines.push_back(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }

    QLocalSocket m_socket;
    QByteArray m_buffer;
    std::deque<QByteArray> m_lines;
};

inline platform::Json object(std::initializer_list<std::pair<const char *, platform::Json>> members)
{
    platform::Json json = platform::Json::object();
    for (const auto &[key, value] : members)
        json[key] = value;
    return json;
}

} // namespace ipc_test
