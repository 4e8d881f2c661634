#pragma once

#include "plugins/cv_ipc/activation_platform.h"

#include <QList>

#include <cstdint>

namespace cv_ipc {

// Activation through the window manager of the X11 display Qt is connected
// to: an application is the top-level windows whose _NET_WM_PID is its
// process id, as the manager's _NET_CLIENT_LIST_STACKING lists them; they
// are brought forward with _NET_ACTIVE_WINDOW requests, bottom to top, so
// the top-most ends on top. X11 asks no yielding. Without an X11 connection
// (Wayland, offscreen), without a manager that supports _NET_ACTIVE_WINDOW,
// or without a window, nothing is activated.
class X11Activation : public ActivationPlatform {
public:
    std::optional<Application> runningApplication(qint32 pid) override;
    void yieldActivation(Application) override {}
    bool activate(Application application) override;

    // The windows found by the last lookup, bottom to top.
    const QList<uint32_t> &windows() const { return m_windows; }

private:
    QList<uint32_t> m_windows;
    qint32 m_pid = 0;
};

} // namespace cv_ipc
