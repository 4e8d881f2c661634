#pragma once

#include "app/ui/lock/pin_steps.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>

namespace facetkit {
class PinPadPanel;
class PinPadScaffold;
} // namespace facetkit

namespace corvane {

// The texts of a PinStepsPage.
struct PinStepsTexts {
    QString title;
    QString currentPrompt;
    QString freshPrompt;
    QString confirmPrompt;
    // The toast of a new code equal to the PIN it must differ from.
    QString refusal;
};

// The page of PinSteps: the screen bar with its back button and the title,
// and the PIN pad with the prompt and slots of each step, the clear key and
// `header` above it. Step current reacts to the judgement like every PIN
// page; a refused new code shows a toast; a failed save is logged and shown
// in the storage error sheet, and the new code is asked for again. A
// subclass adds what differs between its steps and what a save ends with.
class PinStepsPage : public QWidget {
    Q_OBJECT
public:
    ~PinStepsPage() override;

    facetkit::PinPadScaffold *scaffold() const { return m_scaffold; }
    facetkit::PinPadPanel *panel() const;
    PinStep step() const { return m_steps->step(); }

protected:
    // `component` names the page in the log ("[ChangePin]").
    PinStepsPage(std::shared_ptr<PinSteps> steps, PinStepsTexts texts, QWidget *header, const QString &component,
                 QWidget *parent);

    // Shows the first step and loads the steps; the subclass calls it at the
    // end of its constructor.
    void start();
    // What else the step shown changes (the header, the length picker).
    virtual void showStepParts() = 0;
    // After a save (saved or savedDuressKept): what the user is told, and
    // the page closes.
    virtual void finish(const PinStepResult &result) = 0;

    // Shows the storage error sheet for `error`, then closes the page.
    QCoro::Task<void> reportAndClose(std::exception_ptr error);
    void logFailure(const QString &step, std::exception_ptr error) const;

private:
    void showStep();
    QCoro::Task<void> load();
    QCoro::Task<bool> onCompleted(QString pin);

    std::shared_ptr<PinSteps> m_steps;
    PinStepsTexts m_texts;
    QString m_component;
    facetkit::PinPadScaffold *m_scaffold;
};

} // namespace corvane
