#pragma once

#include "platform/core/observable.h"

#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace facetkit {
class PinPadScaffold;
}
namespace platform::ui {
class Navigator;
class Route;
}

namespace corvane {

// How the lock reaches the application root: its navigator (null when no
// root runs) and the replacement of its whole stack by the main shell. The
// root's wiring fills them at start.
struct LockRootHooks {
    std::function<platform::ui::Navigator *()> navigator;
    std::function<void(const QWidget *context)> showMainShell;
};
void setLockRootHooks(LockRootHooks hooks);
const LockRootHooks &lockRootHooks();

// While above 0, no lock screen starts the biometric prompt by itself.
// Changed only through LockScreen::holdBiometrics.
int biometricsHoldCount();

// The lock screen: the PIN pad over the wallpaper, every complete PIN
// judged by attemptPin, and the biometric prompt where the user enabled it
// and is at the program. In start-up mode it is the first page of the
// gate's flow and is replaced by the main shell on unlock; in relock mode
// it is a page over the shell that back and Escape cannot close, popped on
// unlock.
class LockScreen : public QWidget {
    Q_OBJECT
public:
    explicit LockScreen(bool relock, QWidget *parent = nullptr);
    ~LockScreen() override;

    bool relock() const { return m_relock; }

    // How many lock screens exist now.
    static platform::Observable<int> &visibleCount();
    static bool isVisible() { return visibleCount().value() > 0; }
    // Completes when no lock screen is left (at once when none is).
    static QCoro::Task<void> waitUntilUnlocked();
    // Asks the current lock screen for its biometric prompt (while the hold
    // is raised it only defers it); nothing when no lock screen is current.
    static std::optional<QCoro::Task<void>> tryBiometricsNow();
    // true raises the biometrics hold; false lowers it, never below 0.
    static void holdBiometrics(bool hold);
    // The lock screen that started last, while it exists.
    static LockScreen *current();

    // The full-screen route of a relock: a lock screen that back and Escape
    // cannot pop.
    static platform::ui::Route *relockRoute();

    facetkit::PinPadScaffold *scaffold() const { return m_scaffold; }
    bool biometricsEnabled() const { return m_biometricsEnabled; }
    bool deferredPrompt() const { return m_deferredPrompt; }

private:
    void loadBiometricsFlag();
    bool userIsHere() const;
    QCoro::Task<void> tryBiometrics();
    void onReturn();
    void unlock();
    QCoro::Task<bool> onPinCompleted(QString pin);
    QCoro::Task<void> loadPinLength();

    const bool m_relock;
    bool m_biometricsEnabled = false;
    bool m_deferredPrompt = false;
    facetkit::PinPadScaffold *m_scaffold = nullptr;
};

} // namespace corvane
