#pragma once

#include "host/camera_capture_window.h"
#include "platform/channels/method_channel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace corvane_host {

// Decides whether the camera (and for a video the microphone) may be used.
// The completion runs once, on the interface thread, on a later turn of the
// event loop.
class CameraPermissions {
public:
    virtual ~CameraPermissions() = default;
    virtual void requestPermissions(bool needAudio, std::function<void(bool granted)> completion) = 0;
};

// A desktop without a sandbox asks nothing: always granted. A device the
// user may not open shows as an unusable camera inside the window, so
// "permission_denied" is never answered here.
class DesktopCameraPermissions final : public CameraPermissions {
public:
    void requestPermissions(bool needAudio, std::function<void(bool granted)> completion) override;
};

// Serves "corvane/macos_camera": "capturePhoto" and "captureVideo" open one
// capture window and answer the path of the file it produced (which then
// belongs to the caller), or null when the user cancelled or closed it (or
// the program quit with it open). Errors: "busy" ("Camera window is already
// open") while a window is open, "permission_denied" ("Camera/microphone
// access denied") when the permissions refuse. Other methods are not
// implemented.
class CameraCapturePlugin : public QObject {
    Q_OBJECT
public:
    using WindowFactory = std::function<CameraCaptureWindowController *(
        CameraCaptureMode mode, CameraCaptureWindowController::Completion onComplete, QObject *parent)>;

    // Without permissions, the desktop's; without a factory, real windows.
    explicit CameraCapturePlugin(std::unique_ptr<CameraPermissions> permissions = {}, WindowFactory factory = {},
                                 QObject *parent = nullptr);
    ~CameraCapturePlugin() override;

    // Creates the channel on the registrar's messenger with one plug-in as
    // its handler, living as long as the channel (until the application
    // quits, when open windows answer null).
    static void registerWith(const platform::PluginRegistrar &registrar);
    // The same with the given parts (tests).
    static std::shared_ptr<CameraCapturePlugin> registerWith(const platform::PluginRegistrar &registrar,
                                                             std::unique_ptr<CameraPermissions> permissions,
                                                             WindowFactory factory);

    QCoro::Task<QVariant> handle(platform::MethodCall call);
    CameraCaptureWindowController *activeController() const { return m_activeController; }

private:
    QCoro::Task<QVariant> open(CameraCaptureMode mode);

    std::unique_ptr<CameraPermissions> m_permissions;
    WindowFactory m_factory;
    QPointer<CameraCaptureWindowController> m_activeController;
};

} // namespace corvane_host
