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
    const bool connected = co_await qCoro(probe).connectToServer(path, QIODevice::ReadWrite, 300ms);
    if (connected) {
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

namespace {

qint64 &pendingTotal()
{
    static qint64 total = 0;
    return total;
}

qint64 &unsentTotal()
{
    static qint64 total = 0;
    return total;
}

} // namespace

qint64 UnixSocketChannel::pendingBytesTotal()
{
    return pendingTotal();
}

qint64 UnixSocketChannel::unsentBytesTotal()
{
    return unsentTotal();
}

void UnixSocketChannel::accountUnsent()
{
    const qint64 share = m_socket ? m_socket->bytesToWrite() : 0;
    unsentTotal() += share - m_unsentShare;
    m_unsentShare = share;
}

UnixSocketChannel::UnixSocketChannel(QLocalSocket *socket) : m_socket(socket)
{
    // A peer that resets the connection is an ordinary end of the stream,
    // reported through disconnected(); the error itself is of no interest.
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [] {});
    // Bytes the program has not asked for stay in the system's buffer, so a
    // connection held back costs the program nothing.
    socket->setReadBufferSize(kReadChunkBytes);
}

UnixSocketChannel::~UnixSocketChannel()
{
    *m_alive = false;
    pendingTotal() -= m_pendingShare;
    unsentTotal() -= m_unsentShare;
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
    QObject::connect(m_socket, &QLocalSocket::readyRead, m_socket, [this] { pump(); });
    // The peer read some answers: a connection held back for them may go on.
    QObject::connect(m_socket, &QLocalSocket::bytesWritten, m_socket, [this] {
        accountUnsent();
        pump();
    });
    QObject::connect(m_socket, &QLocalSocket::disconnected, m_socket, [this] { readToEnd(); });
    pump();
    if (m_socket && m_socket->state() == QLocalSocket::UnconnectedState)
        readToEnd();
}

void UnixSocketChannel::holdReading(bool held)
{
    const bool released = m_held && !held;
    m_held = held;
    // The release may come from inside a line's delivery (an answer given at
    // once): the waiting lines follow from the loop, not from deeper down
    // this stack.
    if (released && m_socket) {
        QMetaObject::invokeMethod(
            m_socket, [this, alive = m_alive] {
                if (*alive)
                    pump();
            },
            Qt::QueuedConnection);
    }
}

bool UnixSocketChannel::heldBack() const
{
    if (m_held || !m_socket)
        return m_held;
    const qint64 unsent = m_socket->bytesToWrite();
    return unsent > kMaxUnsentBytes || (unsent > 0 && unsentTotal() > kMaxUnsentBytesTotal);
}

bool UnixSocketChannel::accountPending()
{
    const qint64 share = m_splitter.pendingBytes();
    pendingTotal() += share - m_pendingShare;
    m_pendingShare = share;
    // An ordinary line in the making is never what tips the total over: the
    // connections that hold big unterminated lines are refused instead.
    return pendingTotal() <= kMaxPendingBytesTotal || share <= kReadChunkBytes;
}

void UnixSocketChannel::readToEnd()
{
    const std::shared_ptr<bool> alive = m_alive;
    pump(true);
    if (!*alive || m_ended)
        return;
    QStringList lines;
    if (!m_failure && m_splitter.finish(lines) == LineSplitter::Failure::none && !lines.isEmpty() && m_onLine)
        m_onLine(lines.constFirst());
    if (*alive)
        endStream();
}

void UnixSocketChannel::pump(bool draining)
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && !m_ended && (draining || !heldBack())) {
        if (!m_waiting.isEmpty()) {
            const QString line = m_waiting.takeFirst();
            if (m_onLine)
                m_onLine(line);
            continue;
        }
        if (m_failure) {
            refuse(*m_failure == LineSplitter::Failure::lineTooLong ? Refusal::lineTooLong : Refusal::invalidUtf8);
            return;
        }
        if (!m_socket || m_socket->bytesAvailable() <= 0)
            return;
        const QByteArray bytes = m_socket->read(kReadChunkBytes);
        const LineSplitter::Failure failure = m_splitter.feed(bytes, m_waiting);
        if (failure != LineSplitter::Failure::none) {
            // The connection is cut at once, so nothing run now could be
            // answered: requests that came with the bad bytes are refused
            // before they run, not run and their answers lost.
            m_failure = failure;
            m_waiting.clear();
        }
        if (!accountPending()) {
            refuse(Refusal::pendingTotal);
            return;
        }
    }
}

void UnixSocketChannel::refuse(Refusal refusal)
{
    if (m_ended)
        return;
    switch (refusal) {
    case Refusal::lineTooLong:
        platform::log(kComponent, QStringLiteral("closed a connection: line longer than 16 MiB"));
        break;
    case Refusal::invalidUtf8:
        platform::log(kComponent, QStringLiteral("closed a connection: its bytes are not UTF-8"));
        break;
    case Refusal::pendingTotal:
        platform::log(kComponent, QStringLiteral("closed a connection: the unterminated lines of all connections "
                                                 "would pass %1 MiB")
                                      .arg(kMaxPendingBytesTotal / (1024 * 1024)));
        break;
    }
    // The stream ends here; what the peer still sends is never read, and the
    // abort's report of the disconnection is not listened to any more.
    m_waiting.clear();
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
    }
    accountUnsent();
    endStream();
}

void UnixSocketChannel::endStream()
{
    if (m_ended)
        return;
    m_ended = true;
    m_onLine = {};
    m_waiting.clear();
    if (EndHandler onEnd = std::exchange(m_onEnd, {}))
        onEnd();
}

void UnixSocketChannel::sendLine(const QString &line)
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write(lineToBytes(line));
        accountUnsent();
    }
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
    if (socket)
        accountUnsent();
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
        const bool alive = co_await isAlive(path);
        if (alive)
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
