#include "app/ui/settings/settings_section_items.h"

#include "app/facetkit/tiles.h"
#include "app/ui/settings/settings_section_screen.h"

#include <QPointer>

namespace corvane {

facetkit::SettingsListRow *settingsRow(const QString &key, facetkit::SettingsListRowOptions options,
                                       const facetkit::SettingsRowStyle &style)
{
    auto *row = new facetkit::SettingsListRow(std::move(options), style);
    row->setObjectName(settingsRowName(key));
    return row;
}

facetkit::SettingsListRow *settingsSwitchRow(SwitchRowOptions options)
{
    auto holder = std::make_shared<QPointer<facetkit::SettingsSwitch>>();
    const bool shown = options.value;
    const bool followsStore = options.followsStore;
    std::function<void(bool)> onChanged = options.onChanged;
    auto *toggle = new facetkit::SettingsSwitch(shown, [holder, onChanged, shown, followsStore](bool value) {
        if (followsStore && *holder)
            (*holder)->setValue(shown);
        onChanged(value);
    });
    toggle->setObjectName(QStringLiteral("settingsSwitch:") + options.key);
    *holder = toggle;
    facetkit::SettingsListRowOptions row;
    row.title = options.title;
    row.subtitle = options.subtitle;
    row.leadingIcon = options.icon;
    row.trailing = toggle;
    if (options.rowToggles)
        row.onTap = [onChanged, shown] { onChanged(!shown); };
    return settingsRow(options.key, std::move(row));
}

QWidget *settingsCard(const QList<QWidget *> &rows)
{
    auto *card = new facetkit::ListSection;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            card->addRow(facetkit::settingsSectionDivider(true));
        card->addRow(rows[i]);
    }
    return card;
}

} // namespace corvane
