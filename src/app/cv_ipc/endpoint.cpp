#include "app/cv_ipc/endpoint.h"

#include "platform/storage/standard_dirs.h"

#include <QDir>

namespace cv_ipc {

namespace {

QString socketDir()
{
    const QString path = CvIpcEndpoint::socketPath();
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

} // namespace cv_ipc
