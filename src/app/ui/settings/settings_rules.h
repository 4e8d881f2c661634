#pragma once

// The settings' rules that need no screen: the sections, the list width,
// which changes weaken the protection, the version taps, the Data badge and
// the names of the interface choices.

#include "app/ui/shared/settings_scope.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

class QWidget;

namespace corvane {

// In the order of the master list.
enum class SettingsSection { interface, security, data, spelling, linkedApps, about };
inline constexpr SettingsSection kSettingsSections[] = {
    SettingsSection::interface, SettingsSection::security,   SettingsSection::data,
    SettingsSection::spelling,  SettingsSection::linkedApps, SettingsSection::about,
};

QString settingsSectionTitle(const QWidget *context, SettingsSection section);
QString settingsSectionIcon(SettingsSection section);
// A stable name for object names and tests ("interface", "linkedApps").
QString settingsSectionKey(SettingsSection section);

// The list column of the two-pane layout: the stored width within 260 and
// what leaves the section 320 and the divider 7 (at most 500).
double settingsListWidth(double storedWidth, double availableWidth);

// How lax a value is; a change to a larger number weakens the protection.
// No wipe (0 or below) and never relocking (below 0) count as 2^30.
inline constexpr qint64 kNoLimitStrictness = qint64(1) << 30;
qint64 wipeThresholdLaxness(qint64 threshold);
qint64 relockLaxness(qint64 seconds);

// The choices offered, as the single-choice sheet takes them: the value as
// text and its label.
using SettingsChoice = std::pair<QString, QString>;
QList<SettingsChoice> pinWipeChoices(const QWidget *context);
QList<SettingsChoice> relockChoices(const QWidget *context);
QList<SettingsChoice> languageChoices(const QWidget *context);
QList<SettingsChoice> themeChoices(const QWidget *context);

// "System" for none and for a code outside the nine.
QString languageLabel(const QWidget *context, const std::optional<QString> &code);
QString themeModeLabel(const QWidget *context, ThemeMode mode);

// Five taps on the Version row, each at most 2 s after the one before,
// open the walkthrough; the count then starts again.
class VersionTapCounter {
public:
    static constexpr qint64 kMaxGapMs = 2000;
    // A tap at `nowMs`: true when it is the fifth of a quick series.
    bool tap(qint64 nowMs);
    int count() const { return m_count; }

private:
    int m_count = 0;
    qint64 m_lastMs = 0; // the epoch until the first tap
};

// The count the Data row shows: none while the Data tab is shown, else the
// backup badge's count when there is one.
int settingsDataBadgeCount(bool dataTabShown, int badgeCount);

} // namespace corvane
