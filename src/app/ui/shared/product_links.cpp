/*
 * Returns two web addresses as strings, each taken from a macro that the build may define, else
 * from the default here.
 */
#include "app/ui/shared/product_links.h"

#ifndef CORVANE_INTEGRATIONS_PAGE
#define CORVANE_INTEGRATIONS_PAGE "https://corvane.app/integrations"
#endif
#ifndef CORVANE_RETYVO_SITE
#define CORVANE_RETYVO_SITE "https://retyvo.app"
#endif

namespace corvane {

QString integrationsPage()
{
    return QStringLiteral(CORVANE_INTEGRATIONS_PAGE);
}

QString retyvoSite()
{
    return QStringLiteral(CORVANE_RETYVO_SITE);
}

} // namespace corvane
