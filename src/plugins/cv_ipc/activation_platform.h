#pragma once

#include <QtGlobal>

#include <optional>

namespace cv_ipc {

// The three things the plug-in asks of the window system to bring another
// program forward. An application is an opaque number, valid for the one
// platform object that found it; the plug-in makes a fresh object per call.
class ActivationPlatform {
public:
    using Application = quint64;

    virtual ~ActivationPlatform() = default;

    // The running application with that process id, or nothing.
    virtual std::optional<Application> runningApplication(qint32 pid) = 0;
    // Lets the application take the activation from this program, where the
    // system asks for that first; does nothing where it does not.
    virtual void yieldActivation(Application application) = 0;
    // Brings all of the application's windows forward; whether the system
    // took the request.
    virtual bool activate(Application application) = 0;
};

} // namespace cv_ipc
