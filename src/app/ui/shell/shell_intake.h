#pragma once

#include "app/crypto/address_text.h"
#include "app/crypto/identity_keys.h"
#include "app/ui/shared/intake_step.h"
#include "platform/core/observable.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// What the intake needs of the shell it routes for. The context is the
// shell itself: while it exists the shell counts as shown.
struct ShellIntakeHost {
    QWidget *context = nullptr;
    std::function<std::optional<IdentityKeys>()> keys;
    std::function<void(int tabId)> selectTab;
    std::function<void(const QString &peer)> openChatWith;
    platform::Observable<std::optional<QString>> *pendingShare = nullptr;
    platform::Observable<std::optional<QString>> *pendingPaste = nullptr;
    platform::Observable<std::optional<ParsedAddress>> *pendingContact = nullptr;
    std::function<bool()> contactsRouteOpen;
    std::function<bool()> offeringName; // the display-name sheet is open
    std::function<void()> maybeOfferUpdate;
};

// The flows the intake hands its items to. Each reports its own failures
// to the user; what escapes one is caught where the intake started it.
struct ShellIntakeCalls {
    // Opens the chat of a peer once a flow has filed something there.
    using OpenChat = std::function<QCoro::Task<void>(QString peer)>;

    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString text, IdentityKeys keys,
                                                      bool fromAutoScan)>
        importEnvelope;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, IdentityKeys keys, QString path)> importCvf;
    std::function<QCoro::Task<void>(QWidget *context, IdentityKeys keys, OpenChat openChat, QStringList paths)>
        routeDroppedFilesOutsideChat;
    // Shows the contact preview; `added` opens the chat of a contact added
    // there.
    std::function<QCoro::Task<void>(QWidget *context, IdentityKeys keys, std::function<void(QString address)> added,
                                    ParsedAddress address)>
        previewParsedAddress;
    // Both answer whether the import succeeded.
    std::function<QCoro::Task<bool>(QWidget *context, QString path)> importBackupContainer;
    std::function<QCoro::Task<bool>(QWidget *context, QString path)> importBackupZip;
    std::function<QCoro::Task<void>(QWidget *context, QString path)> maybeOfferCloudBackupTarget;
    // A companion's sign-in link, and the flow that answers it.
    std::function<bool(const QString &link)> isLoginLink;
    std::function<QCoro::Task<void>(QWidget *context, IdentityKeys keys, QString link)> handleLoginLink;
    // The clipboard's plain text.
    std::function<QString()> readClipboard;
};

// The envelope intake, the address preview, the backup import, the
// companion sign-in and the system clipboard.
ShellIntakeCalls defaultShellIntakeCalls();

// Whether the trimmed, lower-cased text split at white space is a valid
// seed phrase.
bool looksLikeSeedPhrase(const QString &text);

// The shell's routing of links, shared texts, opened and dropped files and
// the clipboard: what each becomes, what waits while the program is locked,
// and what is delivered after the unlock. Lives as long as the shell.
class ShellIntake : public QObject {
    Q_OBJECT
public:
    struct PendingText {
        QString text;
        bool fromShare = false;
        friend bool operator==(const PendingText &, const PendingText &) = default;
    };

    ShellIntake(ShellIntakeHost host, ShellIntakeCalls calls, QObject *parent = nullptr);
    ~ShellIntake() override;

    // Gives the link, shared-text and opened-file receivers their handlers;
    // they deliver at once what they held. Removing them queues again.
    void installHandlers();
    void removeHandlers();

    void onDeepLink(const QString &link);
    void onIncomingShare(const QString &text);
    void onIncomingFile(const QString &path);
    void onDrop(const QStringList &paths);
    void onLockVisibilityChanged();
    // The automatic clipboard check: after the first load, on every return
    // to the front and after an unlock.
    void scanClipboard();
    // The paste key on the chats tab.
    void pasteFromClipboard();

    const std::optional<PendingText> &pendingText() const { return m_pendingText; }
    const QStringList &pendingFiles() const { return m_pendingFiles; }

private:
    bool mounted() const { return !m_context.isNull(); }
    std::optional<IdentityKeys> keys() const;
    void start(QCoro::Task<void> task, const QString &step, IntakeFailure tell);
    ShellIntakeCalls::OpenChat openChatAction();

    QCoro::Task<void> waitForUnlock();
    QCoro::Task<void> offerLinkAddress(ParsedAddress address);
    QCoro::Task<void> handleIpcPing();
    QCoro::Task<void> receiveShare(QString text);
    QCoro::Task<void> receiveFile(QString path);
    QCoro::Task<void> routeIncomingText(QString text, bool fromShare);
    QCoro::Task<void> intakeEnvelope(QString text, bool fromAutoScan);
    QCoro::Task<void> offerIncomingAddress(ParsedAddress address);
    QCoro::Task<void> scanClipboardStep();
    QCoro::Task<void> pasteStep();
    QCoro::Task<void> openIncomingFile(QString path);
    QCoro::Task<bool> isBackupContainer(QString path, IdentityKeys keys);
    QCoro::Task<void> confirmImportBackup(QString path, bool isContainer);
    QCoro::Task<void> answerLoginLink(IdentityKeys keys, QString link);

    ShellIntakeHost m_host;
    QPointer<QWidget> m_context;
    ShellIntakeCalls m_calls;
    std::optional<PendingText> m_pendingText;
    QStringList m_pendingFiles;
    bool m_installed = false;
    // The sign-in links being answered: a repeat of one is the same request,
    // and only a few are asked at once.
    QSet<QString> m_loginLinks;
    bool m_loginFloodLogged = false;
};

// How many companion sign-in requests are asked at once; more are dropped.
inline constexpr int kMaxPendingLoginLinks = 4;

} // namespace corvane
