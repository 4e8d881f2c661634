/*
 * Connects the controls of the chat header to the profile and contact sheets and to the shared
 * chat menu. The screen travels as a guarded pointer and is tested again after a wait or inside a
 * late callback, because it can close while a sheet is open. closeGoneChat produces the callback
 * that the menu passes on to its block and delete actions.
 */
#include "app/ui/chat/conversation/chat_actions_header.h"

#include "app/crypto/address_text.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/ui/chat/conversation/chat_actions.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/profile/profile_screen.h"
#include "app/ui/contacts/contact_card_sheet.h"
#include "app/ui/contacts/contact_preview_sheet.h"
#include "app/ui/shared/text_scale_sheet.h"
#include "platform/ui/route.h"

#include <memory>

namespace corvane {

namespace {

// Reads the screen without a check, so the caller must have made one, as previewPeer does. The
// keys are copied, which leaves the builder independent of the screen's lifetime.
QCoro::Task<void> previewOwnCard(QPointer<ChatScreen> screen, std::function<void()> focusComposer)
{
    const IdentityKeys keys = screen->keys();
    // The send action closes the sheet it sits in, found once it is built.
    auto card = std::make_shared<QPointer<QWidget>>();
    auto builder = [keys, card, focusComposer](QWidget *) -> QWidget * {
        auto *profile = new ProfileScreen(keys, false, true, [card, focusComposer] {
            if (*card)
                facetkit::closeSheet(*card);
            if (focusComposer)
                focusComposer();
        });
        *card = profile;
        return new facetkit::AppBottomSheetBody(profile);
    };
    auto showing = facetkit::showAppBottomSheet<bool>(screen, builder);
    co_await std::move(showing);
}

} // namespace

QCoro::Task<void> previewPeer(QPointer<ChatScreen> screen, std::function<void()> focusComposer)
{
    if (!screen)
        co_return;
    if (screen->isNotes()) {
        auto showing = previewOwnCard(screen, std::move(focusComposer));
        co_await std::move(showing);
        co_return;
    }
    const QString peer = screen->peer();
    for (const Contact &contact : screen->contacts()) {
        if (contact.address != peer)
            continue;
        auto showing = showContactCardSheet(screen, contact);
        const std::optional<Contact> chosen = co_await std::move(showing);
        // The composer takes the focus only if the card returned a contact and the screen outlived
        // the card.
        if (chosen && screen && focusComposer)
            focusComposer();
        // Leaving here also keeps the loop from going on over a contact list that may have changed
        // during the wait.
        co_return;
    }
    auto showing = showContactPreviewSheet(screen, ParsedAddress{std::nullopt, peer});
    co_await std::move(showing);
}

QCoro::Task<void> addPeerToContacts(QPointer<ChatScreen> screen)
{
    if (!screen)
        co_return;
    auto adding = addContactWithNamePrompt(screen, screen->peer());
    co_await std::move(adding);
}

std::function<void()> closeGoneChat(QPointer<ChatScreen> screen)
{
    return [screen] {
        if (!screen)
            return;
        // Both values are read before onClose, which can destroy the screen. An embedded screen
        // runs only onClose; any other runs onClose if set, then pops its route if that still
        // exists.
        const bool embedded = screen->fields().embedded;
        const QPointer<platform::ui::Route> route(platform::ui::Route::of(screen));
        // A copy: closing the pane lets go of the screen and its fields.
        if (const std::function<void()> onClose = screen->fields().onClose)
            onClose();
        if (!embedded && route)
            route->pop();
    };
}

QCoro::Task<void> showChatMenu(QPointer<ChatScreen> screen)
{
    if (!screen)
        co_return;
    auto textScale = [screen] {
        if (screen)
            showTextScaleSheet(screen, false, true);
    };
    // Five arguments select the menu overload that takes a plain widget.
    auto showing = showChatMenu(screen, screen->isNotes(), closeGoneChat(screen), screen->peer(), textScale);
    co_await std::move(showing);
}

} // namespace corvane
