/*
 * Derives the local API's paths from the socket path, so the status file and the exchange folder
 * follow CV_IPC_SOCKET when it moves the socket. ensureSocketDir tests the same variable to decide
 * how strictly the folder is treated. Nothing is cached, so a change of the environment between
 * two calls gives paths in different folders.
 */
#include "app/cv_ipc/endpoint.h"

#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "platform/storage/standard_dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace cv_ipc {

namespace {

QString socketDir()
{
    const QString path = CvIpcEndpoint::socketPath();
    // "/tmp/x/cv.sock" gives "/tmp/x", and a plain "cv.sock" gives ".".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A bare file name lies in the current folder, not in the root.
    return slash < 0 ? QStringLiteral(".") : path.left(slash);
}

} // namespace

QString CvIpcEndpoint::appGroupId()
{
    return QStringLiteral(CORVANE_APP_GROUP_ID);
}

QString CvIpcEndpoint::groupFolder()
{
    return QDir(platform::StandardDirs::genericData()).filePath(appGroupId());
}

QString CvIpcEndpoint::socketPath()
{
    const QString fromEnvironment = qEnvironmentVariable("CV_IPC_SOCKET");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return groupFolder() + QStringLiteral("/cv.sock");
}

QString CvIpcEndpoint::statusFilePath()
{
    return socketDir() + QStringLiteral("/cv_status.json");
}

QString CvIpcEndpoint::exchangeDirPath()
{
    return socketDir() + QStringLiteral("/ipc_exchange");
}

void CvIpcEndpoint::ensureSocketDir()
{
    // Must choose as socketPath does, where an empty variable counts as unset; otherwise the
    // folder prepared would not be the one the socket goes into.
    if (qEnvironmentVariable("CV_IPC_SOCKET").isEmpty())
        platform::ensurePrivateDir(groupFolder());
    else
        ensureDir(socketDir());
}

void CvIpcEndpoint::ensureDir(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    // mkpath gives the parents default permissions; only the last folder is made 0700 below.
    if (!QDir().mkpath(parent))
        throw platform::FileSystemException(QStringLiteral("Cannot create folder"), parent);
    // EEXIST is accepted because another process may have created the folder since the check
    // above.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw platform::FileSystemException(
            QStringLiteral("Cannot create folder: ") + QString::fromLocal8Bit(std::strerror(errno)), folder);
}

} // namespace cv_ipc
