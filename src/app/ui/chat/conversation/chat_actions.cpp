/*
 * Builds the chat's popup menu and asks the question behind an entry that destroys data. Choosing
 * such an entry spawns its confirmation as a separate task, so showChatMenu ends with the menu and
 * does not wait for the answer. The confirmations ask first, stop without a yes, and only then
 * await the store work. A failure in that work leaves the coroutine as an exception.
 */
#include "app/ui/chat/conversation/chat_actions.h"

#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/chat_store.h"
#include "app/services/peer_purge.h"
#include "app/ui/blocking/blocking.h"
#include "app/ui/shared/confirm_destructive.h"
#include "app/ui/shared/screen_bar.h"
#include "platform/core/spawn.h"

#include <QPointer>

namespace corvane {

QCoro::Task<void> showChatMenu(QWidget *context, bool isNotes, std::function<void()> onGone, QString peer,
                               std::function<void()> onTextScale)
{
    // The builder and the entries run after this call has begun waiting, when the widget may be
    // gone, so they hold a guarded pointer and not the raw one.
    const QPointer<QWidget> alive(context);
    auto builder = [alive, isNotes, onGone, peer, onTextScale](QWidget *) -> QWidget * {
        const AppLocalizations &l10n = AppLocalizations::of(alive);
        QList<QWidget *> items;
        if (onTextScale)
            items.append(closingMenuEntry(QStringLiteral("format_size"), l10n.textSize(), "chatMenuTextSize",
                                          [onTextScale] { onTextScale(); }));
        items.append(closingMenuEntry(QStringLiteral("delete_sweep"), l10n.clearHistory(), "chatMenuClearHistory",
                                      [alive, peer] {
                                          if (alive)
                                              platform::spawn(confirmClearHistory(alive, peer),
                                                              QStringLiteral("[Chat] clear history"));
                                      }));
        // Notes without a text scale action gets one entry, Clear history; a peer's chat with that
        // action gets four.
        if (!isNotes) {
            items.append(closingMenuEntry(
                QStringLiteral("block"), l10n.blockUser(), "chatMenuBlock",
                [alive, peer, onGone] {
                    if (alive)
                        platform::spawn(confirmBlockPeer(alive, onGone, peer), QStringLiteral("[Chat] block"));
                },
                true));
            items.append(closingMenuEntry(
                QStringLiteral("delete"), l10n.delete_(), "chatMenuDelete",
                [alive, peer, onGone] {
                    if (alive)
                        platform::spawn(confirmDeleteChat(alive, peer, onGone), QStringLiteral("[Chat] delete chat"));
                },
                true));
        }
        auto *menu = new facetkit::AppBottomSheetMenu(QString(), items);
        menu->setObjectName(QStringLiteral("chatMenu"));
        return menu;
    };
    auto showing = facetkit::showAppBottomSheet<bool>(context, builder);
    co_await std::move(showing);
}

// The raw context is used only before the first wait, while peer and onGone are copies kept in the
// coroutine, so both remain usable after the answer.
QCoro::Task<void> confirmDeleteChat(QWidget *context, QString peer, std::function<void()> onGone)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto asking = confirmDestructive(context, l10n.deleteChatQuestion(), l10n.deletePeerMessage(), l10n.delete_());
    const std::optional<bool> answer = co_await std::move(asking);
    // An optional without a value is unequal to true, so a missing answer stops here just as false
    // does.
    if (answer != true)
        co_return;
    auto purging = purgePeers(QStringList{peer});
    co_await std::move(purging);
    if (onGone)
        onGone();
}

QCoro::Task<void> confirmClearHistory(QWidget *context, QString peer)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto asking =
        confirmDestructive(context, l10n.clearHistoryQuestion(), l10n.clearHistoryMessage(), l10n.clearHistory());
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true)
        co_return;
    // Nothing from here on touches context, so the clearing does not depend on the widget that
    // asked.
    auto clearing = ChatStore::instance().clearHistory(peer);
    co_await std::move(clearing);
}

} // namespace corvane
