/*
 * Sets the duress PIN through the same kind of step page as the main PIN's change, but with a
 * fixed length and a header that changes with the step. The public constructor builds that header
 * and hands it to the private one, which passes it to the base and then finds the logo and the
 * card inside it again. The steps object does the store's work, showStepParts() swaps the header's
 * parts, and finish() closes the route with a value.
 */
#include "app/ui/lock/duress_pin_screen.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/style_pin.h"
#include "app/facetkit/toast.h"
#include "app/l10n/locale_scope.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/lock/pin_page_parts.h"
#include "app/ui/shared/warning_hint_card.h"
#include "platform/core/spawn.h"
#include "platform/ui/route.h"

#include <QVBoxLayout>

namespace corvane {

namespace {

// The header of the duress page. The pad's page centres its header at the
// header's preferred width; this one prefers the whole column, so the card
// spans it (less its inset) and its text wraps there.
class DuressHeader final : public QWidget {
public:
    DuressHeader(QLabel *logo, WarningHintCard *card)
    {
        const int inset = st::pinPages().hintCardInset;
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(logo, 0, Qt::AlignHCenter);
        auto *cardRow = new QVBoxLayout;
        cardRow->setContentsMargins(inset, 0, inset, 0);
        cardRow->addWidget(card);
        // The card gets this widget as its parent here, because a layout cannot own widgets. Logo
        // and card are thus both direct children, which the screen's lookup relies on.
        layout->addLayout(cardRow);
    }
    QSize sizeHint() const override
    {
        // Only the width is overridden; the height still comes from the layout.
        return {facetkit::st::pinPadScaffold().maxWidth, QWidget::sizeHint().height()};
    }
};

} // namespace

std::shared_ptr<DuressPinSteps> DuressPinSteps::create()
{
    return std::shared_ptr<DuressPinSteps>(new DuressPinSteps);
}

QCoro::Task<void> DuressPinSteps::load()
{
    // Keeps the object alive across the wait, since m_length is written after it.
    const std::shared_ptr<PinSteps> keep = shared_from_this();
    m_length = co_await SecureStore::instance().pinLength();
}

QCoro::Task<bool> DuressPinSteps::clashes(QString pin)
{
    // The store checks the candidate as if it were the main PIN, so a successful verification is
    // the clash.
    co_return co_await SecureStore::instance().verifyPin(std::move(pin));
}

QCoro::Task<PinStepResult> DuressPinSteps::save(QString pin)
{
    PinStepResult result;
    try {
        // There is a single write, so the outcome is either saved or saveFailed; no half-done
        // state has to be told apart as in the main PIN's change.
        co_await SecureStore::instance().saveDuressPin(std::move(pin));
        result.kind = PinStepResult::Kind::saved;
    } catch (...) {
        result.kind = PinStepResult::Kind::saveFailed;
        result.error = std::current_exception();
    }
    co_return result;
}

DuressPinScreen::DuressPinScreen(QWidget *parent)
    : DuressPinScreen(DuressPinSteps::create(),
                      new DuressHeader(appLogo(),
                                       new WarningHintCard(AppLocalizations::of(nullptr).duressPinTitle(),
                                                           AppLocalizations::of(nullptr).duressPinExplanation())),
                      parent)
{
}

// The lookup is limited to direct children so that a label nested inside the card can never be
// taken for the logo. Both pointers are set before start() runs, because showStepParts()
// dereferences them without a check.
DuressPinScreen::DuressPinScreen(std::shared_ptr<DuressPinSteps> steps, QWidget *header, QWidget *parent)
    : PinStepsPage(steps,
                   {.title = AppLocalizations::of(nullptr).duressPinTitle(),
                    .currentPrompt = AppLocalizations::of(nullptr).pinCurrentPrompt(),
                    .freshPrompt = AppLocalizations::of(nullptr).duressPinNewPrompt(),
                    .confirmPrompt = AppLocalizations::of(nullptr).duressPinRepeatPrompt(),
                    .refusal = AppLocalizations::of(nullptr).duressPinSameAsMain()},
                   header, QStringLiteral("[DuressPin]"), parent),
      m_steps(std::move(steps)), m_logo(header->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)),
      m_card(header->findChild<WarningHintCard *>(QString(), Qt::FindDirectChildrenOnly))
{
    setObjectName(QStringLiteral("duressPinScreen"));
    panel()->setObjectName(QStringLiteral("duressPinPad"));
    start();
}

platform::ui::Route *DuressPinScreen::route()
{
    return new platform::ui::Route(platform::ui::RouteKind::page, new DuressPinScreen);
}

void DuressPinScreen::showStepParts()
{
    // The logo while the main PIN is proven; then what the new code does.
    const bool proving = step() == PinStep::current;
    // Exactly one of the two is shown: the logo in step current, the card in every other step,
    // including the repetition.
    m_logo->setVisible(proving);
    m_card->setVisible(!proving);
}

void DuressPinScreen::finish(const PinStepResult &)
{
    // The toast comes before the pop, while this page is still in place to serve as its context.
    facetkit::showAppToast(this, AppLocalizations::of(this).duressPinEnabledToast());
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->pop(true);
}

} // namespace corvane
