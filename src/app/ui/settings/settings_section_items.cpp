/*
 * Builds the rows, cards and scroll areas that the settings pages are made of. Rows are described
 * by options, named after their key so they can be found, and joined into a card with dividers.
 * They show the values they were built with; to show new ones a page builds its content again and
 * swaps it in with replaceScrollContent, which keeps the scroll position.
 */
#include "app/ui/settings/settings_section_items.h"

#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/tiles.h"
#include "app/ui/settings/settings_style.h"
#include "platform/ui/fill_background.h"
#include "platform/ui/theme.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace corvane {

QString settingsRowName(const QString &key)
{
    return QStringLiteral("settingsRow:") + key;
}

facetkit::SettingsListRow *settingsRow(const QString &key, facetkit::SettingsListRowOptions options,
                                       const facetkit::SettingsRowStyle &style)
{
    auto *row = new facetkit::SettingsListRow(std::move(options), style);
    row->setObjectName(settingsRowName(key));
    return row;
}

facetkit::SettingsListRow *settingsValueRow(const QString &key, const QString &icon, const QString &title,
                                            const QString &value, std::function<void()> onTap, bool chevron)
{
    facetkit::SettingsListRowOptions options;
    options.title = title;
    options.value = value;
    options.leadingIcon = icon;
    options.showChevron = chevron;
    options.onTap = std::move(onTap);
    return settingsRow(key, std::move(options));
}

facetkit::SettingsListRow *settingsSwitchRow(SwitchRowOptions options)
{
    // The switch's callback needs the switch itself, which does not exist yet when the callback is
    // made; the holder is filled once it does.
    auto holder = std::make_shared<QPointer<facetkit::SettingsSwitch>>();
    const bool shown = options.value;
    const bool followsStore = options.followsStore;
    std::function<void(bool)> onChanged = options.onChanged;
    auto *toggle = new facetkit::SettingsSwitch(shown, [holder, onChanged, shown, followsStore](bool value) {
        // A switch that follows the store goes back to the value it was built with before the
        // change is reported. Tapped from off to on, it shows off while onChanged gets true, so a
        // refused change leaves nothing to undo.
        if (followsStore && *holder)
            (*holder)->setValue(shown);
        onChanged(value);
    });
    toggle->setObjectName(QStringLiteral("settingsSwitch:") + options.key);
    toggle->setEnabled(options.enabled);
    *holder = toggle;
    facetkit::SettingsListRowOptions row;
    row.title = options.title;
    row.subtitle = options.subtitle;
    row.leadingIcon = options.icon;
    row.trailing = toggle;
    // The row's tap sends the opposite of the value at building time, so the row has to be built
    // anew after a change. A disabled switch leaves the row without a tap.
    if (options.rowToggles && options.enabled)
        row.onTap = [onChanged, shown] { onChanged(!shown); };
    return settingsRow(options.key, std::move(row));
}

QWidget *settingsCard(const QList<QWidget *> &rows)
{
    auto *card = new facetkit::ListSection;
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers go only between rows: three rows get two, and an empty list gives an empty
        // card.
        if (i > 0)
            card->addRow(facetkit::settingsSectionDivider(true));
        card->addRow(rows[i]);
    }
    return card;
}

QScrollArea *settingsScrollArea(const QString &objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport's width. With the horizontal bar switched off,
    // anything wider could not be reached by a bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The platform's bar is drawn in its own light colours, also in the
    // dark theme.
    const auto styleBar = [scroll] {
        facetkit::styleThinScrollBar(scroll->verticalScrollBar(), facetkit::st::edgeFadedScroll());
    };
    styleBar();
    // The scroll area is the connection's context, so the restyling ends when it is destroyed.
    QObject::connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, scroll, styleBar);
    return scroll;
}

void replaceScrollContent(QScrollArea *scroll, QWidget *content)
{
    // Read before the old content is taken out, since without content the bar's range and value
    // would be reset.
    const int scrolled = scroll->verticalScrollBar()->value();
    // takeWidget hands the ownership to this function. The deletion is deferred because a tap on a
    // row of the old content can be what led here, as when a section is chosen in the list.
    if (QWidget *old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(content);
    platform::ui::fillBackground(scroll->viewport(), facetkit::st::settingsScreen().background.color());
    // The bar's range fits the new content only after it is laid out, so the position is set on a
    // later turn of the event loop. If the new content is shorter, the bar limits the value: 300
    // with a maximum of 120 ends at 120.
    QTimer::singleShot(0, scroll, [alive = QPointer<QScrollArea>(scroll), scrolled] {
        if (alive)
            alive->verticalScrollBar()->setValue(scrolled);
    });
}

} // namespace corvane
