#pragma once

// Files in a chat: a plain file sealed into a .cvf container for the peer
// and the user and stored as an outgoing file message, the modal progress
// sheet that long file work runs under, and the size texts every screen
// shows for a file.

#include "app/crypto/cvf.h"
#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

namespace corvane {

// A byte count as a short text: "512 B", "1.5 KB", "10 KB", "1.0 MB". One
// decimal below 10 of a unit, else a whole number; the decimal point is
// always ".".
QString formatFileSize(qint64 bytes);
// formatFileSize as a run of its own, for a label or row of its own: in a
// right-to-left interface it still reads "29 KB", unit after the number.
QString fileSizeRun(qint64 bytes);

// ---- The progress sheet ----

// What a task under the progress sheet reports: the fraction done (0..1;
// anything outside is shown clamped). It answers the number it was given.
// Cheap enough to call for every piece: the sheet repaints at most once a
// frame, whatever the rate.
using FileProgressReport = std::function<double(double fraction)>;

namespace detail {

// The sheet of one withFileProgress call: opened when it is made, closed by
// finish(). Kept apart from the template so the sheet is built once.
class FileProgressRun {
public:
    FileProgressRun(QWidget *context, const QString &title, std::optional<qint64> totalBytes);
    ~FileProgressRun();
    FileProgressRun(const FileProgressRun &) = delete;
    FileProgressRun &operator=(const FileProgressRun &) = delete;

    FileProgressReport report() const;
    // The task has ended: closes the sheet and completes once it is closed.
    QCoro::Task<void> finish();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace detail

// Runs `task` under a modal sheet titled `title` that neither Escape, the
// back action nor a click outside closes, and returns its result once the
// sheet has closed again (also when the task ends before the sheet was first
// drawn). Without `totalBytes` the sheet shows an indeterminate bar; with it
// a bar, the bytes done of the total and, once it can be told, the time
// left (measured on platform::Clock). A failing task closes the sheet
// first; its exception then reaches the caller unchanged.
//
// `task` is called once with the report callback and returns a
// QCoro::Task<T>:
//   auto sealed = withFileProgress(context, [&](FileProgressReport report) { return work(report); },
//                                  l10n.encryptingFile(), length);
template <typename F>
auto withFileProgress(QWidget *context, F task, QString title, std::optional<qint64> totalBytes = std::nullopt)
    -> QCoro::Task<typename std::invoke_result_t<F &, FileProgressReport>::value_type>
{
    using T = typename std::invoke_result_t<F &, FileProgressReport>::value_type;
    detail::FileProgressRun run(context, title, totalBytes);
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        auto working = task(run.report());
        if constexpr (std::is_void_v<T>) {
            co_await std::move(working);
        } else {
            result.emplace(co_await std::move(working));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = run.finish();
    co_await std::move(closing);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*result);
}

// ---- Sealing files for a chat ----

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
// because the user declined, `context` went away before sealing began, or
// sealing failed (logged, told with the encryptionError toast). Failures of
// the other steps (the archive folder, the file's length, the digest, the
// store) reach the caller, and no container is left behind for them.
// Used by the chat's attach and drop actions, voice messages and camera
// captures, and files dropped outside a chat.
QCoro::Task<void> encryptFileFor(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle, QString file,
                                 EncryptFileOptions options = {});

// One file dropped on a chat or picked for it. A container ("CVF1") is taken
// in as an incoming file (importCvf) and the answer is the peer whose chat
// the user chose to go to; any other file is sealed for `peer`
// (encryptFileFor) and answers nothing. A path that is not a regular file
// (missing, a folder, a pipe, a device, a dangling link) answers nothing
// at once, without reading it.
QCoro::Task<std::optional<QString>> handleDroppedFile(QWidget *context, IdentityKeys keys, QString path, QString peer,
                                                      QString chatTitle);

// The attach action: the open panel for any file, then handleDroppedFile.
// A failing panel is logged and told with the fileOpenFailed toast.
QCoro::Task<std::optional<QString>> attachFile(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle);

// Takes in a container as an incoming file: files it under its chat (a copy
// goes into the archive, once per content) and shows what arrived. Answers
// the peer when the user chose "Go to message" (a highlight request is then
// left for that chat); nothing otherwise. Foreign, unreadable and refused
// containers are told to the user and answer nothing; failures of the
// intake's store reach the caller.
QCoro::Task<std::optional<QString>> importCvf(QWidget *context, IdentityKeys keys, QString path);

// Decrypts `container` to a place the user picks in the save panel, or with
// `share` to a private temporary file handed to the share sheet and deleted
// once it returns. `info` is read from the container when not given.
// Failures are told to the user, never passed on; no partial or temporary
// output is left behind.
QCoro::Task<void> deliverDecrypted(QWidget *context, std::optional<CvfInfo> info, IdentityKeys keys,
                                   QString container, bool share = false);

// The decrypted outputs being written now, and their removal (with the
// reader's hidden partial siblings) for the close sequence: a quit in the
// middle leaves no plaintext behind. A killed process can still leave one.
QStringList decryptedOutputsInProgress();
void removeDecryptedOutputsInProgress();

// The archive copy of a file message, if it is on this device. A message
// without one, or whose name the archive refuses, has none; a missing
// copy is told with the fileMissingOnDevice toast unless `toastIfMissing`
// is false.
QCoro::Task<std::optional<QString>> storedCvfFile(QWidget *context, QString peer, ChatMessage message,
                                                  bool toastIfMissing = true);

// The file actions of a file message's menu. Each first finds the
// message's stored container (a missing one is told with the
// fileMissingOnDevice toast) and stops when there is none or `context` is
// gone. revealCvf shows the container selected in the file manager (a
// failure is logged and told with the fileOpenFailed toast);
// saveDecryptedFile and shareDecryptedFile run deliverDecrypted in save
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
