#pragma once

namespace corvane {

// Gives the start-up gate and the kit the onboarding's pages: the welcome
// page (a new profile, and every restart of the authentication flow) and
// the PIN setup of a profile that has keys but no PIN. Called once at start.
void installOnboardingPages();

} // namespace corvane
