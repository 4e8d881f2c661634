#pragma once

#include "app/cv_ipc/channel.h"
#include "app/cv_ipc/protocol.h"
#include "app/models/ipc_client.h"
#include "platform/core/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cv_ipc {

// One accepted connection of the server.
class CvIpcConnection {
public:
    explicit CvIpcConnection(std::unique_ptr<CvIpcChannel> channel) : m_channel(std::move(channel)) {}

    // The paired application, set by the local API when "hello" pairs the
    // connection; nothing while it is not paired.
    std::optional<corvane::IpcClient> client;

    void sendEvent(const CvIpcEvent &event);
    void sendLine(const QString &line);
    QCoro::Task<void> close();

    CvIpcChannel &channel() { return *m_channel; }

    // The peer went or the server closed the connection; nothing sent now
    // reaches anyone, and nothing should be asked on its behalf.
    bool isClosed() const { return m_closed; }
    void markClosed() { m_closed = true; }

    // A request was handed to its handler, or its answer was written. While
    // too many requests, or too many of their bytes, wait for answers, the
    // connection is not read further.
    void requestStarted(qsizetype bytes);
    void requestAnswered(qsizetype bytes);
    // A line is being read on a worker: the next lines wait, so requests
    // still reach their handlers in the order they came.
    void setParsing(bool parsing);

private:
    void holdIfBusy();

    std::unique_ptr<CvIpcChannel> m_channel;
    int m_unanswered = 0;
    qint64 m_unansweredBytes = 0;
    bool m_held = false;
    bool m_closed = false;
    bool m_parsing = false;
};

// How many connections the server keeps at once; one more is closed at once.
inline constexpr int kMaxConnections = 64;
// How many requests of one connection, and how many of their bytes, may wait
// for their answers before the connection is no longer read.
inline constexpr int kMaxUnansweredRequests = 64;
inline constexpr qint64 kMaxUnansweredBytes = 2 * 1024 * 1024;

// Lines longer than this are parsed on a worker, so a big one never holds
// the window up.
inline constexpr qsizetype kMaxLineCharsParsedInPlace = 64 * 1024;

// How much of an unknown method's name its error answer repeats.
inline constexpr int kMaxEchoedMethodChars = 64;

using CvIpcConnectionPtr = std::shared_ptr<CvIpcConnection>;

// Serves the local API: hands each request line to the handler of its method
// as soon as it arrives and writes the answer, so the answers of one
// connection may come out of order; clients match them by "id".
class CvIpcServer {
public:
    // A handler answers with a result object (null for {}), or throws: a
    // CvIpcError becomes its code and message, anything else `internal`.
    // The connection outlives the handler's run even when the peer goes.
    using Handler = std::function<QCoro::Task<platform::Json>(CvIpcConnectionPtr connection, platform::Json params)>;
    using Handlers = QHash<QString, Handler>;

    ~CvIpcServer();

    // Binds a UnixSocketListener at CvIpcEndpoint::socketPath(); fails with
    // the listener's failure.
    static QCoro::Task<std::unique_ptr<CvIpcServer>> bind(Handlers handlers);
    static std::unique_ptr<CvIpcServer> onListener(std::unique_ptr<CvIpcListener> listener, Handlers handlers);

    // Writes the event to every connection, paired or not.
    void broadcast(const CvIpcEvent &event);
    // The live connections in the order they were accepted.
    QList<CvIpcConnectionPtr> connections() const;
    // Called after a connection went away (its peer closed it).
    void setConnectionsChanged(std::function<void()> changed) { m_connectionsChanged = std::move(changed); }

    // Stops taking connections, closes every connection at once and waits for
    // them, then closes the listening socket.
    QCoro::Task<void> close();

private:
    CvIpcServer(std::unique_ptr<CvIpcListener> listener, Handlers handlers);
    void onChannel(std::unique_ptr<CvIpcChannel> channel);
    void onLine(const CvIpcConnectionPtr &connection, const QString &line);
    void dispatch(const CvIpcConnectionPtr &connection, std::optional<CvIpcRequest> request, qsizetype bytes);
    static QCoro::Task<void> parseInWorker(std::shared_ptr<CvIpcServer *> self, CvIpcConnectionPtr connection,
                                           QString line);

    std::unique_ptr<CvIpcListener> m_listener;
    Handlers m_handlers;
    std::vector<CvIpcConnectionPtr> m_connections;
    std::function<void()> m_connectionsChanged;
    // Lets callbacks of channels and handlers notice the server has gone.
    std::shared_ptr<CvIpcServer *> m_self;
};

// The text of any failure, as an `internal` answer carries it.
QString failureText(std::exception_ptr error);

} // namespace cv_ipc
