#pragma once

// Files in a chat below the screens: a plain file sealed into a .cvf
// container for a peer and stored as an outgoing file message, a container
// taken in as an incoming file, a decrypted copy delivered to a place the
// user picks or to the share sheet, the stored container of a file message,
// and the decrypted outputs being written now.
//
// The flows ask their questions and tell their outcomes through a
// FileFlowSurface, which the screens fill in with their sheets, toasts and
// progress sheet. `owner` is the QObject whose life the surface shares:
// after every wait a flow checks it and, once it is gone, asks and tells
// nothing more (what was stored stays stored).

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// What a flow tells the user when it ends without asking anything.
enum class FileFlowNotice {
    encryptionFailed, // detail: the failure's text
    openFailed,       // a container that cannot be read
    saveFailed,       // delivering a decrypted copy failed
    saved,            // detail: where the decrypted copy went
    senderBlocked,
    unknownSender,
    missingOnDevice,  // a file message whose container is not here
};

// The long steps that run under the progress sheet.
enum class FileFlowWork { encrypting, decrypting };

// The interface as the file flows see it.
class FileFlowSurface {
public:
    virtual ~FileFlowSurface() = default;

    struct SealQuestion {
        QString fileName;
        QString chatTitle; // names the peer
        bool toSelf = false; // the user's own notes
    };
    struct SealAnswer {
        bool confirmed = false;
        bool dontShowAgain = false;
    };
    // "Encrypt file?" with its "Don't show again" tick.
    virtual QCoro::Task<SealAnswer> confirmSealing(SealQuestion question) = 0;

    // The fraction done (0..1) of the work under the progress sheet.
    using ProgressReport = std::function<void(double fraction)>;
    using ProgressWork = std::function<QCoro::Task<void>(ProgressReport report)>;
    // Runs `work` under the progress sheet that neither Escape nor the back
    // action closes, over `totalBytes`; completes once the sheet is closed
    // again. A failure of `work` reaches the caller unchanged.
    virtual QCoro::Task<void> withProgress(FileFlowWork kind, qint64 totalBytes, ProgressWork work) = 0;

    // What arrived in a container (read with `keys`), and the question "Go
    // to message?": true to go there, false to decrypt the file, nothing
    // when the sheet was closed another way. A failure to read the contacts
    // that name the sender reaches the caller.
    virtual QCoro::Task<std::optional<bool>> offerReceivedFile(CvfInfo info, IdentityKeys keys) = 0;
    // The user chose to go to a message: the chat of `peer` brings it into
    // view once it shows.
    virtual void showMessageWhenOpen(const QString &peer, const QString &messageId) = 0;

    // The save panel suggesting `suggestedName` (one safe segment); nothing
    // when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) = 0;
    // Hands `file` to the share sheet under `name`; completes once the sheet
    // has returned. Its failure reaches the caller.
    virtual QCoro::Task<void> shareFile(QString file, QString name) = 0;

    // "Failed to decrypt.": no key slot of a container opens with the
    // user's keys; completes once the user closed the sheet.
    virtual QCoro::Task<void> tellNotForUs() = 0;
    virtual void tell(FileFlowNotice notice, const QString &detail = QString()) = 0;
};

struct EncryptFileOptions {
    // The source is a file of the program's own (a voice message, a camera
    // capture): it is deleted whatever happens, declined or failed included.
    bool deleteSource = false;
    // The name the container and the message carry instead of the source's.
    std::optional<QString> nameOverride;
};

// Seals `file` for `peer` (and the user) into a new container in the peer's
// archive folder and stores it as an outgoing file message, after asking
// unless the user chose "Don't show again". `chatTitle` names the peer in
// the question. Completes once the message is stored, or nothing was stored
// because the user declined, `owner` went away before sealing began, or
// sealing failed (logged, told as encryptionFailed). Failures of the other
// steps (the archive folder, the file's length, the digest, the store)
// reach the caller, and no container is left behind for them.
QCoro::Task<void> sealFileForChat(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys, QString peer,
                                  QString chatTitle, QString file, EncryptFileOptions options = {});

// Takes in a container as an incoming file: files it under its chat (a copy
// goes into the archive, once per content) and shows what arrived. Answers
// the peer when the user chose to go to the message (which is then left
// for that chat to show); nothing otherwise. Foreign, unreadable and
// refused containers are told and answer nothing; failures of the intake's
// store reach the caller.
QCoro::Task<std::optional<QString>> takeInCvf(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys,
                                              QString path);

// One file dropped on a chat or picked for it. A container ("CVF1") is taken
// in (takeInCvf) and the answer is the peer whose chat the user chose to go
// to; any other file is sealed for `peer` (sealFileForChat) and answers
// nothing. A path that is not a regular file (missing, a folder, a pipe, a
// device, a dangling link) answers nothing at once, without reading it.
QCoro::Task<std::optional<QString>> takeInDroppedFile(QPointer<QObject> owner, FileFlowSurface *surface,
                                                      IdentityKeys keys, QString path, QString peer,
                                                      QString chatTitle);

// Decrypts `container` to a place the user picks, or with `share` to a
// private temporary file handed to the share sheet and deleted once it
// returns. `info` is read from the container when not given. Failures are
// told, never passed on; no partial or temporary output is left behind.
QCoro::Task<void> deliverDecryptedFile(QPointer<QObject> owner, FileFlowSurface *surface,
                                       std::optional<CvfInfo> info, IdentityKeys keys, QString container,
                                       bool share = false);

// The archive copy of a file message, if it is on this device. A message
// without one, or whose name the archive refuses, has none.
QCoro::Task<std::optional<QString>> findStoredCvf(QString peer, ChatMessage message);

// The stored container of a file message through deliverDecryptedFile; a
// missing one is told as missingOnDevice.
QCoro::Task<void> deliverStoredFile(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys,
                                    ChatMessage message, QString peer, bool share);

// The decrypted outputs being written now, and their removal (with the
// reader's hidden partial siblings) for the close sequence: a quit in the
// middle leaves no plaintext behind. A killed process can still leave one.
QStringList decryptedOutputsInProgress();
void removeDecryptedOutputsInProgress();

} // namespace corvane
