/*
 * Runs the steps of setting a PIN: the current PIN is judged, a new code is checked and kept as
 * the first entry, and a repeat of it is saved. Each entry is handled by the step it meets, and
 * the step moves only once that entry's outcome is known.
 */
#include "app/ui/lock/pin_steps.h"

namespace corvane {

void wipePin(QString &pin)
{
    // A buffer still shared with another copy is left to that copy, which
    // wipes its own.
    pin.fill(QLatin1Char('0'));
    pin.clear();
}

bool PinStepResult::padAnswer() const
{
    switch (kind) {
    case Kind::judged:
        return attempt == PinAttemptResult::ok;
    case Kind::accepted:
    case Kind::saved:
    case Kind::savedDuressKept:
        return true;
    case Kind::refused:
    case Kind::mismatch:
    case Kind::saveFailed:
        return false;
    }
    return false;
}

PinSteps::~PinSteps()
{
    dropFirstEntry();
}

void PinSteps::dropFirstEntry()
{
    if (m_first)
        wipePin(*m_first);
    m_first.reset();
}

// The confirm step can't compare without a first entry, so it falls back to fresh. The other two
// steps stay as they are.
void PinSteps::forget()
{
    dropFirstEntry();
    if (m_step == PinStep::confirm)
        m_step = PinStep::fresh;
}

QCoro::Task<PinStepResult> PinSteps::enter(QString pin)
{
    // Keeps the steps alive across the awaits below even if the page lets go of them; the object
    // must already be owned by a shared_ptr.
    const std::shared_ptr<PinSteps> keep = shared_from_this();
    PinStepResult result;
    switch (m_step) {
    case PinStep::current:
        result.kind = PinStepResult::Kind::judged;
        result.attempt = co_await attemptPin(pin);
        if (result.attempt == PinAttemptResult::ok)
            m_step = PinStep::fresh;
        break;
    case PinStep::fresh: {
        const bool clash = co_await clashes(pin);
        if (clash) {
            result.kind = PinStepResult::Kind::refused;
        } else {
            dropFirstEntry();
            m_first = pin;
            m_step = PinStep::confirm;
            result.kind = PinStepResult::Kind::accepted;
        }
        break;
    }
    case PinStep::confirm: {
        // Compared and dropped before saving, so the first entry is gone whether the save
        // succeeds, fails or throws.
        const bool same = m_first && *m_first == pin;
        dropFirstEntry();
        if (!same) {
            m_step = PinStep::fresh;
            result.kind = PinStepResult::Kind::mismatch;
            break;
        }
        result = co_await save(pin);
        // The page closes after a save; after a failed one the new code is
        // asked for again.
        if (result.kind == PinStepResult::Kind::saveFailed)
            m_step = PinStep::fresh;
        break;
    }
    }
    // After the fresh step this buffer is shared with the first entry; filling detaches it, so the
    // kept entry stays intact.
    wipePin(pin);
    co_return result;
}

} // namespace corvane
