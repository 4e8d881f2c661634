#pragma once

// The maker's web pages the program links to, fixed when it is built.

#include <QString>

namespace corvane {

// The integrations page (https): how companion messengers and the wallet
// extension work with the program.
QString integrationsPage();
// The keyboard-layout fixer's site (https).
QString retyvoSite();

} // namespace corvane
