#pragma once

#include "platform/core/observable.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace corvane {

struct UpdateInfo;

// The main shell's tab ids. Help is a destination but never the selected tab.
namespace shell_tab {
inline constexpr int profile = 0;
inline constexpr int chats = 1;
inline constexpr int data = 2;
inline constexpr int settings = 3;
inline constexpr int help = 4;
} // namespace shell_tab

// The tab to open with: the stored one when it lies in 0..3, else chats;
// never the data tab while that tab is hidden.
int restoredTab(std::optional<qint64> stored, bool showDataTab);

// The tab ids with a destination, in order.
QList<int> visibleTabs(bool showDataTab, bool showHelpTab);

// The tab whose page is shown: in the two-pane layout the profile lives in a
// popup, so its tab shows the chats.
int shownTab(int tab, bool twoPane);

// The position of the shown tab among the visible ones; none when hidden.
std::optional<int> selectedDestination(const QList<int> &visible, int shown);

// What a tap on a destination does.
enum class TabSelection { select, showIntro, openProfilePopup };
TabSelection tabSelection(int tabId, bool twoPane);

// Whether the settings destination carries the update dot: an update whose
// build is above the dismissed one.
bool updateOffered(const std::optional<UpdateInfo> &available, qint64 dismissedBuild);

// What the badge of a destination shows.
struct DestinationBadge {
    int count = 0;
    bool danger = false; // the count in the destructive red
    bool dot = false;    // the update dot, drawn only without a count
    friend bool operator==(const DestinationBadge &, const DestinationBadge &) = default;
};

struct BadgeInputs {
    int totalUnread = 0;
    int backupBadge = 0;
    bool backupDanger = false;
    bool showDataTab = true;
    bool updateOffered = false;
};

DestinationBadge destinationBadge(int tabId, const BadgeInputs &inputs);

// Hands a page a new value: none first, so that a repeat of the same value
// still reaches every listener.
template <typename T>
void setPendingValue(platform::Observable<std::optional<T>> &pending, T value)
{
    pending.set(std::nullopt);
    pending.set(std::optional<T>(std::move(value)));
}

// Takes the waiting value and leaves none behind (what a receiving page does).
template <typename T>
std::optional<T> takePendingValue(platform::Observable<std::optional<T>> &pending)
{
    std::optional<T> value = pending.value();
    if (value)
        pending.set(std::nullopt);
    return value;
}

} // namespace corvane
