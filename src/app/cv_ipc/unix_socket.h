#pragma once

#include "app/cv_ipc/channel.h"
#include "app/cv_ipc/line_stream.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>

namespace cv_ipc {

// sun_path holds 108 bytes with the terminating NUL.
inline constexpr qsizetype kMaxSocketPathBytes = 107;

// One accepted Unix-domain connection.
class UnixSocketChannel final : public CvIpcChannel {
public:
    // Takes ownership of the connected socket.
    explicit UnixSocketChannel(QLocalSocket *socket);
    ~UnixSocketChannel() override;

    void listen(LineHandler onLine, EndHandler onEnd) override;
    void sendLine(const QString &line) override;
    QCoro::Task<void> close() override;

private:
    void readAvailable();
    void readToEnd();
    void endStream();
    void refuse(LineSplitter::Failure failure);

    QPointer<QLocalSocket> m_socket;
    LineSplitter m_splitter;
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
