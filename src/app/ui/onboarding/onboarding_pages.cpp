/*
 * Registers the factories for two onboarding pages; each call builds a new widget without a
 * parent, so the caller takes ownership.
 */
#include "app/ui/onboarding/onboarding_pages.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/ui/onboarding/pin_setup_screen.h"
#include "app/ui/onboarding/welcome_screen.h"
#include "app/ui/shared/root_pages.h"

namespace corvane {

void installOnboardingPages()
{
    facetkit::setWelcomePageFactory([]() -> QWidget * { return new WelcomeScreen; });
    setPinSetupPageFactory([]() -> QWidget * { return new PinSetupScreen(false); });
}

} // namespace corvane
