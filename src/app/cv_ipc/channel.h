#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace cv_ipc {

// One connection seen as text lines.
class CvIpcChannel {
public:
    using LineHandler = std::function<void(const QString &line)>;
    using EndHandler = std::function<void()>;

    virtual ~CvIpcChannel() = default;

    // Starts delivering lines, each as soon as it is complete. `onEnd` runs
    // once, when the stream ends: the peer closed, the socket failed, or the
    // peer sent what the framing refuses.
    virtual void listen(LineHandler onLine, EndHandler onEnd) = 0;
    // Queues the line for writing; a line for a closed connection is dropped.
    virtual void sendLine(const QString &line) = 0;
    // While held, no further line is delivered and the peer's bytes wait
    // unread (its writes block once the system's buffer is full); releasing
    // delivers what waited. The owner holds a connection whose requests it
    // has not answered yet.
    virtual void holdReading(bool held) = 0;
    // Closes the connection, waiting for it and ignoring any failure.
    virtual QCoro::Task<void> close() = 0;
};

// What a server listens on: one channel per accepted connection.
class CvIpcListener {
public:
    using ChannelHandler = std::function<void(std::unique_ptr<CvIpcChannel> channel)>;

    virtual ~CvIpcListener() = default;

    // Hands every connection accepted from now on to `onChannel`; an empty
    // handler stops taking them.
    virtual void listen(ChannelHandler onChannel) = 0;
    virtual QCoro::Task<void> close() = 0;
};

} // namespace cv_ipc
