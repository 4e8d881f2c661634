/*
 * Collects the same PIN twice on one pad and then stores it. Whether m_first holds a value is the
 * only record of the step: empty means the next full entry is the first, filled means it is
 * compared as the repetition. A match goes on to finish(), which saves the PIN, asks about
 * biometrics and opens the next page, while a mismatch or a failed save empties m_first and starts
 * over. The coroutines can outlive the widget, so they check a QPointer after waiting.
 */
#include "app/ui/onboarding/pin_setup_screen.h"

#include "app/facetkit/pin_pad.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/shared/storage_error_sheet.h"
#include "app/ui/onboarding/security_setup_screen.h"
#include "app/ui/shared/root_pages.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/biometric_auth.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"

#include <QVBoxLayout>

namespace corvane {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

namespace {

// Overwrites the characters of a PIN that is no longer needed.
void wipe(std::optional<QString> &pin)
{
    // The fill has to come before reset(), which by itself would release the string with its
    // digits unchanged.
    if (pin)
        pin->fill(QLatin1Char('0'));
    pin.reset();
}

} // namespace

PinSetupScreen::PinSetupScreen(bool restored, QWidget *parent) : QWidget(parent), m_restored(restored)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    facetkit::PinPadOptions options;
    options.prompt = l10n.pinCreatePrompt();
    options.length = m_length;
    options.showClearKey = true;
    options.onCompleted = [this](QString pin) { return onPinCompleted(std::move(pin)); };
    m_scaffold = new facetkit::PinPadScaffold({productName(), appLogo(), nullptr}, std::move(options));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    setObjectName(QStringLiteral("pinSetupScreen"));
    panel()->setObjectName(QStringLiteral("pinSetupPad"));
    // Also installs the length callback, which the options above leave out.
    showStep();
    // Runs beside the page. Until it ends m_biometricsAvailable is false, so a PIN completed
    // before that is saved without the biometrics question.
    platform::spawn(checkBiometrics(), QStringLiteral("[PinSetup] biometrics check"));
}

PinSetupScreen::~PinSetupScreen()
{
    wipe(m_first);
}

facetkit::PinPadPanel *PinSetupScreen::panel() const
{
    return m_scaffold->panel();
}

// Sets the pad up from m_first, so call it after each change of m_first. The length can be changed
// only during the first entry, because a repetition of another length could never match. If the
// user picks 6 instead of the initial 4, the repetition and any later restart use 6 as well.
void PinSetupScreen::showStep()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    facetkit::PinPadPanel *pad = panel();
    if (m_first) {
        pad->setPrompt(l10n.pinRepeatPrompt());
        pad->setOnLengthChanged({});
    } else {
        pad->setPrompt(l10n.pinCreatePrompt());
        pad->setOnLengthChanged([this](int length) {
            m_length = length;
            panel()->setLength(length);
        });
    }
    if (pad->length() != m_length)
        pad->setLength(m_length);
}

void PinSetupScreen::forgetFirstEntry()
{
    wipe(m_first);
    showStep();
}

QCoro::Task<void> PinSetupScreen::checkBiometrics()
{
    QPointer<PinSetupScreen> self(this);
    bool available = false;
    try {
        platform::ui::BiometricAuth &auth = platform::ui::biometricAuth();
        const bool supported = co_await auth.isDeviceSupported();
        const bool canCheck = co_await auth.canCheckBiometrics();
        // Both answers must be yes; an exception in either call leaves this false, so the question
        // is just not asked.
        available = supported && canCheck;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::log(QStringLiteral("PinSetup"), QStringLiteral("biometrics check failed: ") + platform::describe(error)
                                                      + QLatin1Char('\n') + platform::traceOf(error));
    }
    if (self)
        self->m_biometricsAvailable = available;
}

// Called for each full entry. With 1234 and then 1243 the second call returns false and empties
// m_first, so the entry after that counts as a new first one.
QCoro::Task<bool> PinSetupScreen::onPinCompleted(QString pin)
{
    if (!m_first) {
        m_first = pin;
        showStep();
        co_return true;
    }
    if (pin != *m_first) {
        // Starts over from the create step; the chosen length stays.
        forgetFirstEntry();
        co_return false;
    }
    co_return co_await finish(std::move(pin));
}

QCoro::Task<bool> PinSetupScreen::finish(QString pin)
{
    QPointer<PinSetupScreen> self(this);
    // Copied before the first wait, since the members are gone if the page is destroyed meanwhile.
    const bool restored = m_restored;
    const bool biometricsAvailable = m_biometricsAvailable;
    std::exception_ptr failure;
    try {
        co_await SecureStore::instance().savePin(pin);
        bool biometrics = false;
        if (biometricsAvailable && self) {
            const AppLocalizations &l10n = AppLocalizations::of(self);
            facetkit::ConfirmSheetOptions question;
            question.title = l10n.biometricsTitle();
            question.message = l10n.biometricsQuestion();
            const std::optional<bool> answer =
                co_await facetkit::showAppConfirmBottomSheet(self, l10n.notNow(), l10n.enable(), question);
            // A sheet closed without an answer counts as no, and so does a page that vanished
            // while it was open.
            biometrics = answer.value_or(false) && self;
        }
        // Written for a no as well, so the store holds an explicit choice.
        co_await SecureStore::instance().setBiometricsEnabled(biometrics);
        if (restored && self)
            AppFlags::setIntroPending(true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Placed after the catch so that it runs whether saving worked or threw.
    pin.fill(QLatin1Char('0'));
    if (failure) {
        // The error's text only; the PIN is never part of it.
        platform::logFailure(QStringLiteral("[PinSetup] save"), failure);
        if (!self)
            co_return false;
        forgetFirstEntry();
        platform::spawn(showStorageAccessError(self, failure), QStringLiteral("[PinSetup] storage error sheet"));
        co_return false;
    }
    if (!self)
        co_return true;
    wipe(m_first);
    if (restored) {
        showMainShell(this);
    } else if (Navigator *navigator = Navigator::maybeOf(this)) {
        // The predicate accepts no earlier route, so none of the onboarding pages stays
        // underneath.
        navigator->pushRoute(new Route(RouteKind::page, new SecuritySetupScreen), [](Route *) { return false; });
    }
    co_return true;
}

} // namespace corvane
