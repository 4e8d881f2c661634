#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

namespace cv_ipc {

// Content addresses of mobile platforms, imported to a local file by the
// native side. This platform's native side does not serve the import, so
// importFile fails here.
class CvIpcFileExchange {
public:
    CvIpcFileExchange() = delete;

    static bool isContentUri(const QString &text);
    // The local path the native side answers; StateError "importFile
    // returned no path" for a null or empty answer.
    static QCoro::Task<QString> importFile(QString uri);
};

} // namespace cv_ipc
