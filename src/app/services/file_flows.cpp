/*
 * Routes a file by content: takeInDroppedFile probes it, then hands a container to takeInCvf and
 * anything else to sealFileForChat. Sealing asks, encrypts into the archive, and only then stores
 * a message naming the container. Every decrypted copy goes through deliverDecryptedFile, either
 * from a container just taken in or from one findStoredCvf located. Because C++ forbids co_await
 * inside a catch handler, failures are kept as exception_ptr and dealt with after the try block.
 * Targets being decrypted are listed in one mutex-guarded list, which
 * removeDecryptedOutputsInProgress reads to clean up.
 */
#include "app/services/file_flows.h"

#include "app/crypto/envelope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/cvf_intake.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"
#include "platform/core/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// Deletes in a worker and logs a failure instead of throwing it, so a caller that is already
// holding an error can clean up first and still rethrow its own.
QCoro::Task<void> removeQuietly(QString path, QString step)
{
    try {
        auto remove = [path] { platform::removeFileDurably(path); };
        QCoro::Task<void> removing = platform::runInWorker(std::move(remove));
        co_await std::move(removing);
    } catch (...) {
        platform::logFailure(QStringLiteral("[chat_files] ") + step, std::current_exception());
    }
}

// Uses stat, which follows symbolic links, so the length is that of the file a link points to.
qint64 lengthOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw platform::FileSystemException(QStringLiteral("Cannot read file length"), path);
    return qint64(info.st_size);
}

// ---- Sealing ----

// Asks before sealing unless the user chose not to be asked. True to go on.
QCoro::Task<bool> confirmSealing(QPointer<QObject> owner, FileFlowSurface *surface, QString peer, QString chatTitle,
                                 QString name, bool toSelf)
{
    if (AppFlags::skipEncryptFileConfirm())
        co_return true;
    // With the question switched off this check is skipped, so sealAndStore tests the owner again
    // after the answer.
    if (!owner)
        co_return false;
    auto asking = surface->confirmSealing({name, chatTitle, toSelf});
    const FileFlowSurface::SealAnswer answer = co_await std::move(asking);
    // A declined question returns here, before the tick is looked at: "Don't show again" is saved
    // only together with a confirmation.
    if (!answer.confirmed || !owner)
        co_return false;
    if (answer.dontShowAgain)
        AppFlags::setSkipEncryptFileConfirm();
    co_return true;
}

// Throws for failures around the sealing, but returns normally when the encryption itself fails,
// since that one is told to the user here. Its caller sealFileForChat relies on either ending to
// go on and delete the source.
QCoro::Task<void> sealAndStore(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys, QString peer,
                               QString chatTitle, QString file, std::optional<QString> nameOverride)
{
    // Without an override the last path segment is the name: "/home/u/report.pdf" gives
    // "report.pdf".
    const QString name = nameOverride ? *nameOverride : file.section(QLatin1Char('/'), -1);
    // A peer equal to the user's own address marks the question as one about the user's own notes.
    auto confirming = confirmSealing(owner, surface, peer, chatTitle, name, peer == keys.address());
    if (!co_await std::move(confirming) || !owner)
        co_return;

    // The same generated name goes into the stored message, and findStoredCvf later resolves it
    // again with the peer to find the container.
    const QString cvfName = ArchiveStore::newCvfName();
    auto resolving = ArchiveStore::instance().resolveCvf(peer, cvfName);
    const QString target = co_await std::move(resolving);
    // Measured before sealing because it serves twice: as the total for the progress sheet and as
    // the length stored in the message. A failure throws while there is no container to remove.
    const qint64 length = lengthOf(file);
    // The last point where a vanished owner stops the flow. Once sealing starts, the message is
    // stored even if the chat closes, and the owner is checked only before telling a failure.
    if (!owner)
        co_return;

    std::exception_ptr sealFailure;
    try {
        // Captures by reference, which holds because this coroutine's frame, with keys, name and
        // target in it, stays alive while withProgress is awaited below.
        FileFlowSurface::ProgressWork work = [&](FileFlowSurface::ProgressReport report) {
            return encryptCvf(file, name, target, QStringList{peer}, keys, std::nullopt,
                              [report](double fraction) { report(fraction); });
        };
        auto sealing = surface->withProgress(FileFlowWork::encrypting, length, std::move(work));
        co_await std::move(sealing);
    } catch (...) {
        sealFailure = std::current_exception();
    }
    if (sealFailure) {
        platform::logFailureTraced(QStringLiteral("[chat_files] encrypt"), sealFailure);
        // A failed encryption may have left something at the target, so it is removed before the
        // user is told.
        auto removing = removeQuietly(target, QStringLiteral("container removal"));
        co_await std::move(removing);
        if (owner)
            surface->tell(FileFlowNotice::encryptionFailed, platform::describe(sealFailure));
        co_return;
    }

    // The container is written: from here on a failure must not leave it
    // behind, unnamed by any message, in the archive and every backup.
    std::exception_ptr failure;
    // The digest is taken from the finished container, not from the source file, and the message
    // is added last so that it never names a container that was not completely written.
    try {
        auto hashing = ArchiveStore::fileSha(target);
        const QString digest = co_await std::move(hashing);
        auto storing = ChatStore::instance().addOutgoingFile(name, length, peer, digest, cvfName);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto removing = removeQuietly(target, QStringLiteral("container removal"));
        co_await std::move(removing);
        // Unlike an encryption failure this one is passed on: sealFileForChat catches it, deletes
        // the source if asked to, and throws it again.
        std::rethrow_exception(failure);
    }
}

// ---- Delivering decrypted copies ----

// Outputs being written now (save targets and share files): the close
// sequence removes what a quit interrupts, partial siblings included.
struct Pending {
    QString path;
    QDateTime started;
};
// Guards g_pendingOutputs. Hold it only to change or copy the list, never across file work or a
// co_await.
QMutex g_pendingMutex;
QList<Pending> g_pendingOutputs;

// Keeps a path in the list for exactly as long as the object lives. Copying is forbidden because
// the destructor of a copy would take the entry out while the write is still running.
class PendingOutput {
public:
    explicit PendingOutput(QString path) : m_path(std::move(path))
    {
        QMutexLocker lock(&g_pendingMutex);
        // Backdated by one second so that a file system with coarse timestamps does not make a
        // part look older than its output. Started at 12:00:05.4 it is recorded as 12:00:04.4, so
        // a part stamped 12:00:05.0 still counts as this output's.
        g_pendingOutputs.append({m_path, QDateTime::currentDateTimeUtc().addSecs(-1)});
    }
    ~PendingOutput()
    {
        QMutexLocker lock(&g_pendingMutex);
        g_pendingOutputs.removeIf([this](const Pending &p) { return p.path == m_path; });
    }
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

private:
    QString m_path;
};

// A private folder of its own for decrypted files on their way to the share
// sheet; it lives under the private temporary root, which the start-up
// cleaning and the wipe empty.
QString shareFolder()
{
    const QString dir = QDir(platform::privateTempRoot()).filePath(QStringLiteral("share-out"));
    platform::ensurePrivateDir(dir);
    return dir;
}

// No key slot of the container opens with the user's keys.
QCoro::Task<void> tellNotForUs(QPointer<QObject> owner, FileFlowSurface *surface)
{
    if (!owner)
        co_return;
    auto telling = surface->tellNotForUs();
    co_await std::move(telling);
}

// A coroutine of its own so that the paths, the keys and the report callback are parameters held
// in its frame until decryptCvf is done.
QCoro::Task<void> decryptReporting(QString container, QString target, IdentityKeys keys,
                                   FileFlowSurface::ProgressReport report)
{
    auto decrypting = decryptCvf(container, target, keys, [report](double fraction) { report(fraction); });
    co_await std::move(decrypting);
}

QCoro::Task<void> decryptUnderProgress(FileFlowSurface *surface, QString container, QString target,
                                       IdentityKeys keys, qint64 total)
{
    // Registered before the first byte is written. It lives in the coroutine frame, so it lasts
    // through the wait below and is unregistered on success and on an exception alike.
    PendingOutput pending(target);
    FileFlowSurface::ProgressWork work = [&](FileFlowSurface::ProgressReport report) {
        return decryptReporting(container, target, keys, std::move(report));
    };
    auto decrypting = surface->withProgress(FileFlowWork::decrypting, total, std::move(work));
    co_await std::move(decrypting);
}

// Does the work for deliverDecryptedFile and lets every exception out to it; nothing here reports
// a failure to the user.
QCoro::Task<void> deliverSteps(QPointer<QObject> owner, FileFlowSurface *surface, std::optional<CvfInfo> info,
                               IdentityKeys keys, QString container, bool share)
{
    // takeInCvf passes the info it has already read, while deliverStoredFile has none, so the
    // container is read here.
    if (!info) {
        auto reading = readCvfInfo(container, keys);
        info = co_await std::move(reading);
    }
    if (!owner)
        co_return;
    if (share) {
        // Reserved 0600 before anything is written, never over a file that is there.
        const QString target = QDir(shareFolder()).filePath(ChatStore::newId() + QStringLiteral(".out"));
        const int fd = platform::createExclusiveFile(target);
        // Thrown before the try block, so the removal further down cannot delete a file that this
        // call did not create.
        if (fd < 0)
            throw platform::FileSystemException(QStringLiteral("Cannot create file"), target);
        ::close(fd);
        std::exception_ptr failure;
        try {
            auto decrypting = decryptUnderProgress(surface, container, target, keys, info->size);
            co_await std::move(decrypting);
            // When the owner went away during decryption the sheet is skipped, but control still
            // reaches the removal below.
            if (owner) {
                // On disk the file has a generated name ending in ".out"; the sender's name,
                // reduced to a safe segment, is used only for the sheet.
                auto sharing = surface->shareFile(target, platform::sanitizeFileName(info->name));
                co_await std::move(sharing);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        QFile::remove(target);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }

    // The name comes from the sender: as a path it could lead the panel
    // anywhere, so only one safe segment of it is suggested.
    auto asking = surface->pickSaveLocation(platform::sanitizeFileName(info->name));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || !owner)
        co_return;
    auto decrypting = decryptUnderProgress(surface, container, *chosen, keys, info->size);
    co_await std::move(decrypting);
    if (owner)
        surface->tell(FileFlowNotice::saved, *chosen);
}

} // namespace

QCoro::Task<void> sealFileForChat(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys, QString peer,
                                  QString chatTitle, QString file, EncryptFileOptions options)
{
    std::exception_ptr failure;
    try {
        // Everything else is moved, but file is copied because its path is needed again for
        // deleting the source.
        auto sealing = sealAndStore(owner, surface, std::move(keys), std::move(peer), std::move(chatTitle), file,
                                    std::move(options.nameOverride));
        co_await std::move(sealing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The program's own recording or capture is never left in the clear,
    // also when the user declined or the chat went away.
    if (options.deleteSource) {
        auto removing = removeQuietly(file, QStringLiteral("source removal"));
        co_await std::move(removing);
    }
    // Rethrown only after the source is gone. removeQuietly does not throw, so the caller gets the
    // original failure.
    if (failure)
        std::rethrow_exception(failure);
}

// Works in three stages: read the container, file it in the store, then offer it to the user. Once
// the second stage has succeeded, the message stays whatever happens to the owner or the sheet.
QCoro::Task<std::optional<QString>> takeInCvf(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys,
                                              QString path)
{
    std::optional<CvfInfo> info;
    bool foreign = false;
    std::exception_ptr failure;
    try {
        auto reading = readCvfInfo(path, keys);
        info = co_await std::move(reading);
    } catch (const AuthenticationFailure &) {
        // Thrown when the container is not for these keys, which gets its own sheet; any other
        // read failure becomes an openFailed notice.
        foreign = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (foreign) {
        auto telling = tellNotForUs(owner, surface);
        co_await std::move(telling);
        co_return std::nullopt;
    }
    if (failure) {
        platform::logFailureTraced(QStringLiteral("[chat_files] cvf read"), failure);
        if (owner)
            surface->tell(FileFlowNotice::openFailed);
        co_return std::nullopt;
    }
    if (!owner)
        co_return std::nullopt;

    // Only the two refusals are handled here. Other exceptions from the intake leave the coroutine
    // and reach the caller.
    std::optional<ChatIntakeResult> result;
    try {
        auto taking = intakeIncomingCvf(*info, keys.address(), path);
        result = co_await std::move(taking);
    } catch (const SenderBlockedException &) {
        if (owner)
            surface->tell(FileFlowNotice::senderBlocked);
        co_return std::nullopt;
    } catch (const UnknownSenderException &) {
        if (owner)
            surface->tell(FileFlowNotice::unknownSender);
        co_return std::nullopt;
    }
    if (!owner)
        co_return std::nullopt;

    auto offering = surface->offerReceivedFile(*info, keys);
    // An empty optional equals neither true nor false, so closing the sheet skips both branches
    // below and the answer is nothing.
    const std::optional<bool> choice = co_await std::move(offering);
    if (choice == true) {
        surface->showMessageWhenOpen(result->peer, result->messageId);
        co_return result->peer;
    }
    if (choice == false && owner) {
        // The dropped file itself: for a repeat the archive holds the
        // earlier copy, which may since have been removed.
        auto delivering = deliverDecryptedFile(owner, surface, info, std::move(keys), path);
        co_await std::move(delivering);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> takeInDroppedFile(QPointer<QObject> owner, FileFlowSurface *surface,
                                                      IdentityKeys keys, QString path, QString peer,
                                                      QString chatTitle)
{
    // A pipe or a device would block whoever reads it; a folder or a dangling
    // link is nothing to seal.
    if (!platform::isRegularFileAt(path))
        co_return std::nullopt;
    auto probing = looksLikeCvf(path);
    const bool container = co_await std::move(probing);
    if (!owner)
        co_return std::nullopt;
    if (container) {
        auto importing = takeInCvf(owner, surface, std::move(keys), path);
        co_return co_await std::move(importing);
    }
    // No options are passed, so deleteSource stays false and the user's own file is kept.
    auto sealing = sealFileForChat(owner, surface, std::move(keys), std::move(peer), std::move(chatTitle), path);
    co_await std::move(sealing);
    co_return std::nullopt;
}

QStringList decryptedOutputsInProgress()
{
    QMutexLocker lock(&g_pendingMutex);
    QStringList paths;
    for (const Pending &pending : g_pendingOutputs)
        paths.append(pending.path);
    return paths;
}

// Works on a copy of the list, so the mutex is free during the deletions and a PendingOutput
// ending meanwhile is not held up.
void removeDecryptedOutputsInProgress()
{
    QList<Pending> outputs;
    {
        QMutexLocker lock(&g_pendingMutex);
        outputs = g_pendingOutputs;
    }
    if (outputs.isEmpty())
        return;
    QString privateRoot;
    try {
        // The slash keeps a neighbour from matching: with the root "/t/app", the path "/t/app2/x"
        // does not start with "/t/app/". If the lookup fails the root stays empty, so only hidden
        // parts are removed and no target is.
        privateRoot = platform::privateTempRoot() + QLatin1Char('/');
    } catch (...) {
        platform::logFailureTraced(QStringLiteral("[chat_files] private folder"), std::current_exception());
    }
    for (const Pending &pending : outputs) {
        // The container reader writes beside the target under a hidden name
        // and renames it over the target only when every piece verified; a
        // part made since this output began is this output's.
        const QDir dir = QFileInfo(pending.path).absoluteDir();
        // The names begin with a dot, so without QDir::Hidden the listing would leave them out.
        const QFileInfoList parts = dir.entryInfoList({QStringLiteral(".cvf-part-*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &part : parts) {
            // Both tests matter in a folder the user picked: parts of another user, or ones older
            // than this output, are left alone.
            if (part.ownerId() == ::getuid() && part.lastModified().toUTC() >= pending.started)
                QFile::remove(part.absoluteFilePath());
        }
        // A share file is the program's own; a save target is the user's
        // (an earlier file there stays as it was).
        if (!privateRoot.isEmpty() && pending.path.startsWith(privateRoot))
            QFile::remove(pending.path);
    }
}

// The outer layer of a delivery, where each exception from deliverSteps ends as a sheet or a
// notice, so callers need no handling of their own.
QCoro::Task<void> deliverDecryptedFile(QPointer<QObject> owner, FileFlowSurface *surface,
                                       std::optional<CvfInfo> info, IdentityKeys keys, QString container, bool share)
{
    std::exception_ptr failure;
    bool foreign = false;
    try {
        auto delivering = deliverSteps(owner, surface, std::move(info), std::move(keys), std::move(container), share);
        co_await std::move(delivering);
    } catch (const AuthenticationFailure &) {
        foreign = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (foreign) {
        auto telling = tellNotForUs(owner, surface);
        co_await std::move(telling);
        co_return;
    }
    if (failure) {
        platform::logFailureTraced(QStringLiteral("[chat_files] decrypt"), failure);
        if (owner)
            surface->tell(FileFlowNotice::saveFailed);
    }
}

QCoro::Task<std::optional<QString>> findStoredCvf(QString peer, ChatMessage message)
{
    if (!message.cvfName)
        co_return std::nullopt;
    try {
        auto resolving = ArchiveStore::instance().resolveCvf(peer, *message.cvfName);
        const QString path = co_await std::move(resolving);
        // A resolved path alone is not enough; only one where a file really stands counts as
        // found.
        if (QFileInfo(path).isFile())
            co_return path;
    } catch (const platform::ArgumentError &) {
        // A name from a stored message that is not one safe segment names
        // nothing on this device.
    }
    co_return std::nullopt;
}

QCoro::Task<void> deliverStoredFile(QPointer<QObject> owner, FileFlowSurface *surface, IdentityKeys keys,
                                    ChatMessage message, QString peer, bool share)
{
    auto finding = findStoredCvf(std::move(peer), std::move(message));
    const std::optional<QString> file = co_await std::move(finding);
    // A missing file is told only while the owner lives; the next check then ends the flow for
    // either reason.
    if (!file && owner)
        surface->tell(FileFlowNotice::missingOnDevice);
    if (!file || !owner)
        co_return;
    auto delivering = deliverDecryptedFile(owner, surface, std::nullopt, std::move(keys), *file, share);
    co_await std::move(delivering);
}

} // namespace corvane
