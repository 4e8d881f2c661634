#pragma once

#include "app/ui/lock/pin_steps.h"
#include "app/ui/lock/pin_steps_page.h"

#include <memory>

namespace platform::ui {
class Route;
}

namespace corvane {

// The steps of the PIN change: the current PIN, the new one (of the length
// the user picks, 4 at first) and its repetition. The new PIN may equal the
// old one but not the duress PIN. A new PIN of another length than the
// current one takes the duress PIN with it, since a duress PIN always has
// the main PIN's length.
class ChangePinSteps final : public PinSteps {
public:
    static std::shared_ptr<ChangePinSteps> create();

    // Reads the stored length of the current PIN.
    QCoro::Task<void> load() override;
    int currentLength() const { return m_currentLength; }
    // The length picked for the new PIN; kept when the repetition does not
    // match.
    int newLength() const { return m_newLength; }
    void setNewLength(int length) { m_newLength = length; }
    // The current length in step current, else the new one.
    int slots() const override { return step() == PinStep::current ? m_currentLength : m_newLength; }

protected:
    QCoro::Task<bool> clashes(QString pin) override;
    QCoro::Task<PinStepResult> save(QString pin) override;

private:
    ChangePinSteps() = default;

    int m_currentLength = 4;
    int m_newLength = 4;
};

// The page that changes the main PIN, opened from the security settings.
// Push it as a page route on the caller's navigator:
//     navigator->push<bool>(ChangePinScreen::route())   (or any push)
// It pops with no value, after a successful change (a toast says whether
// the duress PIN went with the old length) and when the user leaves it by
// its back button or Escape; either way the caller reloads what it shows.
// Leaving it before the change is saved changes nothing stored.
class ChangePinScreen final : public PinStepsPage {
    Q_OBJECT
public:
    explicit ChangePinScreen(QWidget *parent = nullptr);

    // A page route holding a new ChangePinScreen.
    static platform::ui::Route *route();

    const ChangePinSteps &steps() const { return *m_steps; }

protected:
    void showStepParts() override;
    void finish(const PinStepResult &result) override;

private:
    ChangePinScreen(std::shared_ptr<ChangePinSteps> steps, QWidget *parent);

    std::shared_ptr<ChangePinSteps> m_steps;
};

} // namespace corvane
