/*
 * Places files for the companions in the exchange folder beside the socket. copyIn reserves a
 * unique name with an empty file and then fills it through a copy that appears whole;
 * makeOutFolder prepares a separate folder for one id. Both create the folders they need first, so
 * neither depends on an earlier call.
 */
#include "app/cv_ipc/exchange_folder.h"

#include "app/cv_ipc/endpoint.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "platform/core/worker.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cv_ipc {

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QCoro::Task<QString> CvIpcExchangeFolder::copyIn(QString source, QString name)
{
    // The lambda holds its own copies of both texts, since it runs on a worker.
    auto copying = [source, name] {
        const QString folder = CvIpcEndpoint::exchangeDirPath();
        platform::ensurePrivateDir(folder);
        // Two copies within one microsecond: the later one takes the next
        // free moment rather than touching the earlier one's file.
        qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        for (;;) {
            // The name goes in last, so a "%1" inside it stays as it is.
            const QString target = QDir(folder).filePath(QStringLiteral("%1_%2").arg(micros).arg(name));
            const int fd = platform::createExclusiveFile(target);
            if (fd < 0) {
                if (errno == EEXIST) {
                    // If "1000_a" is taken, the next try is "1001_a"; errors other than EEXIST end
                    // the loop, as a new name would not cure them.
                    ++micros;
                    continue;
                }
                throw platform::FileSystemException(systemError(QStringLiteral("Cannot create file")), target);
            }
            ::close(fd);
            // The name is taken; the copy is written beside it and renamed
            // over this empty placeholder only once it is whole.
            try {
                platform::copyFileDurably(source, target);
            } catch (...) {
                ::unlink(QFile::encodeName(target).constData());
                // The placeholder is removed first, so a failed copy leaves no empty file that a
                // companion could take for a result; the caller still gets the original error.
                throw;
            }
            return target;
        }
    };
    co_return co_await platform::runInWorker(std::move(copying));
}

QString CvIpcExchangeFolder::makeOutFolder(const QString &id)
{
    // An id that sanitizing would alter is refused rather than changed, so the folder's last
    // segment is exactly the id the caller knows. The empty id is tested apart because the
    // fallback passed here is empty too.
    if (id.isEmpty() || platform::sanitizeFileName(id, QString()) != id)
        throw platform::ArgumentError(QStringLiteral("Exchange folder name is not a plain file name"));
    const QString exchange = CvIpcEndpoint::exchangeDirPath();
    const QString out = QDir(exchange).filePath(QStringLiteral("out"));
    const QString folder = QDir(out).filePath(id);
    // Goes from the outside in, so that every level is made private and not just the last one.
    platform::ensurePrivateDir(exchange);
    platform::ensurePrivateDir(out);
    platform::ensurePrivateDir(folder);
    return folder;
}

} // namespace cv_ipc
