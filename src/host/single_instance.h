#pragma once

#include "host/launch_arguments.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane_host {

// One running copy per user: the first start holds a lock file and listens
// on a socket in a private folder; a later start hands its arguments to it
// and exits. Only processes of the same user may connect (the folder is
// 0700, the socket owner-only, and a peer of another uid is closed before a
// byte of it is read). Every message is checked again by the receiver.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a receiver waits for a whole message, and a sender for the
    // acknowledgement.
    static constexpr std::chrono::milliseconds kReadAllowance{2000};
    static constexpr std::chrono::milliseconds kAcknowledgeAllowance{3000};

    // "$XDG_RUNTIME_DIR/corvane", created 0700; below the private temporary
    // root when XDG_RUNTIME_DIR is unset or not a private folder of this user.
    static QString defaultDirectory();

    explicit SingleInstance(QString directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    QString directory() const { return m_directory; }
    QString socketPath() const;

    // Becomes the running copy: takes the lock and listens. False when
    // another copy holds the lock; throws StateError when the folder or the
    // socket cannot be set up.
    bool tryBecomePrimary();
    bool isPrimary() const { return m_server != nullptr; }

    // What the running copy does with a message that passed the checks (its
    // files and links sorted again). An empty one asks it to come forward.
    void setReceiver(std::function<void(const SortedArguments &)> receiver) { m_receiver = std::move(receiver); }

    // The second start's side: hands `message` to the running copy in
    // `directory` and waits for its acknowledgement. Throws StateError with
    // the reason when there is no running copy or it does not acknowledge.
    // Blocks; for a process that does nothing else.
    static void forward(const QString &directory, const ForwardMessage &message);

private:
    class Server;
    void accept();

    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    Server *m_server = nullptr;
    std::function<void(const SortedArguments &)> m_receiver;
};

} // namespace corvane_host
