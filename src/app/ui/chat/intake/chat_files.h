#pragma once

// Files in a chat as the screens show them: the sheets, toasts and progress
// sheet that the file flows of the services (services/file_flows.h) ask
// and tell through, and the chat's file actions that run those flows over
// a widget.

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/services/file_flows.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvane {

// The file flows' questions and outcomes as sheets and toasts over
// `context`: the confirmation with "Don't show again", the progress sheet,
// the intake sheet of a received file, the save panel, the share sheet, the
// "Failed to decrypt." sheet and the toasts. Once `context` is gone it asks
// nothing (a question answers no) and tells nothing.
class ChatFileSurface : public FileFlowSurface {
public:
    explicit ChatFileSurface(QWidget *context);

    QCoro::Task<SealAnswer> confirmSealing(SealQuestion question) override;
    QCoro::Task<void> withProgress(FileFlowWork kind, qint64 totalBytes, ProgressWork work) override;
    QCoro::Task<std::optional<bool>> offerReceivedFile(CvfInfo info, IdentityKeys keys) override;
    void showMessageWhenOpen(const QString &peer, const QString &messageId) override;
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) override;
    QCoro::Task<void> shareFile(QString file, QString name) override;
    QCoro::Task<void> tellNotForUs() override;
    void tell(FileFlowNotice notice, const QString &detail = QString()) override;

private:
    QPointer<QWidget> m_context;
};

// The flows below run the services' file flows with a ChatFileSurface over
// `context`, which is also their owner.

// sealFileForChat: a declined question, a sealing failure (the
// encryptionError toast) or `context` gone before sealing began stores
// nothing. Used by the chat's attach action, voice messages and camera
// captures, and files dropped outside a chat.
QCoro::Task<void> encryptFileFor(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle, QString file,
                                 EncryptFileOptions options = {});

// takeInDroppedFile: a container is taken in (importCvf), any other regular
// file sealed for `peer` (encryptFileFor).
QCoro::Task<std::optional<QString>> handleDroppedFile(QWidget *context, IdentityKeys keys, QString path, QString peer,
                                                      QString chatTitle);

// The attach action: the open panel for any file, then handleDroppedFile.
// A failing panel is logged and told with the fileOpenFailed toast.
QCoro::Task<std::optional<QString>> attachFile(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle);

// takeInCvf: answers the peer when the user chose "Go to message" (a
// highlight request is then left for that chat).
QCoro::Task<std::optional<QString>> importCvf(QWidget *context, IdentityKeys keys, QString path);

// deliverDecryptedFile: the save panel, or with `share` the share sheet.
QCoro::Task<void> deliverDecrypted(QWidget *context, std::optional<CvfInfo> info, IdentityKeys keys,
                                   QString container, bool share = false);

// findStoredCvf; a missing copy is told with the fileMissingOnDevice toast.
QCoro::Task<std::optional<QString>> storedCvfFile(QWidget *context, QString peer, ChatMessage message);

// The file actions of a file message's menu. Each first finds the
// message's stored container (a missing one is told with the
// fileMissingOnDevice toast) and stops when there is none or `context` is
// gone. revealCvf shows the container selected in the file manager (a
// failure is logged and told with the fileOpenFailed toast);
// saveDecryptedFile and shareDecryptedFile run deliverStoredFile in save
// and in share mode.
QCoro::Task<void> revealCvf(QWidget *context, ChatMessage message, QString peer);
QCoro::Task<void> saveDecryptedFile(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer);
QCoro::Task<void> shareDecryptedFile(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer);

// A batch of files dropped or opened outside a chat, in order: containers are
// taken in (and their chat opened with `openChat` when the user asks), every
// other regular file is sealed for one recipient picked once, after the
// containers, whose chat is opened first. Paths that are not regular files
// (folders, missing paths) are skipped with one toast `fileOpenFailed`. `openChat` must complete once the
// chat shows, not when it closes.
using OpenChatCallback = std::function<QCoro::Task<void>(QString peer)>;
QCoro::Task<void> routeDroppedFilesOutsideChat(QWidget *context, IdentityKeys keys, OpenChatCallback openChat,
                                               QStringList paths);

} // namespace corvane
