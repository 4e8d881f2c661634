#pragma once

#include <QObject>

namespace platform::ui {
class WindowControl;
}

namespace corvane {

class AwayDetector;

// Fills the root's start-up lock page and the Escape chain's steps for the
// lock screen and the list selections. Called once at start.
void installLockScreens();
// Empties them again (tests).
void uninstallLockScreens();

// What the application root starts for the lock and ends at its disposal:
// the life cycle (the window's activation and the session's screen lock),
// the away detection, the dialog gate of the file dialogs and, with a real
// window, the local API's pairing confirmation.
class RootLockSteps : public QObject {
    Q_OBJECT
public:
    explicit RootLockSteps(platform::ui::WindowControl *window, QObject *parent = nullptr);
    ~RootLockSteps() override;

    AwayDetector *awayDetector() const { return m_away; }

private:
    AwayDetector *m_away = nullptr;
    QObject *m_focus = nullptr;
    bool m_pairing = false;
};

} // namespace corvane
