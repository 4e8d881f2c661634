#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// A photo or a video taken in the host program's own capture window. The
// file belongs to the caller. Host errors reach the caller unchanged:
// PlatformException "busy" (a capture window is already open) or
// "permission_denied", and MissingPluginException where the host has no camera.
class MacosCameraCapture {
public:
    static QCoro::Task<std::optional<QString>> capturePhoto();
    static QCoro::Task<std::optional<QString>> captureVideo();
};

} // namespace corvane
