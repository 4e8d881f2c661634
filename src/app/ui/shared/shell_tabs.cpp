/*
 * Decides, without touching a widget, which tab opens, which destinations are listed and what a
 * tap or a badge means. The shell passes its present state in and acts on the answer, so the
 * functions keep no state and can be called in any order.
 */
#include "app/ui/shared/shell_tabs.h"

#include "app/services/update_check.h"

namespace corvane {

int restoredTab(std::optional<qint64> stored, bool showDataTab)
{
    // The range is tested on the 64-bit value before it is narrowed: a stored 4294967297 gives
    // chats instead of wrapping to 1 by way of int.
    int tab = shell_tab::chats;
    if (stored && *stored >= shell_tab::profile && *stored <= shell_tab::settings)
        tab = int(*stored);
    if (!showDataTab && tab == shell_tab::data)
        tab = shell_tab::chats;
    return tab;
}

QList<int> visibleTabs(bool showDataTab, bool showHelpTab)
{
    // Ids and positions differ once a tab is hidden: without the data tab the list is 0, 1, 3 and
    // settings, id 3, sits at position 2.
    QList<int> tabs{shell_tab::profile, shell_tab::chats};
    if (showDataTab)
        tabs.append(shell_tab::data);
    tabs.append(shell_tab::settings);
    if (showHelpTab)
        tabs.append(shell_tab::help);
    return tabs;
}

int shownTab(int tab, bool twoPane)
{
    return twoPane && tab == shell_tab::profile ? shell_tab::chats : tab;
}

std::optional<int> selectedDestination(const QList<int> &visible, int shown)
{
    const qsizetype at = visible.indexOf(shown);
    if (at < 0)
        return std::nullopt;
    return int(at);
}

TabSelection tabSelection(int tabId, bool twoPane)
{
    if (tabId == shell_tab::help)
        return TabSelection::showIntro;
    if (tabId == shell_tab::profile && twoPane)
        return TabSelection::openProfilePopup;
    return TabSelection::select;
}

bool updateOffered(const std::optional<UpdateInfo> &available, qint64 dismissedBuild)
{
    return available && available->build > dismissedBuild;
}

DestinationBadge destinationBadge(int tabId, const BadgeInputs &inputs)
{
    switch (tabId) {
    case shell_tab::chats:
        return {inputs.totalUnread, false, false};
    case shell_tab::data:
        return {inputs.backupBadge, inputs.backupDanger, false};
    case shell_tab::settings:
        // The backup count moves here while the data tab is hidden: a count of 2 shows as 2 then
        // and as 0 otherwise.
        return {inputs.showDataTab ? 0 : inputs.backupBadge, inputs.backupDanger, inputs.updateOffered};
    default:
        return {};
    }
}

} // namespace corvane
