#include "app/services/cv_status_marker.h"

#include "app/cv_ipc/endpoint.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace corvane {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void writeMarker(const QString &path, const QByteArray &text)
{
    cv_ipc::CvIpcEndpoint::ensureSocketDir();
    const QString tmpPath = path + QStringLiteral(".tmp");
    // The folder may be shared: whatever stands at the temporary name (a
    // file left by a crash, or a link planted there) is removed, not
    // followed, and the new file is created fresh.
    const QByteArray nativeTmp = QFile::encodeName(tmpPath);
    if (::unlink(nativeTmp.constData()) != 0 && errno != ENOENT)
        throw platform::FileSystemException(QStringLiteral("Cannot remove: ") + systemError(), tmpPath);
    const int fd = platform::createExclusiveFile(tmpPath);
    if (fd < 0)
        throw platform::FileSystemException(QStringLiteral("Cannot create: ") + systemError(), tmpPath);
    QFile tmp;
    if (!tmp.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw platform::FileSystemException(QStringLiteral("Cannot open: ") + tmp.errorString(), tmpPath);
    }
    if (tmp.write(text) != text.size() || !tmp.flush())
        throw platform::FileSystemException(QStringLiteral("Cannot write: ") + tmp.errorString(), tmpPath);
    if (::fsync(tmp.handle()) != 0)
        throw platform::FileSystemException(QStringLiteral("Cannot flush: ") + systemError(), tmpPath);
    tmp.close();
    // rename(2) replaces the target in one step; readers see the old file or
    // the new one, never a partial one.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(path).constData()) != 0)
        throw platform::FileSystemException(QStringLiteral("Cannot rename: ") + systemError(), path);
}

} // namespace

QByteArray cvStatusMarkerJson(bool identity, qint64 nowMs)
{
    platform::Json json = platform::Json::object();
    json["v"] = 1;
    json["identity"] = identity;
    json["updatedAt"] = platform::toStd(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).toString(Qt::ISODateWithMs));
    return platform::jsonBytes(json);
}

QCoro::Task<void> updateCvStatusMarker(bool identity)
{
    try {
        writeMarker(cv_ipc::CvIpcEndpoint::statusFilePath(),
                    cvStatusMarkerJson(identity, platform::Clock::instance().nowMs()));
    } catch (...) {
        platform::logFailure(QStringLiteral("[cv_status] marker update"), std::current_exception());
    }
    co_return;
}

} // namespace corvane
