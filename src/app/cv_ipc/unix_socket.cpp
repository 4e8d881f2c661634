#include "app/cv_ipc/unix_socket.h"

#include "app/cv_ipc/endpoint.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/peer_credentials.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <qcoro6/qcoro/qcorolocalsocket.h>

#include <cerrno>
#include <utility>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cv_ipc {

namespace {

using namespace std::chrono_literals;

const QString kComponent = QStringLiteral("LocalApi");

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether a server answers at `path`. A refused, absent or silent server
// means the file is stale; any other failure of the probe is passed on.
QCoro::Task<bool> isAlive(QString path)
{
    QLocalSocket probe;
    if (co_await qCoro(probe).connectToServer(path, QIODevice::ReadWrite, 300ms)) {
        probe.abort();
        co_return true;
    }
    switch (probe.error()) {
    case QLocalSocket::ConnectionRefusedError:
    case QLocalSocket::ServerNotFoundError:
    case QLocalSocket::SocketTimeoutError:
    case QLocalSocket::UnknownSocketError: // the wait ran out before Qt named a reason
        co_return false;
    default:
        throw platform::StateError(QStringLiteral("cv_ipc: cannot probe %1: %2").arg(path, probe.errorString()));
    }
}

// Binds and listens at `native`. The file is made owner-only before listen():
// until then every connect is refused, so no other user gets in early.
int listenAt(const QByteArray &native, const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw platform::StateError(QStringLiteral("cv_ipc: cannot create a socket: ") + systemError());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const auto fail = [&](const QString &step) {
        const QString error = systemError();
        ::close(fd);
        throw platform::StateError(QStringLiteral("cv_ipc: %1 %2: %3").arg(step, path, error));
    };
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        fail(QStringLiteral("cannot bind"));
    if (::chmod(native.constData(), 0600) != 0) {
        ::unlink(native.constData());
        fail(QStringLiteral("cannot protect"));
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        ::unlink(native.constData());
        fail(QStringLiteral("cannot listen on"));
    }
    return fd;
}

} // namespace

// --- channel ------------------------------------------------------------------------

UnixSocketChannel::UnixSocketChannel(QLocalSocket *socket) : m_socket(socket)
{
    // A peer that resets the connection is an ordinary end of the stream,
    // reported through disconnected(); the error itself is of no interest.
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [] {});
}

UnixSocketChannel::~UnixSocketChannel()
{
    *m_alive = false;
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        m_socket->deleteLater();
    }
}

void UnixSocketChannel::listen(LineHandler onLine, EndHandler onEnd)
{
    m_onLine = std::move(onLine);
    m_onEnd = std::move(onEnd);
    if (!m_socket) {
        endStream();
        return;
    }
    QObject::connect(m_socket, &QLocalSocket::readyRead, m_socket, [this] { readAvailable(); });
    QObject::connect(m_socket, &QLocalSocket::disconnected, m_socket, [this] { readToEnd(); });
    if (m_socket->bytesAvailable() > 0)
        readAvailable();
    if (m_socket && m_socket->state() == QLocalSocket::UnconnectedState)
        readToEnd();
}

void UnixSocketChannel::readToEnd()
{
    const std::shared_ptr<bool> alive = m_alive;
    readAvailable();
    if (!*alive || m_ended)
        return;
    QStringList lines;
    if (m_splitter.finish(lines) == LineSplitter::Failure::none && !lines.isEmpty() && m_onLine)
        m_onLine(lines.constFirst());
    if (*alive)
        endStream();
}

void UnixSocketChannel::readAvailable()
{
    if (m_ended || !m_socket || m_splitter.failure() != LineSplitter::Failure::none)
        return;
    const QByteArray bytes = m_socket->readAll();
    QStringList lines;
    const LineSplitter::Failure failure = m_splitter.feed(bytes, lines);
    const std::shared_ptr<bool> alive = m_alive;
    for (const QString &line : std::as_const(lines)) {
        if (!*alive || m_ended)
            return;
        if (m_onLine)
            m_onLine(line);
    }
    if (*alive && failure != LineSplitter::Failure::none)
        refuse(failure);
}

void UnixSocketChannel::refuse(LineSplitter::Failure failure)
{
    if (m_ended)
        return;
    platform::log(kComponent, failure == LineSplitter::Failure::lineTooLong
                                  ? QStringLiteral("closed a connection: line longer than 16 MiB")
                                  : QStringLiteral("closed a connection: its bytes are not UTF-8"));
    // The stream ends here; what the peer still sends is never read. The
    // abort reports the disconnection at once, and ending the stream there
    // may already have destroyed this channel.
    const std::shared_ptr<bool> alive = m_alive;
    if (m_socket)
        m_socket->abort();
    if (*alive)
        endStream();
}

void UnixSocketChannel::endStream()
{
    if (m_ended)
        return;
    m_ended = true;
    m_onLine = {};
    if (EndHandler onEnd = std::exchange(m_onEnd, {}))
        onEnd();
}

void UnixSocketChannel::sendLine(const QString &line)
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState)
        m_socket->write(lineToBytes(line));
}

QCoro::Task<void> UnixSocketChannel::close()
{
    m_onLine = {};
    m_onEnd = {};
    m_ended = true;
    QPointer<QLocalSocket> socket = m_socket;
    if (!socket)
        co_return;
    if (socket->state() != QLocalSocket::UnconnectedState) {
        // Lets queued lines ("shutting_down" above all) drain first; a peer
        // that does not read gets a second, then the connection is cut.
        socket->disconnectFromServer();
        if (socket && socket->state() != QLocalSocket::UnconnectedState) {
            const bool closed = co_await qCoro(socket.data()).waitForDisconnected(1000ms);
            if (!closed && socket)
                socket->abort();
        }
    }
}

// --- listener -----------------------------------------------------------------------

class UnixSocketListener::Server final : public QLocalServer {
public:
    using QLocalServer::QLocalServer;

protected:
    void incomingConnection(quintptr socketDescriptor) override
    {
        const int fd = int(socketDescriptor);
        QString why;
        if (!platform::peerIsOwnUser(fd, &why)) {
            platform::log(kComponent, QStringLiteral("refused a connection ") + why);
            ::close(fd);
            return;
        }
        QLocalServer::incomingConnection(socketDescriptor);
    }
};

UnixSocketListener::~UnixSocketListener()
{
    if (m_server) {
        m_server->close();
        delete m_server.data();
    }
}

QCoro::Task<std::unique_ptr<UnixSocketListener>> UnixSocketListener::bind(QString path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.size() > kMaxSocketPathBytes) {
        throw platform::StateError(QStringLiteral("cv_ipc: socket path too long (%1 bytes, at most %2): %3")
                                       .arg(native.size())
                                       .arg(kMaxSocketPathBytes)
                                       .arg(path));
    }
    CvIpcEndpoint::ensureDir(QFileInfo(path).absolutePath());

    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        // Only a socket of this user that nobody answers is ours to replace:
        // the path may come from the environment and name a file the user keeps.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            throw platform::StateError(QStringLiteral("cv_ipc: %1 exists and is not a socket").arg(path));
        if (co_await isAlive(path))
            throw platform::StateError(QStringLiteral("cv_ipc: server already listening on ") + path);
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            throw platform::StateError(QStringLiteral("cv_ipc: cannot remove the stale socket %1: %2").arg(path, systemError()));
    } else if (errno != ENOENT) {
        throw platform::StateError(QStringLiteral("cv_ipc: cannot inspect %1: %2").arg(path, systemError()));
    }

    const int fd = listenAt(native, path);
    std::unique_ptr<UnixSocketListener> listener(new UnixSocketListener());
    listener->m_path = path;
    auto *server = new Server();
    if (!server->listen(qintptr(fd))) {
        const QString error = server->errorString();
        delete server;
        ::close(fd);
        ::unlink(native.constData());
        throw platform::StateError(QStringLiteral("cv_ipc: cannot listen on %1: %2").arg(path, error));
    }
    listener->m_server = server;
    QObject::connect(server, &QLocalServer::newConnection, server, [raw = listener.get()] { raw->takePending(); });
    co_return listener;
}

void UnixSocketListener::listen(ChannelHandler onChannel)
{
    m_onChannel = std::move(onChannel);
    takePending();
}

void UnixSocketListener::takePending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        socket->setParent(nullptr);
        if (!m_onChannel) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_onChannel(std::make_unique<UnixSocketChannel>(socket));
    }
}

QCoro::Task<void> UnixSocketListener::close()
{
    m_onChannel = {};
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    co_return;
}

} // namespace cv_ipc
