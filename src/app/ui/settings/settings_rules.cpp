/*
 * Turns the settings' values into titles, icons, keys, choice lists and small decisions, without
 * keeping any screen. The label functions serve the choice lists, so a sheet's entry and its label
 * come from the same place. The laxness functions map a setting to a number whose growth means
 * less protection, which lets a caller compare an old and a new value. Only the tap counter has
 * state, and it gets the time from its caller.
 */
#include "app/ui/settings/settings_rules.h"

#include "app/facetkit/pane_width.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/security_labels.h"

namespace corvane {

QString settingsSectionTitle(const QWidget *context, SettingsSection section)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // The switch has no default, so a compiler that warns about unhandled enum values points out a
    // section added later. The empty string below is left for a value outside the enum.
    switch (section) {
    case SettingsSection::interface: return l10n.interfaceSection();
    case SettingsSection::security: return l10n.securitySection();
    case SettingsSection::data: return l10n.dataSection();
    case SettingsSection::spelling: return l10n.spellSettingsTitle();
    case SettingsSection::linkedApps: return l10n.linkedApps();
    case SettingsSection::about: return l10n.about();
    }
    return QString();
}

QString settingsSectionIcon(SettingsSection section)
{
    switch (section) {
    case SettingsSection::interface: return QStringLiteral("palette");
    case SettingsSection::security: return QStringLiteral("lock");
    case SettingsSection::data: return QStringLiteral("storage");
    case SettingsSection::spelling: return QStringLiteral("spellcheck");
    case SettingsSection::linkedApps: return QStringLiteral("link");
    case SettingsSection::about: return QStringLiteral("info");
    }
    return QString();
}

// Not translated, unlike the title: the settings screen builds row object names from it and
// compares it to tell whether the right pane already shows the section.
QString settingsSectionKey(SettingsSection section)
{
    switch (section) {
    case SettingsSection::interface: return QStringLiteral("interface");
    case SettingsSection::security: return QStringLiteral("security");
    case SettingsSection::data: return QStringLiteral("data");
    case SettingsSection::spelling: return QStringLiteral("spelling");
    case SettingsSection::linkedApps: return QStringLiteral("linkedApps");
    case SettingsSection::about: return QStringLiteral("about");
    }
    return QString();
}

double settingsListWidth(double storedWidth, double availableWidth)
{
    // qBound takes lower limit, value and upper limit, and expects the upper one not to lie below
    // kMin. With the limits given in the header, a stored 450 in 700 px becomes 700 - 320 - 7 =
    // 373.
    return qBound(facetkit::PaneListWidth::kMin, storedWidth, facetkit::PaneListWidth::maxFor(availableWidth));
}

qint64 wipeThresholdLaxness(qint64 threshold)
{
    // A threshold of 0 means no wipe and must rank as the laxest, not the smallest: 7 to 0 goes
    // from 7 to 2^30 and weakens, while 0 to 3 strengthens.
    return threshold <= 0 ? kNoLimitStrictness : threshold;
}

qint64 relockLaxness(qint64 seconds)
{
    // Here 0 is a real delay and the strictest one, so only negative values are lifted: 0 to 30
    // weakens, -1 to 600 strengthens.
    return seconds < 0 ? kNoLimitStrictness : seconds;
}

QList<SettingsChoice> pinWipeChoices(const QWidget *context)
{
    QList<SettingsChoice> out;
    for (const qint64 threshold : {0, 3, 5, 7})
        out.append({QString::number(threshold), pinWipeLabel(context, threshold)});
    return out;
}

QList<SettingsChoice> relockChoices(const QWidget *context)
{
    QList<SettingsChoice> out;
    for (const qint64 seconds : {0, 30, 60, 300, 600, -1})
        out.append({QString::number(seconds), relockLabel(context, seconds)});
    return out;
}

namespace {

// Each code needs its own branch in languageLabel; without one its entry would carry the System
// label.
const char *const kLanguageCodes[] = {"en", "ru", "tr", "es", "pt", "fr", "fa", "ar", "bn"};

} // namespace

QList<SettingsChoice> languageChoices(const QWidget *context)
{
    // The choice without a code comes first; std::nullopt gives it the System label.
    QList<SettingsChoice> out{{QString(), languageLabel(context, std::nullopt)}};
    for (const char *code : kLanguageCodes)
        out.append({QString::fromLatin1(code), languageLabel(context, QString::fromLatin1(code))});
    return out;
}

QList<SettingsChoice> themeChoices(const QWidget *context)
{
    QList<SettingsChoice> out;
    for (const ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
        out.append({themeModeKey(mode), themeModeLabel(context, mode)});
    return out;
}

QString languageLabel(const QWidget *context, const std::optional<QString> &code)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // No code and an empty code are treated alike: both miss every comparison and reach the System
    // label at the end.
    const QString c = code.value_or(QString());
    if (c == QLatin1String("en"))
        return l10n.languageEnglish();
    if (c == QLatin1String("ru"))
        return l10n.languageRussian();
    if (c == QLatin1String("tr"))
        return l10n.languageTurkish();
    if (c == QLatin1String("es"))
        return l10n.languageSpanish();
    if (c == QLatin1String("pt"))
        return l10n.languagePortuguese();
    if (c == QLatin1String("fr"))
        return l10n.languageFrench();
    if (c == QLatin1String("fa"))
        return l10n.languagePersian();
    if (c == QLatin1String("ar"))
        return l10n.languageArabic();
    if (c == QLatin1String("bn"))
        return l10n.languageBengali();
    return l10n.languageSystem();
}

QString themeModeLabel(const QWidget *context, ThemeMode mode)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    switch (mode) {
    case ThemeMode::light: return l10n.themeLight();
    case ThemeMode::dark: return l10n.themeDark();
    case ThemeMode::system: break;
    }
    return l10n.themeSystem();
}

bool VersionTapCounter::tap(qint64 nowMs)
{
    // A gap of exactly 2000 ms still counts: taps at 0, 1000 and 3000 ms after the first make 3,
    // and one at 5001 starts again at 1. The very first tap is measured from the epoch, so with
    // present-day clock times it also starts at 1.
    m_count = nowMs - m_lastMs <= kMaxGapMs ? m_count + 1 : 1;
    m_lastMs = nowMs;
    if (m_count < 5)
        return false;
    // Without this the sixth quick tap would report again; now another five are needed.
    m_count = 0;
    return true;
}

int settingsDataBadgeCount(bool dataTabShown, int badgeCount)
{
    // The condition covers both tests: (false, 3) gives 3, while (true, 3) and (false, -1) give 0.
    return dataTabShown || badgeCount < 1 ? 0 : badgeCount;
}

} // namespace corvane
