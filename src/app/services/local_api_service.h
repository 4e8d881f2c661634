#pragma once

#include "app/cv_ipc/server.h"
#include "app/models/ipc_client.h"
#include "platform/core/json.h"
#include "platform/core/observable.h"
#include "platform/core/serial_queue.h"

#include <QByteArray>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace cv_ipc {
struct CvClientActivation;
}

namespace corvane {

// The local API's process-wide unlocked flag: false at start, raised whenever
// a main shell starts, lowered only by a wipe through the PIN check and by the
// deletion of the profile. A relock leaves it raised. Lowering it also unpairs
// every live connection: they were paired with the profile that is gone.
bool apiUnlocked();
void setApiUnlocked(bool unlocked);

// The local API for companion applications: owns the socket server, pairs
// applications after the user confirms a four-digit code, guards the other
// methods by pairing and by the unlocked state, and sends events.
class LocalApiService {
public:
    // Asks the user whether the application may pair: (its display name, the
    // four-digit code, its avatar bytes if it sent one) -> allowed.
    using ConfirmPairing =
        std::function<QCoro::Task<bool>(QString name, QString code, std::optional<QByteArray> avatar)>;
    // Sends one event to every paired connection of the bound server.
    using PairedEventSink = std::function<void(const QString &event, const platform::Json &params)>;

    static LocalApiService &instance();
    // Whether the process's instance has been created (it is not created here).
    static bool hasInstance();
    static void resetInstance();
    ~LocalApiService();

    // Installed by the application root before it starts the service and
    // cleared when it goes away; without it every new pairing is denied.
    void setConfirmPairing(ConfirmPairing confirm) { m_confirmPairing = std::move(confirm); }
    // What "show" does: bring the application's window to the front.
    void setShowWindow(std::function<void()> show) { m_showWindow = std::move(show); }

    // Rewrites the status marker and binds the server, once; a failed bind is
    // logged and leaves the service without a server, so a later start tries
    // again.
    QCoro::Task<void> start();
    // Tells every connection "shutting_down", then closes the server.
    QCoro::Task<void> stop();

    // Offers a message sealed in the application's own chat to the paired
    // companions; true when at least one paired connection was sent it.
    bool notifyOutgoing(const QString &armored, const QString &recipient);
    // Unpairs the connections of a revoked token and tells them "unlinked".
    void notifyUnlinked(const QString &token);
    // Asks the paired companions for the name of a peer that has none here:
    // nothing happens unless a server is bound, for the own address, or for a
    // contact with a name. Fails with "Identity keys are not stored" when no
    // identity exists. Callers start it and do not wait for it.
    QCoro::Task<void> queryPeerName(QString address);
    // A server is bound and at least one of its connections is paired.
    bool hasLivePairedClient() const;
    // hasLivePairedClient as a value that announces every change: a
    // connection pairs, unpairs or goes, the server binds or stops.
    platform::Observable<bool> &livePairedClient() { return *m_livePaired; }
    // A companion's wake-up link: scheme "cv", host "ipc".
    static bool isMailboxPing(const QString &uri);
    // What a wake-up link, the return to the front and the shell's load ask
    // of the service: on this platform there is no mailbox to look at.
    void checkMailbox() {}

    // Whether a server is bound (or a test installed a sink in its place).
    bool isServerBound() const { return m_server || m_pairedEvents; }
    // Tests without a socket may observe the events for paired connections
    // here; the bound server installs its own sink.
    void setPairedEventSink(PairedEventSink sink) { m_pairedEvents = std::move(sink); }
    // The bound server, for tests.
    cv_ipc::CvIpcServer *server() const { return m_server.get(); }

private:
    friend void setApiUnlocked(bool unlocked);

    LocalApiService();

    // The handler table: one entry per method. Methods without an entry are
    // answered "unknown method …".
    cv_ipc::CvIpcServer::Handlers handlers();

    QCoro::Task<platform::Json> hello(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> getProfile(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    // Sealing and opening texts and files, and a peer's name and avatar;
    // in local_api_methods.cpp.
    QCoro::Task<platform::Json> encrypt(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> decrypt(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> encryptFile(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> decryptFile(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> setPeerInfo(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> show(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> unlink(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);
    QCoro::Task<platform::Json> status(cv_ipc::CvIpcConnectionPtr connection, platform::Json params);

    // Guards, run in this order before a guarded handler reads a parameter.
    static IpcClient requirePaired(const cv_ipc::CvIpcConnectionPtr &connection);
    static QCoro::Task<void> requireUnlocked();

    QCoro::Task<IpcClient> pairWithCode(cv_ipc::CvIpcConnectionPtr connection, QString app, QString name,
                                   QString code, std::optional<QByteArray> avatar);
    platform::Json helloResult(const QString &token, const std::optional<QString> &avatarError);
    QCoro::Task<void> queryOwnInfo(cv_ipc::CvIpcConnectionPtr connection);
    static QCoro::Task<void> returnFocusToClient(cv_ipc::CvClientActivation activation);
    QString ownAvatar();
    // Guards, then the guarded method's work.
    static QCoro::Task<void> requirePairedAndUnlocked(const cv_ipc::CvIpcConnectionPtr &connection);
    void askForPeerName(const QString &address);

    // Unpairs the connections that `matches` picks and tells each "unlinked".
    void unlinkConnections(const std::function<bool(const IpcClient &)> &matches);
    int sendToPaired(const cv_ipc::CvIpcEvent &event);
    // Brings livePairedClient up to date.
    void refreshLivePaired();

    std::unique_ptr<cv_ipc::CvIpcServer> m_server;
    bool m_starting = false;
    PairedEventSink m_pairedEvents;
    ConfirmPairing m_confirmPairing;
    std::function<void()> m_showWindow;
    // One confirmation at a time, so only one sheet is open.
    platform::SerialQueue m_pairingChain;
    // The pairing questions waiting for their turn or shown, so that a flood
    // of them is refused instead of queued.
    struct PendingPairing {
        QString app;
        std::weak_ptr<cv_ipc::CvIpcConnection> connection;
    };
    std::list<PendingPairing> m_pendingPairings;
    bool m_pairingFloodLogged = false;
    // Moves whenever the unlocked flag is lowered: a confirmation that spans
    // a wipe does not pair with the profile that replaced it.
    quint64 m_profileEpoch = 0;
    std::optional<QString> m_ownAvatar;
    std::unique_ptr<platform::Observable<bool>> m_livePaired;
};

// How many pairing questions of live connections may wait at once, of one
// application and in all; more are refused without being shown.
inline constexpr int kMaxPendingPairingsPerApp = 1;
inline constexpr int kMaxPendingPairings = 4;

// The largest avatar a companion may send, in decoded bytes.
inline constexpr qsizetype kMaxAvatarBytes = 65536;

// An avatar as a companion sends it: Base64 text. Gives the bytes, or the
// error it reports in its answer ("bad_base64", "too_large"); an empty text
// gives neither.
struct DecodedAvatar {
    std::optional<QByteArray> bytes;
    std::optional<QString> error;
};
DecodedAvatar decodeAvatar(const QString &text);

} // namespace corvane
