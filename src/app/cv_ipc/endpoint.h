#pragma once

#include <QString>

// The application-group identifier shared with the companion applications;
// they must be built with the same value.
#ifndef CORVANE_APP_GROUP_ID
#define CORVANE_APP_GROUP_ID "CVTEAM0001.group.corvane"
#endif

namespace cv_ipc {

// Where the local API's socket and the files beside it lie. Computed afresh
// on every call: tests and the environment may change them at any time.
class CvIpcEndpoint {
public:
    CvIpcEndpoint() = delete;

    static QString appGroupId();
    // The folder shared with the companion applications: the group's folder
    // under the per-user generic data folder (~/.local/share/<group id>).
    static QString groupFolder();
    // CV_IPC_SOCKET when set and not empty, else cv.sock in the group folder.
    static QString socketPath();
    static QString statusFilePath();
    static QString exchangeDirPath();

    // Creates the folder of the socket and of the files beside it. The group
    // folder is private to the user (0700, tightened when it exists); a
    // folder named through CV_IPC_SOCKET is left as it is when it exists.
    static void ensureSocketDir();
    // Creates `folder` 0700, with missing parents, unless it exists.
    static void ensureDir(const QString &folder);
};

} // namespace cv_ipc
