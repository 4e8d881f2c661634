#pragma once

#include "platform/core/json.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace cv_ipc {

// Which companion process to bring back to the front after a pairing.
struct CvClientActivation {
    std::optional<qint64> pid;
    std::optional<QString> package;

    // "pid": a number (truncated to an integer) or absent; "package": a text
    // (trimmed) or absent. Null counts as absent. Another type throws
    // FormatException naming the parameter, never quoting it.
    static CvClientActivation fromHello(const platform::Json &params);
    // {"pid":…,"package":…}, each only when present.
    platform::Json toJson() const;
};

class CvIpcActivation {
public:
    CvIpcActivation() = delete;

    // Asks the native side ("activatePid" on the channel "cv_ipc") to bring
    // the process to the front. False without a process id or for a null
    // answer; a failure of the call is passed on.
    static QCoro::Task<bool> activate(CvClientActivation activation);
};

} // namespace cv_ipc
