#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace platform {
class Preferences;
}
namespace platform::ui {
class WindowControl;
}

namespace facetkit {

// The main window reopens where and as large as it was left. The bounds are
// kept as four integers: "corvane_window_x", "_y", "_width", "_height".
inline constexpr QSize kMinimumWindowSize{360, 560};
inline constexpr int kDefaultWindowWidth = 420;
inline constexpr int kDefaultWindowHeight = 780;

// The size of a first start: 420 by 780, the height limited to the primary
// display's visible height (its full height when no visible one is known).
// A display lower than 560 leaves 780 and logs why.
QSize defaultWindowSize(const QSize &visible, const QSize &full);

// The stored bounds, when all four keys are there and the size is at least
// 360 by 560.
std::optional<QRect> storedWindowBounds(const platform::Preferences &preferences);

// Whether a window at `frame` can be grabbed by its title bar: its top 32
// pixels lie inside one screen's available area over at least 64 pixels of
// width.
bool titleBarReachable(const QRect &frame, const QList<QRect> &availableScreens);

// Where stored bounds are applied: unchanged while the title bar is on a
// screen; otherwise the stored size, shrunk to the primary screen's
// available area (not below the minimum), centred on it.
QRect placeStoredBounds(const QRect &stored, const QList<QRect> &availableScreens, const QRect &primaryAvailable);

// Restores the stored bounds or picks the default size, sets the minimum
// size, shows and focuses the window, and from then on saves the bounds
// 500 ms after the last move or resize (through platform::Clock). Without a
// window it does nothing, and nothing is ever saved. Where no program may
// place its window (Wayland) only the size is restored and saved.
void initDesktopWindowState(platform::ui::WindowControl *control);

// Saves the current bounds now, instead of a pending save, when the saver is
// installed; else does nothing.
void flushDesktopWindowBounds();

// Removes the saver (tests; a closed window's saver goes with it).
void resetDesktopWindowState();

} // namespace facetkit
