#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

namespace cv_ipc {

// The folder beside the socket through which the application hands files to
// the companions: sealed copies directly in it, opened files each in a
// folder of their own below "out". What lies there belongs to the companion;
// the application never deletes it. Every folder is the user's alone (0700,
// never a link or someone else's folder), every file 0600.
class CvIpcExchangeFolder {
public:
    CvIpcExchangeFolder() = delete;

    // Copies `source` into the folder as "<µs since the epoch>_<name>" and
    // gives the copy's path. The copy is a new file: it never replaces an
    // entry or follows a link put in its place. Runs in a worker.
    static QCoro::Task<QString> copyIn(QString source, QString name);

    // Creates "out/<id>" (and the folders above it) and gives its path.
    // `id` must be one plain path segment.
    static QString makeOutFolder(const QString &id);
};

} // namespace cv_ipc
