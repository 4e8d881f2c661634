#pragma once

#include "platform/channels/method_channel.h"

#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// Paths of files opened with the program (its command line, a forwarded
// second launch, the host's announcements) held until a screen can act on
// them: queued, without limit, while no handler is set, and handed over in
// arrival order the moment one is. The handler is called without waiting for
// its work.
class IncomingFiles {
public:
    using Handler = std::function<void(const QString &path)>;
    static const QString kChannel; // corvane/openfile

    static IncomingFiles &instance();
    // Drops the process's instance and its channel handler; for tests.
    static void resetInstance();

    IncomingFiles(const IncomingFiles &) = delete;
    IncomingFiles &operator=(const IncomingFiles &) = delete;
    ~IncomingFiles();

    // Answers the host's calls on the channel, then asks it once for what is
    // pending (without waiting).
    void init();
    void seed(const QStringList &paths);
    // Takes the host's pending paths. A host without the method delivers
    // nothing; another failure ends the poll with it, delivering nothing.
    QCoro::Task<void> poll();
    // An empty handler clears it: paths are queued again.
    void setHandler(Handler handler);

private:
    IncomingFiles();
    void deliver(const QString &path);
    QCoro::Task<QVariant> onCall(platform::MethodCall call);

    platform::MethodChannel m_channel;
    QStringList m_queue;
    Handler m_handler;
    bool m_listening = false;
};

} // namespace corvane
