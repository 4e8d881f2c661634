#pragma once

#include <QObject>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace platform {
class Timer;
}
namespace platform::ui {
class Navigator;
}

namespace corvane {

// Locks the program again once the user has left it: the reaction of the
// application root to the life cycle. An away event outside the dialog
// gate clears the preview cache and, after a one-second debounce, decides
// on a relock: at once for a delay of 0, by a timer for a positive delay,
// never for a negative one or without a PIN. Coming back cancels a pending
// timer. When the last dialog of the gate closes, the window is asked for
// the focus three times a second apart before the user counts as gone.
// The root creates one at start and destroys it at disposal.
class AwayDetector : public QObject {
    Q_OBJECT
public:
    using NavigatorLookup = std::function<platform::ui::Navigator *()>;

    explicit AwayDetector(NavigatorLookup navigator, QObject *parent = nullptr);
    ~AwayDetector() override;

    bool isAway() const { return m_away; }
    bool relockTimerPending() const;

private:
    void onResumed();
    void onAway();
    QCoro::Task<void> debounce();
    QCoro::Task<bool> scheduleDesktopRelock();
    void pushLock();
    QCoro::Task<void> recheckAwayAfterGate();

    NavigatorLookup m_navigator;
    std::unique_ptr<platform::Timer> m_relockTimer;
    bool m_away = false;
};

} // namespace corvane
