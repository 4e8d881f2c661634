#pragma once

#include <QByteArray>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// The text of the status file: {"v":1,"identity":…,"updatedAt":"…Z"}, the
// time in UTC with milliseconds.
QByteArray cvStatusMarkerJson(bool identity, qint64 nowMs);

// Rewrites cv_status.json beside the local API's socket, so companion
// applications learn without connecting whether an identity exists. Written
// to a ".tmp" sibling, flushed, then renamed over the file. Never fails:
// errors are logged.
QCoro::Task<void> updateCvStatusMarker(bool identity);

} // namespace corvane
