/*
 * Decides what a key press, a back request and a covering sheet mean for the chat, without
 * changing the chat itself. The two decision functions are pure: they get the state as arguments
 * and return an action for the caller to carry out. The back guard joins one of them to a route,
 * reading the modes at each pop request and running the callback that ends the mode found.
 */
#include "app/ui/chat/conversation/chat_screen_keys.h"

#include "app/facetkit/sheets.h"
#include "platform/ui/route.h"

namespace corvane {

namespace {

// Comparing only these four ignores other flags Qt may set, such as the keypad one.
constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

ChatKeyAction chatKeyAction(const platform::ui::KeyEvent &event, const ChatKeyState &state)
{
    if (event.phase != platform::ui::KeyPhase::down || !state.mounted || !state.active || !state.onTop)
        return ChatKeyAction::none;
    if (event.key == Qt::Key_F) {
        if ((event.modifiers & kChordModifiers) != Qt::ControlModifier)
            return ChatKeyAction::none;
        return state.searching ? ChatKeyAction::selectSearchText : ChatKeyAction::openSearch;
    }
    if (event.key == Qt::Key_Escape) {
        // One press ends one thing: with a selection made inside a search, the first Escape ends
        // the selection and leaves the search open for the next.
        if (state.selecting)
            return ChatKeyAction::exitSelection;
        if (state.searching)
            return ChatKeyAction::closeSearch;
        // The composer, and so its toolbar, shows only in neither mode.
        if (state.spellToolbarAtCaret)
            return ChatKeyAction::dismissSpellToolbar;
        if (state.editing)
            return ChatKeyAction::cancelEdit;
    }
    return ChatKeyAction::none;
}

ChatBackAction chatBackAction(bool selecting, bool searching)
{
    if (selecting)
        return ChatBackAction::exitSelection;
    if (searching)
        return ChatBackAction::closeSearch;
    return ChatBackAction::pop;
}

bool chatIsOnTop(const QWidget *chat)
{
    if (!chat)
        return false;
    // A chat without a route counts as uncovered here, and the sheet check still follows.
    if (const platform::ui::Route *route = platform::ui::Route::of(chat); route && !route->isCurrent())
        return false;
    const facetkit::CenteredSheetHost *host = facetkit::CenteredSheetHost::of(chat);
    return !(host && host->sheetOpen());
}

void installChatBackGuard(platform::ui::Route *route, ChatBackGuard guard)
{
    if (!route)
        return;
    // Both mode callbacks run on every request, so neither may be empty: calling an empty
    // std::function throws.
    route->setWillPop([guard = std::move(guard)] {
        switch (chatBackAction(guard.selecting(), guard.searching())) {
        case ChatBackAction::exitSelection:
            guard.exitSelection();
            return false;
        case ChatBackAction::closeSearch:
            guard.closeSearch();
            return false;
        case ChatBackAction::pop:
            break;
        }
        return true;
    });
}

} // namespace corvane
