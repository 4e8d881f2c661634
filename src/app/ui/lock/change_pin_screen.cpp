/*
 * Changes the main PIN in two parts: a steps object that talks to the secure store and a page that
 * shows the steps and their outcome. The base class and the page hold the same steps object. The
 * pad's length callback writes the picked length into it, slots() reads it back, and save()
 * reports through a PinStepResult that finish() turns into a toast or an error sheet.
 */
#include "app/ui/lock/change_pin_screen.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/style.h"
#include "app/facetkit/toast.h"
#include "app/l10n/locale_scope.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/app_logo.h"
#include "platform/core/spawn.h"
#include "platform/ui/route.h"

namespace corvane {

std::shared_ptr<ChangePinSteps> ChangePinSteps::create()
{
    // The constructor is private, so std::make_shared could not call it. The object has to live in
    // a shared_ptr because load() uses shared_from_this().
    return std::shared_ptr<ChangePinSteps>(new ChangePinSteps);
}

QCoro::Task<void> ChangePinSteps::load()
{
    // The coroutine frame itself holds only a raw this; this copy keeps the object alive until the
    // length has been written after the wait.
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
        // Asked before anything is written, so a failure here still counts as saveFailed with the
        // old PIN in place. With a stored length of 4, a six-digit PIN asks and another four-digit
        // one does not.
        if (pin.size() != m_currentLength)
            dropDuress = co_await store.hasDuressPin();
        co_await store.savePin(pin);
        // Set between the two writes because the catch block reads it to tell which of them
        // failed.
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

// The base is initialised first and receives a copy of steps, so moving the pointer into m_steps
// afterwards is harmless.
ChangePinScreen::ChangePinScreen(std::shared_ptr<ChangePinSteps> steps, QWidget *parent)
    : PinStepsPage(steps,
                   {.title = AppLocalizations::of(nullptr).changePinTitle(),
                    .currentPrompt = AppLocalizations::of(nullptr).pinCurrentPrompt(),
                    .freshPrompt = AppLocalizations::of(nullptr).pinNewPrompt(),
                    .confirmPrompt = AppLocalizations::of(nullptr).pinRepeatNewPrompt(),
                    .refusal = AppLocalizations::of(nullptr).pinSameAsDuress()},
                   appLogo(), QStringLiteral("[ChangePin]"), parent),
      m_steps(std::move(steps))
{
    setObjectName(QStringLiteral("changePinScreen"));
    panel()->setObjectName(QStringLiteral("changePinPad"));
    // Called from this body because m_steps is set by now and virtual calls reach this class's
    // overrides, which they would not do from the base constructor.
    start();
}

platform::ui::Route *ChangePinScreen::route()
{
    return new platform::ui::Route(platform::ui::RouteKind::page, new ChangePinScreen);
}

void ChangePinScreen::showStepParts()
{
    // The length is picked only for the new code; a mismatch keeps it.
    if (step() == PinStep::fresh) {
        panel()->setOnLengthChanged([this](int length) {
            // Steps object and pad must agree on the length, so both are told of each pick.
            m_steps->setNewLength(length);
            panel()->setLength(length);
        });
    } else {
        panel()->setOnLengthChanged({});
    }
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
