#pragma once

#include "app/ui/lock/pin_steps.h"
#include "app/ui/lock/pin_steps_page.h"

#include <memory>

class QLabel;

namespace platform::ui {
class Route;
}

namespace corvane {

class WarningHintCard;

// The steps of setting the duress PIN, the code whose entry on the lock
// screen erases the profile: the current main PIN, the duress PIN and its
// repetition, always of the main PIN's length. A duress PIN equal to the
// main PIN is refused.
class DuressPinSteps final : public PinSteps {
public:
    static std::shared_ptr<DuressPinSteps> create();

    // Reads the stored length of the main PIN.
    QCoro::Task<void> load() override;
    // The main PIN's length, in every step.
    int slots() const override { return m_length; }

protected:
    QCoro::Task<bool> clashes(QString pin) override;
    QCoro::Task<PinStepResult> save(QString pin) override;

private:
    DuressPinSteps() = default;

    int m_length = 4;
};

// The page that sets or changes the duress PIN, opened from the security
// settings (it asks for the current PIN itself). Push it as a page route:
//     const std::optional<bool> saved = co_await navigator->push<bool>(DuressPinScreen::route());
// It pops with true once the duress PIN is saved (after the toast saying
// so); leaving it by its back button or Escape yields no value and changes
// nothing stored.
class DuressPinScreen final : public PinStepsPage {
    Q_OBJECT
public:
    explicit DuressPinScreen(QWidget *parent = nullptr);

    // A page route holding a new DuressPinScreen.
    static platform::ui::Route *route();

    const DuressPinSteps &steps() const { return *m_steps; }
    // The header of the step: the logo in step current, else the card.
    QLabel *logo() const { return m_logo; }
    WarningHintCard *card() const { return m_card; }

protected:
    void showStepParts() override;
    void finish(const PinStepResult &result) override;

private:
    DuressPinScreen(std::shared_ptr<DuressPinSteps> steps, QWidget *header, QWidget *parent);

    std::shared_ptr<DuressPinSteps> m_steps;
    QLabel *m_logo = nullptr;
    WarningHintCard *m_card = nullptr;
};

} // namespace corvane
