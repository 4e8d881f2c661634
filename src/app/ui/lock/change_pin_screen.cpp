#include "app/ui/lock/change_pin_screen.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/style.h"
#include "app/facetkit/toast.h"
#include "app/l10n/locale_scope.h"
#include "app/services/secure_store.h"
#include "app/ui/app_logo.h"
#include "platform/core/spawn.h"
#include "platform/ui/route.h"

namespace corvane {

std::shared_ptr<ChangePinSteps> ChangePinSteps::create()
{
    return std::shared_ptr<ChangePinSteps>(new ChangePinSteps);
}

QCoro::Task<void> ChangePinSteps::loadCurrentLength()
{
    const std::shared_ptr<PinSteps> keep = shared_from_this();
    m_currentLength = co_await SecureStore::instance().pinLength();
}

QCoro::Task<bool> ChangePinSteps::clashes(QString pin)
{
    co_return co_await SecureStore::instance().verifyDuressPin(std::move(pin));
}

QCoro::Task<PinStepResult> ChangePinSteps::save(QString pin)
{
    SecureStore &store = SecureStore::instance();
    PinStepResult result;
    try {
        // Only a PIN of another length can leave a duress PIN that no longer
        // fits; at the same length the store is not even asked.
        bool dropDuress = false;
        if (pin.size() != m_currentLength)
            dropDuress = co_await store.hasDuressPin();
        co_await store.savePin(pin);
        result.kind = PinStepResult::Kind::saved;
        if (dropDuress) {
            co_await store.clearDuressPin();
            result.duressCleared = true;
        }
        m_currentLength = int(pin.size());
    } catch (...) {
        result.error = std::current_exception();
        // The PIN itself is stored as soon as the save got through; only
        // the duress PIN could then not be deleted.
        result.kind = result.kind == PinStepResult::Kind::saved ? PinStepResult::Kind::savedDuressKept
                                                                 : PinStepResult::Kind::saveFailed;
    }
    co_return result;
}

ChangePinScreen::ChangePinScreen(QWidget *parent) : ChangePinScreen(ChangePinSteps::create(), parent) {}

ChangePinScreen::ChangePinScreen(std::shared_ptr<ChangePinSteps> steps, QWidget *parent)
    : PinStepsPage(steps, AppLocalizations::of(nullptr).changePinTitle(), appLogo(facetkit::st::lockScreen().logoSize),
                   QStringLiteral("[ChangePin]"), parent),
      m_steps(std::move(steps))
{
    setObjectName(QStringLiteral("changePinScreen"));
    panel()->setObjectName(QStringLiteral("changePinPad"));
    showStep();
    platform::spawn(loadLength(), QStringLiteral("[ChangePin] PIN length"));
}

platform::ui::Route *ChangePinScreen::route()
{
    return new platform::ui::Route(platform::ui::RouteKind::page, new ChangePinScreen);
}

QCoro::Task<void> ChangePinScreen::loadLength()
{
    QPointer<ChangePinScreen> self(this);
    const std::shared_ptr<ChangePinSteps> steps = m_steps;
    co_await steps->loadCurrentLength();
    if (self)
        showStep();
}

void ChangePinScreen::showStep()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    facetkit::PinPadPanel *pad = panel();
    switch (step()) {
    case PinStep::current:
        pad->setPrompt(l10n.pinCurrentPrompt());
        break;
    case PinStep::fresh:
        pad->setPrompt(l10n.pinNewPrompt());
        break;
    case PinStep::confirm:
        pad->setPrompt(l10n.pinRepeatNewPrompt());
        break;
    }
    if (step() == PinStep::fresh) {
        pad->setOnLengthChanged([this](int length) {
            m_steps->setNewLength(length);
            panel()->setLength(length);
        });
    } else {
        pad->setOnLengthChanged({});
    }
    pad->setLength(m_steps->slots());
}

QString ChangePinScreen::refusalText() const
{
    return AppLocalizations::of(this).pinSameAsDuress();
}

void ChangePinScreen::finish(const PinStepResult &result)
{
    if (result.kind == PinStepResult::Kind::savedDuressKept) {
        logFailure(QStringLiteral("duress clear"), result.error);
        platform::spawn(reportAndClose(result.error), QStringLiteral("[ChangePin] storage error sheet"));
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::of(this);
    facetkit::showAppToast(this, result.duressCleared ? l10n.pinChangedDuressDisabled() : l10n.pinChanged());
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->pop();
}

} // namespace corvane
