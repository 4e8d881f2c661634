#pragma once

#include "app/models/ipc_client.h"
#include "app/ui/settings/about_rows.h"
#include "app/ui/settings/settings_rules.h"
#include "app/ui/settings/settings_section_items.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace platform::ui {
class Route;
}

namespace corvane {

// What a section page shows until the stored values have loaded.
struct SettingsSectionState {
    qint64 pinWipeThreshold = 5;
    qint64 relockSeconds = 0;
    bool biometricsEnabled = false;
    bool clipboardAutoDecrypt = false;
    bool contactsOnlyIntake = false;
    bool duressPinSet = false;
    bool allowScreenshots = false;
    bool spellAutocorrect = true;
    QStringList spellCustomWords;
    bool showDataTab = true;
    bool showHelpTab = true;
    std::optional<QList<IpcClient>> ipcClients; // Connected apps only; none until loaded
};

// One settings section: a page of its own (with a back button) or the right
// pane of the settings (`embedded`, without one). Its values are a snapshot
// of the stored settings, read again on every change of the flags revision
// (and, for Connected apps, of the paired applications), so a value changed
// anywhere shows at once.
class SettingsSectionScreen : public QWidget {
    Q_OBJECT
public:
    SettingsSectionScreen(SettingsSection section, bool embedded, QWidget *parent = nullptr);
    ~SettingsSectionScreen() override;

    // A page route holding a new section page.
    static platform::ui::Route *route(SettingsSection section);

    SettingsSection section() const { return m_section; }
    bool embedded() const { return m_embedded; }
    const SettingsSectionState &state() const { return m_state; }
    // Whether the stored values have been read at least once.
    bool loaded() const { return m_loaded; }

    // Changes the shown values at once (a switch that takes its new value
    // before the store has it) and rebuilds.
    void updateState(const std::function<void(SettingsSectionState &)> &change);
    // Reads the stored values again and rebuilds, when still open.
    QCoro::Task<void> loadFlags();
    QCoro::Task<void> loadIpcClients();
    // Starts loadFlags without waiting (after a page this one opened closes).
    void reload();

    // The row built for `key` (its object name without the "settingsRow:"
    // prefix), or null.
    QWidget *row(const QString &key) const;
    // The About rows, in the About section.
    AboutRows *aboutRows() const { return m_aboutRows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void watchScope();
    void rebuildBar();
    void rebuild();
    QWidget *buildBody();

    SettingsSection m_section;
    bool m_embedded;
    SettingsSectionState m_state;
    bool m_loaded = false;
    quint64 m_flagsLoad = 0;
    quint64 m_appsLoad = 0;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<AboutRows> m_aboutRows;
    // The window's interface settings, which the Interface rows show.
    QPointer<QObject> m_scope;
    QMetaObject::Connection m_scopeChanged;
};

// The single-choice sheet of the settings: one entry per (value, label)
// pair, the one whose value is `selected` marked. The chosen value, or
// nothing when the sheet was dismissed.
QCoro::Task<std::optional<QString>> showChoiceDialog(QWidget *context, QString selected,
                                                     QList<SettingsChoice> options, QString title);

} // namespace corvane
