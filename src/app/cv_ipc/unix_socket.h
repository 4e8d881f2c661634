#pragma once

#include "app/cv_ipc/channel.h"
#include "app/cv_ipc/line_stream.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace cv_ipc {

// sun_path holds 108 bytes with the terminating NUL.
inline constexpr qsizetype kMaxSocketPathBytes = 107;

// What one connection may make the program hold. A peer that sends requests
// and does not read the answers stops being read once its unsent answers pass
// kMaxUnsentBytes, until it has read them; its bytes are taken from the
// socket kReadChunkBytes at a time.
inline constexpr qint64 kMaxUnsentBytes = 2 * 1024 * 1024;
inline constexpr qint64 kReadChunkBytes = 64 * 1024;
// The unterminated lines of all connections together may hold this much; the
// connection whose bytes would pass it is closed.
inline constexpr qint64 kMaxPendingBytesTotal = 32 * 1024 * 1024;
// The unsent answers of all connections together: past it, every connection
// that has answers of its own still unread is no longer read either.
inline constexpr qint64 kMaxUnsentBytesTotal = 32 * 1024 * 1024;

// One accepted Unix-domain connection.
class UnixSocketChannel final : public CvIpcChannel {
public:
    // Takes ownership of the connected socket.
    explicit UnixSocketChannel(QLocalSocket *socket);
    ~UnixSocketChannel() override;

    void listen(LineHandler onLine, EndHandler onEnd) override;
    void sendLine(const QString &line) override;
    void holdReading(bool held) override;
    QCoro::Task<void> close() override;

    // The bytes the unterminated lines of every channel hold now.
    static qint64 pendingBytesTotal();
    // The bytes of answers every channel holds, not yet taken by its peer.
    static qint64 unsentBytesTotal();

private:
    enum class Refusal { invalidUtf8, lineTooLong, pendingTotal };

    // Delivers waiting lines and reads more while the connection is not held
    // back; after the peer has gone (`draining`) it delivers everything.
    void pump(bool draining = false);
    void readToEnd();
    void endStream();
    void refuse(Refusal refusal);
    bool heldBack() const;
    // Brings this channel's share of the process-wide pending total up to
    // date; false when the total passes its bound.
    bool accountPending();
    // Brings this channel's share of the unsent total up to date.
    void accountUnsent();

    QPointer<QLocalSocket> m_socket;
    LineSplitter m_splitter;
    // Lines split off the last read and not delivered yet.
    QStringList m_waiting;
    std::optional<LineSplitter::Failure> m_failure;
    qint64 m_pendingShare = 0;
    qint64 m_unsentShare = 0;
    bool m_held = false;
    LineHandler m_onLine;
    EndHandler m_onEnd;
    bool m_ended = false;
    // Lets a read loop notice that a handler it called destroyed the channel.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The listening socket. Only the user's own processes may connect: the
// socket file is owner-only, and a peer of another uid is closed before a
// byte of it is read.
class UnixSocketListener final : public CvIpcListener {
public:
    ~UnixSocketListener() override;

    // Binds at `path`. Creates the missing folders (new ones 0700). Something
    // at the path is replaced only when it is a socket of this user that no
    // server answers within 300 ms; a live server fails with "cv_ipc: server
    // already listening on <path>", anything else with "cv_ipc: <path> exists
    // and is not a socket", nothing removed. A path longer than the socket
    // address holds fails; it is never shortened or moved.
    static QCoro::Task<std::unique_ptr<UnixSocketListener>> bind(QString path);

    void listen(ChannelHandler onChannel) override;
    QCoro::Task<void> close() override;

    const QString &path() const { return m_path; }

private:
    class Server;
    UnixSocketListener() = default;
    void takePending();

    QString m_path;
    QPointer<QLocalServer> m_server;
    ChannelHandler m_onChannel;
};

} // namespace cv_ipc
