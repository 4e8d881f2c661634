#pragma once

namespace corvane {

// Gives the platform layer the names it uses on the program's behalf: the
// keychain's service, the private temporary folder and the widget properties
// of the text scale. Called once, before anything else runs.
void applyPlatformNames();

} // namespace corvane
