/*
 * Builds two titled sections of link rows, one for the legal texts and one for the site and
 * support. One local factory makes the four rows, so they differ only in key, icon, title and
 * path, and a tap turns the path into a full address just before opening it.
 */
#include "app/ui/settings/settings_section_items.h"

#include "app/facetkit/settings.h"
#include "app/generated/app_localizations.h"
#include "app/ui/settings/settings_build_info.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_screen.h"

#include <QPointer>

namespace corvane {

QList<QWidget *> aboutExtraSections(SettingsSectionScreen *screen)
{
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    // The rows' tap handlers hold this guarded pointer, not the raw one, so a tap that arrives
    // after the page is gone does nothing.
    QPointer<SettingsSectionScreen> self(screen);
    const auto linkRow = [self](const QString &key, const QString &icon, const QString &title, const QString &path) {
        facetkit::SettingsListRowOptions options;
        options.title = title;
        options.leadingIcon = icon;
        options.showChevron = true;
        // The path is captured by value, since the string passed in is gone by the time of a tap.
        options.onTap = [self, path] {
            if (self)
                settingsCalls().openLink(self, SettingsBuildInfo::webPage(path), true);
        };
        return static_cast<QWidget *>(settingsRow(key, std::move(options)));
    };
    return {
        facetkit::settingsListSection(
            l10n.agreementsSection(),
            {linkRow(QStringLiteral("privacy"), QStringLiteral("privacy_tip"), l10n.privacyPolicyLabel(),
                     QStringLiteral("/privacy")),
             linkRow(QStringLiteral("terms"), QStringLiteral("gavel"), l10n.termsOfUseLabel(), QStringLiteral("/terms"))}),
        facetkit::settingsListSection(
            l10n.infoSection(),
            {linkRow(QStringLiteral("aboutSite"), QStringLiteral("info"), l10n.aboutSiteLabel(), QStringLiteral("/")),
             linkRow(QStringLiteral("support"), QStringLiteral("help_outline"), l10n.supportLabel(),
                     QStringLiteral("/support"))}),
    };
}

} // namespace corvane
