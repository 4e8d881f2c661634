#include "host/scoped_folder_channel.h"

#include "platform/core/codecs.h"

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
            // The bytes may come from a restored backup: only strict UTF-8 of
            // an absolute path that exists is taken, and nothing is created.
            const std::optional<QString> path = platform::tryDecodeUtf8(call.arguments.toByteArray());
            if (!path || path->contains(QChar(0)) || !QDir::isAbsolutePath(*path) || !QFileInfo::exists(*path))
                co_return QVariant();
            co_return *path;
        }
        platform::notImplemented(call);
    };
}

} // namespace corvane_host
