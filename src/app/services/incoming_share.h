#pragma once

#include "platform/channels/method_channel.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// Text shared into the program, held until a screen can act on it: while
// no handler is set only the latest text waits; it is handed over the moment
// one is set.
class IncomingShare {
public:
    using Handler = std::function<void(const QString &text)>;
    static const QString kChannel; // corvane/share

    static IncomingShare &instance();
    // Drops the process's instance and its channel handler; for tests.
    static void resetInstance();

    IncomingShare(const IncomingShare &) = delete;
    IncomingShare &operator=(const IncomingShare &) = delete;
    ~IncomingShare();

    // Answers the host's calls on the channel, then asks it once for a
    // shared text (without waiting).
    void init();
    // A host without the method delivers nothing; another failure ends the
    // poll with it.
    QCoro::Task<void> poll();
    void setHandler(Handler handler);

private:
    IncomingShare();
    void deliver(const QString &text);
    QCoro::Task<QVariant> onCall(platform::MethodCall call);

    platform::MethodChannel m_channel;
    std::optional<QString> m_pending;
    Handler m_handler;
    bool m_listening = false;
};

} // namespace corvane
