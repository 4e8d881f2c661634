#pragma once

// The rows of each settings section and the cards that follow them, built
// afresh from the section's state on every rebuild.

#include "app/facetkit/settings.h"
#include "app/facetkit/style_rows.h"

#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

class QScrollArea;
class QWidget;

namespace corvane {

class SettingsSectionScreen;
struct IpcClient;

// A settings row's object name for `key` ("settingsRow:changePin").
QString settingsRowName(const QString &key);

// A settings row named settingsRowName(key).
facetkit::SettingsListRow *settingsRow(const QString &key, facetkit::SettingsListRowOptions options,
                                       const facetkit::SettingsRowStyle &style = facetkit::st::settingsRow());
// A row with a leading icon, the title and, when not empty, a value.
facetkit::SettingsListRow *settingsValueRow(const QString &key, const QString &icon, const QString &title,
                                            const QString &value, std::function<void()> onTap,
                                            bool chevron = true);
// A row with a switch: a click on the switch gives its new value, a tap on
// the row the opposite of the shown one. With `followsStore` the switch
// does not move by itself: it shows the stored value once that is read back.
struct SwitchRowOptions {
    QString key;
    QString icon;
    QString title;
    QString subtitle;
    bool value = false;
    std::function<void(bool)> onChanged;
    bool followsStore = false;
    bool rowToggles = true; // false: only the switch acts
    bool enabled = true;    // false: shown greyed, neither row nor switch acts
};
facetkit::SettingsListRow *settingsSwitchRow(SwitchRowOptions options);
// A card of rows with the kit's dividers between them.
QWidget *settingsCard(const QList<QWidget *> &rows);
// The scroll area of a settings list: no frame, no horizontal bar, the
// kit's thin bar in the theme's colours, and no focus of its own (a click on
// a row must not leave the list framed as focused; the rows take the keys).
QScrollArea *settingsScrollArea(const QString &objectName = QString());
// Puts `content` into a list's scroll area in place of what it showed,
// keeping the scroll position; the old content goes later (a row's own tap
// may be what rebuilt the list).
void replaceScrollContent(QScrollArea *scroll, QWidget *content);

// Interface (with the navigation-tab card after it).
QList<QWidget *> interfaceItems(SettingsSectionScreen *screen);
QWidget *tabsConfigSection(SettingsSectionScreen *screen);

// Security.
QList<QWidget *> securityItems(SettingsSectionScreen *screen);

// The two settings whose change asks the owner when it weakens the
// protection.
enum class ProtectedSetting { pinWipeThreshold, relockSeconds };
// Stores `chosen` unless it equals `current`; a laxer value needs the
// owner's check first (a refused check stores nothing). A new threshold
// also forgets the wrong PINs counted so far. True when it stored.
QCoro::Task<bool> applyProtectedChoice(QWidget *context, ProtectedSetting setting, qint64 current, qint64 chosen);

// Spelling (with the user's dictionary after it) and Connected apps.
QList<QWidget *> spellingItems(SettingsSectionScreen *screen);
QWidget *spellingDictionarySection(SettingsSectionScreen *screen);
QList<QWidget *> linkedAppsItems(SettingsSectionScreen *screen);
// Forgets a paired application and tells its open connections.
QCoro::Task<void> revokeIpcClient(IpcClient client);

// The About section's link cards.
QList<QWidget *> aboutExtraSections(SettingsSectionScreen *screen);

} // namespace corvane
