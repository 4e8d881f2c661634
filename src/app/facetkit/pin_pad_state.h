#pragma once

#include <QObject>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QKeyEvent;

namespace platform {
class Timer;
}

namespace facetkit {

// The entry logic of the PIN pad, apart from its widgets: the digits typed
// so far, and the check of a complete PIN by its owner. It moves through
//   entering  → (last digit) → checking → (200 ms) → checking with spinner
//   checking  → (true)  → entering, empty
//   checking  → (false, or the check failed) → rejected → (500 ms) → entering, empty
// and takes no edits while a check or a rejection is under way. Its timers
// run on platform::Clock.
//
// The digits are a secret: they are never logged nor exposed by this
// object (only their count is), and every buffer it drops is wiped first.
class PinPadPanelState : public QObject {
    Q_OBJECT
public:
    // The owner's check: true accepts the PIN, false rejects it.
    using Check = std::function<QCoro::Task<bool>(QString pin)>;
    // Waits until the entry as it stands has been shown.
    using FrameWait = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::milliseconds kSpinnerDelay{200};
    static constexpr std::chrono::milliseconds kRejectedHold{500};

    PinPadPanelState(int length, Check onCompleted, QObject *parent = nullptr);
    ~PinPadPanelState() override;

    int length() const { return m_length; }
    // A different length empties the entry.
    void setLength(int length);
    void setOnCompleted(Check onCompleted) { m_onCompleted = std::move(onCompleted); }
    // Before a complete PIN is handed over, the panel lets the frame that
    // shows its last digit be drawn; without a wait of its own that is one
    // turn of the event loop.
    void setFrameWait(FrameWait wait) { m_frameWait = std::move(wait); }

    int enteredCount() const { return int(m_pin.size()); }
    bool isBusy() const { return m_busy; }
    bool hasError() const { return m_error; }
    bool showsSpinner() const { return m_spinner; }

    // The three edits; each does nothing while busy. append takes one ASCII
    // digit and ignores anything else.
    void append(const QString &digit);
    void backspace();
    void clear();

    // The keyboard: on a key-down or repeat, a digit typed anywhere (main
    // row or keypad), Backspace and Escape are the panel's, also while busy
    // (they then change nothing). Answers whether the key was the panel's.
    bool onKeyEvent(const QKeyEvent &event);
    static bool isPanelKey(const QKeyEvent &event);

Q_SIGNALS:
    void changed();
    // A check answered no (or failed): the dots shake.
    void rejected();

private:
    QCoro::Task<void> verify();
    void wipeEntry();

    int m_length;
    Check m_onCompleted;
    FrameWait m_frameWait;
    QString m_pin;
    bool m_busy = false;
    bool m_error = false;
    bool m_spinner = false;
    std::unique_ptr<platform::Timer> m_spinnerTimer;
};

} // namespace facetkit
