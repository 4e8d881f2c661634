/*
 * Connects the file flows to the window. ChatFileSurface puts a flow's questions, progress and
 * notices on screen, and several of the free functions build one on their own coroutine frame,
 * pass its address to a flow and await the result. Dropped files take one of two ways:
 * handleDroppedFile for a known chat, or routeDroppedFilesOutsideChat, which sorts them between
 * importCvf and encryptFileFor. A widget can be destroyed during any await, so code that needs it
 * afterwards holds it in a QPointer and tests that again before use.
 */
#include "app/ui/chat/intake/chat_files.h"

#include "app/facetkit/check_row.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/intake/chat_files_style.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shared/file_progress.h"
#include "app/ui/shared/file_size.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/bidi_text.h"
#include "platform/core/exception_trace.h"
#include "platform/core/private_files.h"

namespace corvane {

// ---- The surface ----

ChatFileSurface::ChatFileSurface(QWidget *context) : m_context(context) {}

// Asks with a confirmation sheet that carries a "don't show again" row. With no widget left there
// is nobody to ask, and a default SealAnswer goes back.
QCoro::Task<FileFlowSurface::SealAnswer> ChatFileSurface::confirmSealing(SealQuestion question)
{
    const QPointer<QWidget> context = m_context;
    if (!context)
        co_return SealAnswer{};
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // Shared between this coroutine and the row's handler, so the tick can still be read after the
    // await even if the row is gone by then.
    auto ticked = std::make_shared<bool>(false);
    auto *dontShow = new facetkit::CheckRow(l10n.dontShowAgain(), st::encryptFileCheck());
    dontShow->setObjectName(QStringLiteral("dontShowAgain"));
    QObject::connect(dontShow, &facetkit::CheckRow::toggled, dontShow, [ticked](bool on) { *ticked = on; });
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.encryptFileQuestion();
    options.message = question.toSelf ? l10n.encryptFileMessageSelf(question.fileName)
                                      : l10n.encryptFileMessage(question.fileName, question.chatTitle);
    options.content = dontShow;
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.encryptFileAction(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    // A sheet that closes without an answer counts as a no. The tick is reported whatever the
    // answer was.
    co_return SealAnswer{answer.value_or(false), *ticked};
}

// Runs the work under a progress display. A missing context only leaves the title empty here; the
// work is still handed on.
QCoro::Task<void> ChatFileSurface::withProgress(FileFlowWork kind, qint64 totalBytes, ProgressWork work)
{
    const QPointer<QWidget> context = m_context;
    QString title;
    if (context) {
        const AppLocalizations &l10n = AppLocalizations::of(context);
        title = kind == FileFlowWork::encrypting ? l10n.encryptingFile() : l10n.decryptingFile();
    }
    // The outer lambda captures by reference, which holds because `work` lives in this coroutine's
    // frame and the frame stays until the await below ends. The inner one copies `report`, so it
    // does not depend on the outer call still running.
    auto running = withFileProgress(
        context,
        [&](FileProgressReport report) { return work([report](double fraction) { report(fraction); }); }, title,
        totalBytes);
    co_await std::move(running);
}

// Shows what is known of a received container and returns the sheet's answer as it is. An empty
// result also stands for a widget that went away before the sheet could be shown.
QCoro::Task<std::optional<bool>> ChatFileSurface::offerReceivedFile(CvfInfo info, IdentityKeys keys)
{
    const QPointer<QWidget> guard = m_context;
    if (!guard)
        co_return std::nullopt;
    auto building = intakeMetaRows(guard, keys, info.to, info.sender, info.sentAt);
    QList<IntakeRow> rows = co_await std::move(building);
    // Building the rows suspends, so the widget is tested again before its translations are read.
    if (!guard)
        co_return std::nullopt;
    const AppLocalizations &l10n = AppLocalizations::of(guard);
    // The name and note as they are, direction controls shown: the sheet is
    // where the person decides whether to decrypt.
    rows.append({l10n.cvfImportFileName(), platform::withBidiControlsShown(info.name)});
    rows.append({l10n.cvfImportSize(), formatFileSize(info.size)});
    // A missing note and one of blanks alone are treated alike: no row is added.
    const QString note = info.note.value_or(QString()).trimmed();
    if (!note.isEmpty())
        rows.append({l10n.cvfImportNote(), platform::withBidiControlsShown(note)});
    auto shown = showIntakeSheet(guard, l10n.goToMessageAction(), rows, l10n.cvfDecryptAction(), l10n.cvfImportTitle());
    co_return co_await std::move(shown);
}

// Needs no widget: it only leaves a request with ChatHighlight. That call takes the message first
// and the peer second, the reverse of this method, and as both are strings the compiler would not
// notice a swap.
void ChatFileSurface::showMessageWhenOpen(const QString &peer, const QString &messageId)
{
    ChatHighlight::request(messageId, peer);
}

QCoro::Task<std::optional<QString>> ChatFileSurface::pickSaveLocation(QString suggestedName)
{
    return getSaveLocation(std::move(suggestedName));
}

// The file goes out under `name` rather than its name on disk, and with the general binary type
// whatever it holds. Files and name overrides are parallel lists, so each file added needs its
// name at the same position.
QCoro::Task<void> ChatFileSurface::shareFile(QString file, QString name)
{
    ShareContent content;
    content.files.append(ShareFile{file, QStringLiteral("application/octet-stream")});
    content.fileNameOverrides.append(name);
    auto sharing = systemShare(m_context, std::move(content));
    co_await std::move(sharing);
}

QCoro::Task<void> ChatFileSurface::tellNotForUs()
{
    const QPointer<QWidget> context = m_context;
    if (!context)
        co_return;
    auto telling = showIntakeErrorSheet(context, AppLocalizations::of(context).decryptFailedDetails());
    co_await std::move(telling);
}

// Says a notice in a toast, or nothing once the widget is gone. `detail` is used only by
// encryptionFailed and saved. A new notice needs its own case, or its toast would have no text.
void ChatFileSurface::tell(FileFlowNotice notice, const QString &detail)
{
    if (!m_context)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(m_context);
    QString text;
    switch (notice) {
    case FileFlowNotice::encryptionFailed:
        text = l10n.encryptionError(detail);
        break;
    case FileFlowNotice::openFailed:
        text = l10n.fileOpenFailed();
        break;
    case FileFlowNotice::saveFailed:
        text = l10n.fileSaveFailed();
        break;
    case FileFlowNotice::saved:
        text = l10n.backupSaved(detail);
        break;
    case FileFlowNotice::senderBlocked:
        text = l10n.blockedSenderRejected();
        break;
    case FileFlowNotice::unknownSender:
        text = l10n.unknownSenderRejected();
        break;
    case FileFlowNotice::missingOnDevice:
        text = l10n.fileMissingOnDevice();
        break;
    }
    facetkit::showAppToast(m_context, text);
}

// ---- The flows over a widget ----

QCoro::Task<void> encryptFileFor(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle, QString file,
                                 EncryptFileOptions options)
{
    // The flow gets the address of this local, so its task has to be awaited to the end here:
    // returning earlier would leave it with a dangling pointer. The same holds for the other
    // functions that build a surface.
    ChatFileSurface surface(context);
    auto sealing = sealFileForChat(QPointer<QObject>(context), &surface, std::move(keys), std::move(peer),
                                   std::move(chatTitle), std::move(file), std::move(options));
    co_await std::move(sealing);
}

QCoro::Task<std::optional<QString>> handleDroppedFile(QWidget *context, IdentityKeys keys, QString path, QString peer,
                                                      QString chatTitle)
{
    ChatFileSurface surface(context);
    auto taking = takeInDroppedFile(QPointer<QObject>(context), &surface, std::move(keys), std::move(path),
                                    std::move(peer), std::move(chatTitle));
    co_return co_await std::move(taking);
}

// A returned value is the peer whose chat should open next; routeDroppedFilesOutsideChat passes it
// to its openChat callback.
QCoro::Task<std::optional<QString>> importCvf(QWidget *context, IdentityKeys keys, QString path)
{
    ChatFileSurface surface(context);
    auto taking = takeInCvf(QPointer<QObject>(context), &surface, std::move(keys), std::move(path));
    co_return co_await std::move(taking);
}

QCoro::Task<void> deliverDecrypted(QWidget *context, std::optional<CvfInfo> info, IdentityKeys keys,
                                   QString container, bool share)
{
    ChatFileSurface surface(context);
    auto delivering = deliverDecryptedFile(QPointer<QObject>(context), &surface, std::move(info), std::move(keys),
                                           std::move(container), share);
    co_await std::move(delivering);
}

// Tells the person itself when the file is not found, so callers can simply stop on an empty
// result. The search result is returned even if the widget has gone meanwhile.
QCoro::Task<std::optional<QString>> storedCvfFile(QWidget *context, QString peer, ChatMessage message)
{
    const QPointer<QWidget> guard(context);
    auto finding = findStoredCvf(std::move(peer), std::move(message));
    const std::optional<QString> file = co_await std::move(finding);
    if (!file && guard)
        facetkit::showAppToast(guard, AppLocalizations::of(guard).fileMissingOnDevice());
    co_return file;
}

// Differs from shareDecryptedFile only in the last argument of deliverStoredFile: false saves,
// true shares.
QCoro::Task<void> saveDecryptedFile(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer)
{
    ChatFileSurface surface(context);
    auto delivering = deliverStoredFile(QPointer<QObject>(context), &surface, std::move(keys), std::move(message),
                                        std::move(peer), false);
    co_await std::move(delivering);
}

QCoro::Task<void> shareDecryptedFile(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer)
{
    ChatFileSurface surface(context);
    auto delivering = deliverStoredFile(QPointer<QObject>(context), &surface, std::move(keys), std::move(message),
                                        std::move(peer), true);
    co_await std::move(delivering);
}

// Lets the person pick a file and then treats it exactly like one dropped into this chat. A failed
// pick is logged and told; a cancelled one ends silently. Both return an empty result.
QCoro::Task<std::optional<QString>> attachFile(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle)
{
    const QPointer<QWidget> guard(context);
    std::optional<QString> picked;
    try {
        auto picking = openFile();
        picked = co_await std::move(picking);
    } catch (...) {
        platform::logFailureTraced(QStringLiteral("[chat_files] pick"), std::current_exception());
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
        co_return std::nullopt;
    }
    if (!picked || !guard)
        co_return std::nullopt;
    auto handling = handleDroppedFile(guard, std::move(keys), *picked, std::move(peer), std::move(chatTitle));
    co_return co_await std::move(handling);
}

QCoro::Task<void> revealCvf(QWidget *context, ChatMessage message, QString peer)
{
    // Taken before the first await: afterwards the raw `context` may point to a destroyed widget,
    // so only the guard is used from there on.
    const QPointer<QWidget> guard(context);
    auto finding = storedCvfFile(context, peer, message);
    const std::optional<QString> file = co_await std::move(finding);
    if (!file || !guard)
        co_return;
    // Covers the start of the call as well as the await, so a failure in either is logged and ends
    // in the toast instead of reaching the caller.
    try {
        auto revealing = revealInFileManager(*file, true);
        co_await std::move(revealing);
    } catch (...) {
        platform::logFailureTraced(QStringLiteral("[chat_files] reveal cvf"), std::current_exception());
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
    }
}

// Containers are imported one by one in drop order; other files wait until the whole batch is
// sorted and then go to one recipient, asked for once. Dropping a folder, a container and a photo
// gives one toast for the folder, an import, and then the picker for the photo.
QCoro::Task<void> routeDroppedFilesOutsideChat(QWidget *context, IdentityKeys keys, OpenChatCallback openChat,
                                               QStringList paths)
{
    const QPointer<QWidget> guard(context);
    // A folder, a pipe or a path gone since the drop is passed over, so one
    // stray item costs the rest of the batch nothing; it is told once.
    QStringList regular;
    for (const QString &path : paths) {
        if (platform::isRegularFileAt(path))
            regular.append(path);
    }
    if (regular.size() < paths.size() && guard)
        facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
    QStringList kept;
    for (const QString &path : regular) {
        // The previous round may have suspended in an import or in openChat, so the widget is
        // tested before another file is looked at.
        if (!guard)
            co_return;
        auto probing = looksLikeCvf(path);
        const bool container = co_await std::move(probing);
        if (!guard)
            co_return;
        if (!container) {
            kept.append(path);
            continue;
        }
        // `keys` is copied, not moved: later rounds, the picker and the sealing loop still need
        // it.
        auto importing = importCvf(guard, keys, path);
        const std::optional<QString> peer = co_await std::move(importing);
        // An empty peer means there is no chat to go to; the loop carries on with the next file
        // either way.
        if (peer && guard && openChat) {
            auto opening = openChat(*peer);
            co_await std::move(opening);
        }
    }
    // A batch of containers alone ends here, without a picker.
    if (kept.isEmpty() || !guard)
        co_return;
    auto picking = showChatRecipientPicker(guard, keys);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || !guard)
        co_return;
    // The contacts are loaded only to work out the chat's title, once for all the files.
    auto loading = SecureStore::instance().loadContacts();
    const QList<Contact> contacts = co_await std::move(loading);
    if (!guard)
        co_return;
    const QString title = chatTitle(guard, contacts, keys.address(), *picked);
    // The chat opens before the first file is sealed. Should that destroy `context`, the guard in
    // the loop below stops the rest.
    if (openChat) {
        auto opening = openChat(*picked);
        co_await std::move(opening);
    }
    // Each file is awaited before the next begins, so their questions and progress follow one
    // another and do not overlap.
    for (const QString &file : kept) {
        if (!guard)
            co_return;
        auto sealing = encryptFileFor(guard, keys, *picked, title, file);
        co_await std::move(sealing);
    }
}

} // namespace corvane
