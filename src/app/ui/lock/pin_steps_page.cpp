/*
 * Connects the PIN pad to the steps. Each complete entry goes from the pad to the steps, and the
 * result decides whether the page shows the next prompt, a toast, an error sheet or its ending.
 * The steps are shared with the coroutines under way, while the page is reached through a guarded
 * pointer after each wait.
 */
#include "app/ui/lock/pin_steps_page.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/toast.h"
#include "app/ui/lock/pin_page_parts.h"
#include "app/ui/shared/storage_error_sheet.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/route.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

PinStepsPage::PinStepsPage(std::shared_ptr<PinSteps> steps, PinStepsTexts texts, QWidget *header,
                           const QString &component, QWidget *parent)
    : QWidget(parent), m_steps(std::move(steps)), m_texts(std::move(texts)), m_component(component)
{
    facetkit::PinPadOptions options;
    options.prompt = m_texts.currentPrompt;
    options.showClearKey = true;
    // The pad waits for the returned task's bool, which tells it whether to empty or to shake.
    options.onCompleted = [this](QString pin) { return onCompleted(std::move(pin)); };
    m_scaffold = new facetkit::PinPadScaffold({.header = header, .appBar = facetkit::appScreenBar(m_texts.title)},
                                              std::move(options));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    leaveOnEscapeWhenEmpty(panel());
}

PinStepsPage::~PinStepsPage()
{
    // A save under way keeps the steps; the first entry goes now.
    m_steps->forget();
}

facetkit::PinPadPanel *PinStepsPage::panel() const
{
    return m_scaffold->panel();
}

// Must not run from this class's own constructor: showStep calls the pure virtual showStepParts,
// which needs the subclass to be built.
void PinStepsPage::start()
{
    showStep();
    platform::spawn(load(), m_component + QStringLiteral(" PIN length"));
}

QCoro::Task<void> PinStepsPage::load()
{
    QPointer<PinStepsPage> self(this);
    const std::shared_ptr<PinSteps> steps = m_steps;
    // The pad already shows a length before this finishes; showing the step again afterwards
    // applies the loaded one.
    co_await steps->load();
    if (self)
        showStep();
}

void PinStepsPage::showStep()
{
    facetkit::PinPadPanel *pad = panel();
    switch (step()) {
    case PinStep::current:
        pad->setPrompt(m_texts.currentPrompt);
        break;
    case PinStep::fresh:
        pad->setPrompt(m_texts.freshPrompt);
        break;
    case PinStep::confirm:
        pad->setPrompt(m_texts.confirmPrompt);
        break;
    }
    showStepParts();
    // Asked of the steps each time, since the number of digits may differ between steps.
    pad->setLength(m_steps->slots());
}

void PinStepsPage::logFailure(const QString &step, std::exception_ptr error) const
{
    platform::logFailure(m_component + QLatin1Char(' ') + step, error);
}

QCoro::Task<bool> PinStepsPage::onCompleted(QString pin)
{
    // The wait may outlast the page, so the steps and the log name are held by the coroutine
    // itself; the members can't be read after it.
    QPointer<PinStepsPage> self(this);
    const std::shared_ptr<PinSteps> steps = m_steps;
    const QString component = m_component;
    PinStepResult result;
    try {
        result = co_await steps->enter(std::move(pin));
    } catch (...) {
        platform::logFailure(component + QStringLiteral(" PIN check"), std::current_exception());
        co_return false;
    }
    // With the page gone there is nothing to show, but the pad's callback still gets its answer.
    if (!self)
        co_return result.padAnswer();
    using Kind = PinStepResult::Kind;
    switch (result.kind) {
    case Kind::judged:
        // On ok the steps have already moved to fresh, so showing the step brings up the new
        // prompt. After a wrong PIN the step is unchanged and nothing is redrawn.
        if (reactToPinAttempt(this, result.attempt, m_component))
            showStep();
        break;
    case Kind::refused:
        facetkit::showAppToast(this, m_texts.refusal);
        break;
    case Kind::accepted:
    // The same call serves both ways: accepted shows the confirm prompt, mismatch goes back to the
    // fresh one.
    case Kind::mismatch:
        showStep();
        break;
    case Kind::saveFailed:
        logFailure(QStringLiteral("save"), result.error);
        showStep();
        // Spawned so the pad gets its answer at once and doesn't wait until the sheet is closed.
        platform::spawn(showStorageAccessError(this, result.error), m_component + QStringLiteral(" storage error sheet"));
        break;
    case Kind::saved:
    case Kind::savedDuressKept:
        finish(result);
        break;
    }
    co_return result.padAnswer();
}

QCoro::Task<void> PinStepsPage::reportAndClose(std::exception_ptr error)
{
    QPointer<PinStepsPage> self(this);
    co_await showStorageAccessError(this, error);
    // The page can be destroyed while the sheet is open; its route may be looked up only if it
    // still exists.
    if (!self)
        co_return;
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->pop();
}

} // namespace corvane
