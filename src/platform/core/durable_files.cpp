/*
 * Creates, appends to, replaces, copies and deletes files so that the change has been synced to
 * disk when the call returns. File contents are flushed through a descriptor, and where a name was
 * added, swapped or removed the folder holding it is synced too, since a folder's entries are
 * stored apart from the file's data. Replacing and copying build the new contents under another
 * name and rename at the end, so readers find the old file or the whole new one.
 */
#include "platform/core/durable_files.h"

#include "platform/core/errors.h"
#include "platform/core/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {


void writeAll(int fd, const char *data, qsizetype size, const QString &path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(QStringLiteral("Cannot write file"), path);
        }
        // write() may take fewer bytes than asked: if 4 of 10 go out, the next round starts 4
        // further on with 6 left.
        data += n;
        size -= n;
    }
}

void syncData(int fd, const QString &path)
{
    // fdatasync may leave out metadata such as timestamps but does flush a changed size, which is
    // needed to read appended bytes back.
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            throwFileError(QStringLiteral("Cannot sync file"), path);
    }
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

void syncFolder(const QString &path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError(QStringLiteral("Cannot open folder"), path);
    while (::fsync(fd.get()) != 0) {
        if (errno != EINTR)
            throwFileError(QStringLiteral("Cannot sync folder"), path);
    }
}

void syncFile(const QString &path)
{
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError(QStringLiteral("Cannot open file"), path);
    syncData(fd.get(), path);
}

bool makeFolderDurably(const QString &path)
{
    // Cleaning drops a trailing slash; for "/a/b/" the parent would otherwise come out as "/a/b"
    // rather than "/a".
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return false;
    const QString parent = parentOf(clean);
    // Missing ancestors are made from the top down, each synced into its own parent. The root is
    // its own parent, which stops the recursion.
    if (parent != clean)
        makeFolderDurably(parent);
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0) {
        // Another process may have made the folder since the check above; that counts as already
        // there.
        if (errno == EEXIST && QFileInfo(clean).isDir())
            return false;
        throwFileError(QStringLiteral("Cannot create folder"), clean);
    }
    syncFolder(parent);
    return true;
}

bool appendLinesDurably(const QString &path, QByteArrayView lines)
{
    const QByteArray native = QFile::encodeName(path);
    bool created = true;
    // O_EXCL makes the open fail if the file exists, so success proves that this call created it
    // and that its folder needs a sync.
    int raw = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw < 0 && errno == EEXIST) {
        created = false;
        raw = ::open(native.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    UniqueFd fd(raw);
    if (fd.get() < 0)
        throwFileError(QStringLiteral("Cannot open file for appending"), path);

    QByteArray buffer;
    if (!created) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            throwFileError(QStringLiteral("Cannot inspect file"), path);
        // Starting from a newline means an empty file gets no extra one. A file that stops in
        // mid-line does get one, so the new lines do not run into the torn line.
        char last = '\n';
        if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) != 1)
            throwFileError(QStringLiteral("Cannot read file"), path);
        if (last != '\n')
            buffer.append('\n');
    }
    buffer.append(lines.data(), lines.size());
    writeAll(fd.get(), buffer.constData(), buffer.size(), path);
    syncData(fd.get(), path);
    if (created)
        syncFolder(parentOf(path));
    return created;
}

void replaceFileDurably(const QString &path, QByteArrayView bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemException(QStringLiteral("Cannot write file: ") + file.errorString(), path);
    // flush() hands Qt's buffer to the kernel; without it the sync below would miss bytes still
    // held in this process.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush())
        throw FileSystemException(QStringLiteral("Cannot write file: ") + file.errorString(), path);
    syncData(file.handle(), path);
    // commit() renames the temporary file over the target; a throw before this point leaves the
    // old file as it was.
    if (!file.commit())
        throw FileSystemException(QStringLiteral("Cannot write file: ") + file.errorString(), path);
    syncFolder(parentOf(path));
}

void copyFileDurably(const QString &from, const QString &to)
{
    UniqueFd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throwFileError(QStringLiteral("Cannot open file"), from);
    // The copy grows under a hidden sibling name and takes the target's name
    // only once it is whole and on disk, so a crash never leaves a truncated
    // file under the name readers look for.
    const QFileInfo target(to);
    // Staying in the same folder lets rename() swap the name in one step. For /data/a.txt this
    // gives /data/.a.txt.part.
    const QString sibling = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    const QByteArray siblingNative = QFile::encodeName(sibling);
    ::unlink(siblingNative.constData()); // a leftover of an interrupted copy
    UniqueFd out(::open(siblingNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throwFileError(QStringLiteral("Cannot create file"), sibling);
    auto discard = qScopeGuard([&] { ::unlink(siblingNative.constData()); });

    // The kernel copies without the bytes passing through this process (and
    // shares extents where the file system can); plain reads and writes
    // where it cannot.
    bool kernelCopy = true;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            // Null offsets make both descriptors' own positions advance, so the read and write
            // fallback can continue where the kernel stopped. One call copies at most 1 GiB and
            // perhaps less, hence the loop until it returns 0.
            n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, size_t(1) << 30, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0)
                throwFileError(QStringLiteral("Cannot copy file"), to);
            if (n == 0)
                break;
            continue;
        }
        static constexpr qsizetype kBlock = qsizetype(1) << 20;
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            n = ::read(in.get(), block.data(), size_t(kBlock));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwFileError(QStringLiteral("Cannot read file"), from);
            if (n == 0)
                break;
            writeAll(out.get(), block.constData(), n, sibling);
        }
        break;
    }
    // Must come before the rename, or a crash could leave the target's name on contents not yet on
    // disk.
    syncData(out.get(), sibling);
    if (::rename(siblingNative.constData(), QFile::encodeName(to).constData()) != 0)
        throwFileError(QStringLiteral("Cannot rename file"), to);
    discard.dismiss();
    syncFolder(parentOf(to));
}

bool removeFileDurably(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        // A file that is already missing is reported, not thrown: no entry changed, so the folder
        // needs no sync.
        if (errno == ENOENT)
            return false;
        throwFileError(QStringLiteral("Cannot delete file"), path);
    }
    syncFolder(parentOf(path));
    return true;
}

} // namespace platform
