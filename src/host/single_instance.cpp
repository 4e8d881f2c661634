/*
 * Lets one process per folder be the running copy and lets later starts hand it their files and
 * links. tryBecomePrimary takes the lock before it touches the socket, since only the lock proves
 * that a socket file found there is a leftover. Server checks the user behind a connection, and
 * accept() gives each one a Reception, which reads one line, sorts its content again, acknowledges
 * it and calls the receiver. forward() is the blocking other end. A Reception copies the receiver
 * when it is created, so setReceiver belongs before the event loop runs.
 */
#include "host/single_instance.h"

#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/peer_credentials.h"
#include "platform/core/private_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane_host {

namespace {

const QString kComponent = QStringLiteral("Host");
const QByteArray kAcknowledgement = QByteArrayLiteral("ok\n");

bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the test. The mask 077
    // covers the rights of group and others: 0700 gives 0 and passes, 0750 gives 050 and fails.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// Reads one message from a connection, within the allowance and the size
// limit; anything else closes it without an answer.
class Reception : public QObject {
public:
    Reception(QLocalSocket *socket, std::function<void(const SortedArguments &)> receiver)
        : QObject(socket), m_socket(socket), m_receiver(std::move(receiver))
    {
        const QPointer<Reception> self(this);
        m_timer = platform::Clock::instance().start(SingleInstance::kReadAllowance, [self] {
            if (self)
                self->refuse(QStringLiteral("it was not complete in time"));
        });
        connect(socket, &QLocalSocket::readyRead, this, &Reception::read);
        // The Reception is a child of the socket, so deleting the socket after the disconnect also
        // deletes the Reception.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no further signal need follow
        // for them.
        read();
    }

private:
    void read()
    {
        if (m_done)
            return;
        // Reading stops one byte past the limit, which is enough to tell the cases apart:
        // 1,048,576 bytes and then a newline are accepted, while 1,048,577 bytes without a newline
        // are refused. The buffer cannot grow beyond that.
        m_buffer += m_socket->read(kMaxForwardBytes + 1 - m_buffer.size());
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
            if (m_buffer.size() > kMaxForwardBytes)
                refuse(QStringLiteral("it is larger than %1 bytes").arg(kMaxForwardBytes));
            return;
        }
        const std::optional<ForwardMessage> message = decodeForward(m_buffer.left(end));
        if (!message) {
            refuse(QStringLiteral("it is not a valid message"));
            return;
        }
        // Stops the timer and further reads before anything is handed on, so one connection
        // delivers at most one message.
        finish();
        // The sender sorted already; the receiver trusts nothing it was sent.
        SortedArguments sorted = sortArguments(message->files + message->links, std::nullopt);
        platform::log(kComponent, QStringLiteral("received a forwarded start: %1 file(s), %2 link(s), %3 refused")
                                      .arg(sorted.files.size())
                                      .arg(sorted.links.size())
                                      .arg(sorted.refused.size()));
        m_socket->write(kAcknowledgement);
        // Closing waits until the pending acknowledgement is written. The socket is deleted
        // through deleteLater, so this object still exists for the receiver call below.
        m_socket->disconnectFromServer();
        if (m_receiver)
            m_receiver(sorted);
    }

    void refuse(const QString &why)
    {
        if (m_done)
            return;
        finish();
        platform::log(kComponent, QStringLiteral("dropped a forwarded start: ") + why);
        // Closes at once without an acknowledgement, which makes forward() throw on the sender's
        // side.
        m_socket->abort();
        m_socket->deleteLater();
    }

    void finish()
    {
        m_done = true;
        m_timer.reset();
        disconnect(m_socket, &QLocalSocket::readyRead, this, &Reception::read);
    }

    QLocalSocket *m_socket;
    std::function<void(const SortedArguments &)> m_receiver;
    std::unique_ptr<platform::Timer> m_timer;
    QByteArray m_buffer;
    bool m_done = false;
};

} // namespace

class SingleInstance::Server final : public QLocalServer {
public:
    using QLocalServer::QLocalServer;

protected:
    void incomingConnection(quintptr socketDescriptor) override
    {
        QString why;
        // The descriptor is not yet wrapped in a socket object here, so a refused one must be
        // closed by hand. An accepted one goes to the base class, which queues it for
        // nextPendingConnection.
        if (!platform::peerIsOwnUser(int(socketDescriptor), &why)) {
            platform::log(kComponent, QStringLiteral("refused a connection ") + why);
            ::close(int(socketDescriptor));
            return;
        }
        QLocalServer::incomingConnection(socketDescriptor);
    }
};

QString SingleInstance::defaultDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base =
        QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime) ? runtime : platform::privateTempRoot();
    return QDir(base).filePath(QStringLiteral("corvane"));
}

SingleInstance::SingleInstance(QString directory, QObject *parent) : QObject(parent), m_directory(std::move(directory))
{
}

SingleInstance::~SingleInstance()
{
    // The server goes before m_lock, which is released only when the members are destroyed. No
    // other start can therefore take the lock while this socket is still listening.
    if (m_server) {
        m_server->close();
        delete m_server;
    }
}

QString SingleInstance::socketPath() const
{
    return QDir(m_directory).filePath(QStringLiteral("instance.sock"));
}

bool SingleInstance::tryBecomePrimary()
{
    // A second attempt would meet this object's own lock and wrongly report another copy.
    if (m_server)
        return true;
    platform::ensurePrivateDir(m_directory);
    auto lock = std::make_unique<QLockFile>(QDir(m_directory).filePath(QStringLiteral("instance.lock")));
    // Only a holder that no longer runs loses its lock, however long it runs.
    lock->setStaleLockTime(0);
    // Does not wait. Only LockFailedError means that another copy holds the lock; other errors
    // throw, so the caller does not try to forward to a copy that may not exist.
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        throw platform::StateError(QStringLiteral("cannot take the lock in %1").arg(m_directory));
    }
    const QString path = socketPath();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A leftover socket file has to go first, as listening on an existing path fails.
    if (::lstat(native.constData(), &st) == 0) {
        // Whoever listened here has let go of the lock: the socket is stale.
        // Anything but a socket of this user stays where it is.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            throw platform::StateError(QStringLiteral("%1 exists and is not a socket").arg(path));
        if (::unlink(native.constData()) != 0)
            throw platform::StateError(QStringLiteral("cannot remove the stale socket %1").arg(path));
    }
    auto *server = new Server(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        const QString error = server->errorString();
        delete server;
        throw platform::StateError(QStringLiteral("cannot listen on %1: %2").arg(path, error));
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // The members are set only once listening has succeeded. On an earlier throw the local lock is
    // released, and isPrimary() stays false.
    m_server = server;
    m_lock = std::move(lock);
    return true;
}

void SingleInstance::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        new Reception(socket, m_receiver);
}

void SingleInstance::forward(const QString &directory, const ForwardMessage &message)
{
    const QString path = QDir(directory).filePath(QStringLiteral("instance.sock"));
    // A single deadline of 3000 ms covers connecting, writing and waiting for the answer together.
    // The minimum of 1 ms in the waits below keeps each timeout positive.
    const QDeadlineTimer deadline(kAcknowledgeAllowance);
    QLocalSocket socket;
    // The running copy may hold its lock a moment before it listens.
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            throw platform::StateError(QStringLiteral("the running copy does not answer: ") + socket.errorString());
        // Brings the socket back to its unconnected state for the next try; the pause keeps an
        // immediately refused connection from spinning.
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(encodeForward(message));
    QByteArray answer;
    while (!answer.contains('\n')) {
        // No event loop runs here, so the pending bytes must be pushed out explicitly.
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    // Picks up bytes that came in just as the connection closed; the check below then decides for
    // every way out of the loop.
    answer += socket.readAll();
    if (!answer.startsWith(kAcknowledgement))
        throw platform::StateError(QStringLiteral("the running copy did not take the start"));
}

} // namespace corvane_host
