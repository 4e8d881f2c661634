#include "host/scoped_folder_channel.h"

#include <QDir>
#include <QFileInfo>

namespace corvane_host {

platform::MethodHandler scopedFolderHandler()
{
    return [](platform::MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("bookmark")) {
            if (call.arguments.typeId() != QMetaType::QString)
                co_return QVariant();
            const QString path = QFileInfo(call.arguments.toString()).canonicalFilePath();
            if (path.isEmpty())
                co_return QVariant();
            co_return path.toUtf8();
        }
        if (call.method == QLatin1String("startAccess")) {
            if (call.arguments.typeId() != QMetaType::QByteArray)
                co_return QVariant();
            const QByteArray bytes = call.arguments.toByteArray();
            const QString path = QString::fromUtf8(bytes);
            // Only a bookmark this handler made: an absolute path, byte for
            // byte the UTF-8 it decodes from.
            if (path.toUtf8() != bytes || !QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
                co_return QVariant();
            co_return path;
        }
        platform::notImplemented(call);
    };
}

} // namespace corvane_host
