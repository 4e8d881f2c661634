/*
 * Turns three build-time macros into strings. Each has a default here that a definition from the
 * build replaces, and each must be a string literal, as QStringLiteral requires one.
 */
#include "app/ui/settings/settings_build_info.h"

#ifndef CORVANE_BUILD_NUMBER
#define CORVANE_BUILD_NUMBER "53"
#endif
#ifndef CORVANE_BUILD_DATE
#define CORVANE_BUILD_DATE "2026-09-09 08:32 UTC"
#endif
#ifndef CORVANE_WEB_SITE
#define CORVANE_WEB_SITE "https://corvane.app"
#endif

namespace corvane {

QString SettingsBuildInfo::buildNumber()
{
    return QStringLiteral(CORVANE_BUILD_NUMBER);
}

QString SettingsBuildInfo::buildDate()
{
    return QStringLiteral(CORVANE_BUILD_DATE);
}

QString SettingsBuildInfo::webPage(const QString &path)
{
    return QStringLiteral(CORVANE_WEB_SITE) + path;
}

} // namespace corvane
