#pragma once

// What the local API's handlers share: reading parameters and failing with a
// code. Private to the service's own files.

#include "app/cv_ipc/protocol.h"
#include "platform/core/json.h"

#include <QString>

namespace corvane::local_api {

// A parameter read as text: absent or null is empty; any other type fails
// the request (`internal`), naming the parameter and never quoting it.
QString textParam(const platform::Json &params, const char *key);

inline cv_ipc::CvIpcError failure(const QString &code, const QString &message)
{
    return cv_ipc::CvIpcError(code, message);
}

} // namespace corvane::local_api
