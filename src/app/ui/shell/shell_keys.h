#pragma once

#include "app/ui/data/data_screen_hooks.h"
#include "platform/ui/key_dispatcher.h"

#include <functional>

namespace corvane {

// What the shell's key handler looks at besides the event.
struct ShellKeyState {
    bool keysLoaded = false;
    bool mounted = false;
    bool locked = false;       // a lock screen is visible
    int selectedTab = 0;       // the selected tab id, not the page shown
    bool focusInText = false;  // the focus is in an editable text
};

enum class ShellKeyAction { none, intro, settings, paste, backupSave, backupImport };

// The shell's global shortcuts: F1 and Ctrl+Shift+I show the introduction,
// Ctrl+S and Ctrl+O (nothing else held) save or import a backup, Ctrl+,
// opens the settings whatever else is held, and Ctrl+V on the chats tab
// pastes unless a text field has the focus. Ctrl is the command key here.
// Letters count by their position on the keyboard (where the platform tells
// it) or by what they type, so the chords work on every layout.
ShellKeyAction shellKeyAction(const platform::ui::KeyEvent &event, const ShellKeyState &state);

// The shell's handler on the hardware keyboard while it lives: each
// recognised shortcut runs its action and is consumed; the chord is
// consumed even while the data screen has set no hook.
class ShellKeys {
public:
    struct Actions {
        std::function<ShellKeyState()> state;
        std::function<void()> showIntro;
        std::function<void()> openSettings;
        std::function<void()> paste;
    };

    explicit ShellKeys(Actions actions);

    bool onHardwareKey(const platform::ui::KeyEvent &event);

private:
    Actions m_actions;
    platform::ui::KeyHandlerRegistration m_registration;
};

} // namespace corvane
