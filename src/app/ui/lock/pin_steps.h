#pragma once

#include "app/services/pin_guard.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace corvane {

// The steps of a page that sets a PIN once the main PIN was proven (the
// PIN change and the duress PIN pages).
enum class PinStep {
    current, // the main PIN, judged like one typed on the lock screen
    fresh,   // the new code
    confirm, // the new code again
};

// What one entry led to; the page shows it.
struct PinStepResult {
    enum class Kind {
        judged,    // step current: `attempt` says how; ok moved on to fresh
        accepted,  // fresh: kept as the first entry, on to confirm
        refused,   // fresh: equal to the PIN it must differ from; the step stays
        mismatch,  // confirm: not the first entry; back to fresh
        saved,     // confirm: stored
        saveFailed, // confirm: nothing stored changed (`error`); back to fresh
        // The PIN change only: the new PIN is stored, but the duress PIN its
        // length no longer fits could not be deleted (`error`).
        savedDuressKept,
    };
    Kind kind = Kind::judged;
    PinAttemptResult attempt = PinAttemptResult::wrong;
    // The PIN change, saved: the duress PIN was deleted with the old length.
    bool duressCleared = false;
    std::exception_ptr error;

    // The answer to the pad: true empties it, false shakes it first.
    bool padAnswer() const;
};

// The steps over the secure store, without widgets, so every path runs
// headless. A page holds them by shared_ptr and an entry under way holds
// them too: a save that has started runs to its end after the page closed.
// No PIN outlives its step: the first entry is wiped when the confirmation
// has compared it, when it is dropped, and at the latest with the steps.
class PinSteps : public std::enable_shared_from_this<PinSteps> {
public:
    virtual ~PinSteps();
    PinSteps(const PinSteps &) = delete;
    PinSteps &operator=(const PinSteps &) = delete;

    PinStep step() const { return m_step; }
    bool holdsFirstEntry() const { return m_first.has_value(); }

    // Reads what the steps need of the store before the first entry (the
    // lengths); until it has arrived, 4 stands in.
    virtual QCoro::Task<void> load() = 0;
    // How many digits the pad takes in the step shown.
    virtual int slots() const = 0;

    // Hands one complete entry to the step shown; the next entry only after
    // this one has answered. Failures of the judgement or of a comparison
    // reach the caller; a failed save is a result (saveFailed).
    QCoro::Task<PinStepResult> enter(QString pin);
    // Wipes the first entry and starts the new code again (the page
    // closed, or nothing more is to be typed).
    void forget();

protected:
    PinSteps() = default;

    // Step fresh: whether `pin` equals the PIN the new one must differ from.
    virtual QCoro::Task<bool> clashes(QString pin) = 0;
    // Step confirm, both entries equal: stores `pin`.
    virtual QCoro::Task<PinStepResult> save(QString pin) = 0;

private:
    void dropFirstEntry();

    PinStep m_step = PinStep::current;
    std::optional<QString> m_first;
};

// Overwrites a PIN's characters before it is let go.
void wipePin(QString &pin);

} // namespace corvane
