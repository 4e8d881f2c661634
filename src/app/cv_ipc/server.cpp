/*
 * Turns request lines into handler runs and their outcomes into answer lines. A channel from the
 * listener becomes a shared connection in the server's list; a line it delivers is parsed, matched
 * to a handler by method and run as a coroutine that writes the answer. A connection tallies its
 * unanswered requests and pauses its channel when they pile up. Callbacks reach the server through
 * a shared pointer that the destructor nulls, so they test it first.
 */
#include "app/cv_ipc/server.h"

#include "app/cv_ipc/endpoint.h"
#include "app/cv_ipc/unix_socket.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"

#include <algorithm>

namespace cv_ipc {

namespace {

// The one place a handler's outcome becomes an answer.
CvIpcResponse errorResponse(qint64 id, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CvIpcError &e) {
        return CvIpcResponse::failure(id, e.code(), e.message());
    } catch (...) {
        return CvIpcResponse::failure(id, code::internal, failureText(std::current_exception()));
    }
}

QCoro::Task<void> answer(CvIpcConnectionPtr connection, CvIpcServer::Handler handler, CvIpcRequest request,
                         qsizetype bytes)
{
    CvIpcResponse response;
    try {
        // The handler is this coroutine's own copy, so what it captured outlives the server's
        // table during the wait. Only params are moved out; request.id still serves the answer.
        auto handling = handler(connection, std::move(request.params));
        platform::Json result = co_await std::move(handling);
        response = CvIpcResponse::success(request.id, std::move(result));
    } catch (...) {
        response = errorResponse(request.id, std::current_exception());
    }
    // Success and failure both come through here and give back the bytes requestStarted() added.
    // The answer is queued first, so it already counts as unsent when reading may resume.
    connection->sendLine(response.encode());
    connection->requestAnswered(bytes);
}

// Holding the pointer by value keeps the connection, and the channel it owns, alive until the
// close has finished.
QCoro::Task<void> closeConnection(CvIpcConnectionPtr connection)
{
    co_await connection->close();
}

} // namespace

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CvIpcError &e) {
        return e.toString();
    } catch (const platform::Exception &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void CvIpcConnection::sendEvent(const CvIpcEvent &event)
{
    sendLine(event.encode());
}

void CvIpcConnection::sendLine(const QString &line)
{
    m_channel->sendLine(line);
}

void CvIpcConnection::requestStarted(qsizetype bytes)
{
    ++m_unanswered;
    m_unansweredBytes += bytes;
    holdIfBusy();
}

void CvIpcConnection::requestAnswered(qsizetype bytes)
{
    --m_unanswered;
    m_unansweredBytes -= bytes;
    holdIfBusy();
}

void CvIpcConnection::setParsing(bool parsing)
{
    m_parsing = parsing;
    holdIfBusy();
}

// Folds three reasons to pause into one flag and tells the channel only when it flips. With 63
// requests waiting, the next makes 64 and holds reading; one answer releases it, unless parsing or
// bytes still hold it.
void CvIpcConnection::holdIfBusy()
{
    const bool busy =
        m_parsing || m_unanswered >= kMaxUnansweredRequests || m_unansweredBytes >= kMaxUnansweredBytes;
    if (busy != m_held) {
        m_held = busy;
        m_channel->holdReading(busy);
    }
}

QCoro::Task<void> CvIpcConnection::close()
{
    co_await m_channel->close();
}

CvIpcServer::CvIpcServer(std::unique_ptr<CvIpcListener> listener, Handlers handlers)
    : m_listener(std::move(listener)), m_handlers(std::move(handlers)), m_self(std::make_shared<CvIpcServer *>(this))
{
}

CvIpcServer::~CvIpcServer()
{
    *m_self = nullptr;
}

QCoro::Task<std::unique_ptr<CvIpcServer>> CvIpcServer::bind(Handlers handlers)
{
    CvIpcEndpoint::ensureSocketDir();
    std::unique_ptr<CvIpcListener> listener = co_await UnixSocketListener::bind(CvIpcEndpoint::socketPath());
    co_return onListener(std::move(listener), std::move(handlers));
}

std::unique_ptr<CvIpcServer> CvIpcServer::onListener(std::unique_ptr<CvIpcListener> listener, Handlers handlers)
{
    std::unique_ptr<CvIpcServer> server(new CvIpcServer(std::move(listener), std::move(handlers)));
    server->m_listener->listen([self = server->m_self](std::unique_ptr<CvIpcChannel> channel) {
        if (*self)
            (*self)->onChannel(std::move(channel));
    });
    return server;
}

void CvIpcServer::onChannel(std::unique_ptr<CvIpcChannel> channel)
{
    if (m_connections.size() >= size_t(kMaxConnections)) {
        platform::log(QStringLiteral("LocalApi"),
                      QStringLiteral("refused a connection: %1 connections are open").arg(kMaxConnections));
        return; // the channel closes as it goes
    }
    auto connection = std::make_shared<CvIpcConnection>(std::move(channel));
    // Listed before listening: listen() may report the end at once, and the end callback must find
    // the connection to remove it. The callbacks hold it weakly because it owns the channel that
    // keeps them; a strong pointer would close a circle.
    m_connections.push_back(connection);
    const std::weak_ptr<CvIpcConnection> weak = connection;
    connection->channel().listen(
        [self = m_self, weak](const QString &line) {
            if (auto connection = weak.lock(); connection && *self)
                (*self)->onLine(connection, line);
        },
        [self = m_self, weak] {
            auto connection = weak.lock();
            if (!connection || !*self)
                return;
            // Marked before anything else, so a line still being parsed on a worker is dropped
            // instead of dispatched.
            connection->markClosed();
            auto &all = (*self)->m_connections;
            all.erase(std::remove(all.begin(), all.end(), connection), all.end());
            platform::spawn(closeConnection(connection), QStringLiteral("[LocalApi] close a connection"));
            if (const auto changed = (*self)->m_connectionsChanged)
                changed();
        });
}

void CvIpcServer::onLine(const CvIpcConnectionPtr &connection, const QString &line)
{
    // A line of 65536 characters is still parsed here; 65537 go to a worker, with the connection
    // held before the task starts so the following line cannot overtake.
    if (line.size() > kMaxLineCharsParsedInPlace) {
        connection->setParsing(true);
        platform::spawn(parseInWorker(m_self, connection, line), QStringLiteral("[LocalApi] read a long line"));
        return;
    }
    dispatch(connection, CvIpcRequest::tryParse(line), line.size() * qsizetype(sizeof(QChar)));
}

QCoro::Task<void> CvIpcServer::parseInWorker(std::shared_ptr<CvIpcServer *> self, CvIpcConnectionPtr connection,
                                             QString line)
{
    auto parsing = platform::runInWorker([line] { return CvIpcRequest::tryParse(line); });
    std::optional<CvIpcRequest> request = co_await std::move(parsing);
    connection->setParsing(false);
    if (*self && !connection->isClosed())
        (*self)->dispatch(connection, std::move(request), line.size() * qsizetype(sizeof(QChar)));
}

void CvIpcServer::dispatch(const CvIpcConnectionPtr &connection, std::optional<CvIpcRequest> request, qsizetype bytes)
{
    // A line that is no request has no id to answer to, so it is dropped silently.
    if (!request)
        return;
    const auto handler = m_handlers.constFind(request->method);
    if (handler == m_handlers.constEnd()) {
        // The name is the client's own text and may be megabytes long: only
        // its start is said back, so the answer stays small whatever came.
        QString method = request->method;
        if (method.size() > kMaxEchoedMethodChars)
            method = method.left(kMaxEchoedMethodChars) + QChar(0x2026);
        connection->sendLine(
            CvIpcResponse::failure(request->id, code::badRequest, QStringLiteral("unknown method ") + method).encode());
        return;
    }
    // Counted before the task is made: a QCoro task runs at once up to its first suspension, so a
    // quick handler may have answered, and counted down, before spawn() is even called.
    connection->requestStarted(bytes);
    platform::spawn(answer(connection, handler.value(), std::move(*request), bytes),
                    QStringLiteral("[LocalApi] answer a request"));
}

void CvIpcServer::broadcast(const CvIpcEvent &event)
{
    const QString line = event.encode();
    for (const CvIpcConnectionPtr &connection : m_connections)
        connection->sendLine(line);
}

QList<CvIpcConnectionPtr> CvIpcServer::connections() const
{
    return QList<CvIpcConnectionPtr>(m_connections.begin(), m_connections.end());
}

QCoro::Task<void> CvIpcServer::close()
{
    // The empty handler comes first, so no new connection joins while the old ones close. The
    // server must outlive this task, which uses m_listener after the waits.
    m_listener->listen({});
    const std::vector<CvIpcConnectionPtr> closing = std::exchange(m_connections, {});
    std::vector<QCoro::Task<void>> closes;
    closes.reserve(closing.size());
    // The closes all start before the first is awaited, so their waits overlap: 64 peers that do
    // not read cost a UnixSocketChannel server about one second, not 64.
    for (const CvIpcConnectionPtr &connection : closing) {
        connection->markClosed();
        closes.push_back(closeConnection(connection));
    }
    for (QCoro::Task<void> &task : closes)
        co_await std::move(task);
    co_await m_listener->close();
}

} // namespace cv_ipc
