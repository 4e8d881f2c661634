#pragma once

// The chat screen's screen-wide keys and its back guard, as decisions over
// the screen's state, so the order can be read and tested in one place.
//
// How Escape is shared with the application root. The key dispatcher shows
// every key to the chat's handler before any widget sees it; a key the
// handler takes is swallowed there, so neither the page's route nor the
// root's Escape chain (sheet, list selection, text selection, pop) runs for
// it. The chat therefore takes Escape only where it has something of its own
// to end, in this order:
//   1. a message selection ends;
//   2. the in-chat search closes;
//   3. the spelling toolbar of the word under the caret is dismissed (it
//      shows only with the composer, which neither mode shows);
//   4. an edit is cancelled (the page stays).
// Anything else is left to the root: a sheet or another route covering the
// chat makes the chat answer nothing, so the root closes that first; with
// nothing of the chat's own left, the root ends a bubble text selection or
// pops the page, which the back guard allows because neither selecting nor
// searching holds it.

#include "platform/ui/key_dispatcher.h"

#include <functional>

class QWidget;

namespace platform::ui {
class Route;
}

namespace corvane {

struct ChatKeyState {
    bool mounted = true;
    bool active = true;
    // The chat's route (the page, or the page that holds the pane) is the
    // top-most one and no sheet of a card host lies over the chat.
    bool onTop = true;
    bool searching = false;
    bool selecting = false;
    bool editing = false;
    // The spelling engine shows suggestions for the word under a collapsed
    // caret, and the composer or the suggestions hold the focus (else no
    // toolbar is shown).
    bool spellToolbarAtCaret = false;
};

enum class ChatKeyAction {
    none,               // not handled
    openSearch,
    selectSearchText,   // select the whole query and focus the search field
    dismissSpellToolbar,
    exitSelection,
    closeSearch,
    cancelEdit,
};

// What a hardware key does to the chat. Ctrl takes the part of Command:
// Ctrl+F with neither Shift, Alt nor Meta, on key-down only.
ChatKeyAction chatKeyAction(const platform::ui::KeyEvent &event, const ChatKeyState &state);

// What a back request (Escape on the page, the back button) does to a
// pushed chat: pop it, or refuse and end the mode that holds it.
enum class ChatBackAction { pop, exitSelection, closeSearch };
ChatBackAction chatBackAction(bool selecting, bool searching);

// Whether `chat` is on top: its route (when it has one) is current and no
// card host above it holds a sheet.
bool chatIsOnTop(const QWidget *chat);

struct ChatBackGuard {
    std::function<bool()> selecting;
    std::function<bool()> searching;
    std::function<void()> exitSelection;
    std::function<void()> closeSearch;
};
// Lets `route` pop only when neither selecting nor searching; a refused pop
// ends the selection, else closes the search.
void installChatBackGuard(platform::ui::Route *route, ChatBackGuard guard);

} // namespace corvane
