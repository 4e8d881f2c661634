/*
 * Hands a sealed message out by clipboard or share sheet, then records it through one common path,
 * markAndCount. That path marks the message in the store first and counts second, so a mark that
 * throws leaves the count alone. The screen serves only for feedback and the promotion refresh;
 * recording goes on without it.
 */
#include "app/ui/chat/conversation/chat_handoff.h"

#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/ui/shared/shared_actions.h"

namespace corvane {

namespace {

// The app's send services are consulted only when the context carries no store.
OutgoingStore &storeOf(const HandoffContext &context)
{
    return context.store ? *context.store : *appSendServices().store;
}

QCoro::Task<void> markAndCount(HandoffContext context, ChatMessage message)
{
    auto marked = storeOf(context).markHandedOff(context.peer, message.id, false);
    co_await std::move(marked);
    auto counted = countManualHandoff(std::move(context));
    co_await std::move(counted);
}

} // namespace

std::optional<QRect> chatToastArea(const QWidget *screen)
{
    if (!screen || !screen->isVisible() || screen->width() <= 0 || screen->height() <= 0)
        return std::nullopt;
    const QWidget *window = screen->window();
    // A screen of 600 by 800 placed at (300, 0) in its window gives the area (300, 0, 600, 800).
    return QRect(screen->mapTo(window, QPoint(0, 0)), screen->size());
}

QCoro::Task<void> handoffCopy(HandoffContext context, ChatMessage message)
{
    if (context.screen) {
        const AppLocalizations &l10n = AppLocalizations::of(context.screen);
        copyToClipboard(context.screen, message.armored, l10n.secretMessageCopied(),
                        CopyOptions{.toastCenterOver = chatToastArea(context.screen)});
    } else {
        copyToClipboard(nullptr, message.armored, QString());
    }
    auto recorded = markAndCount(std::move(context), std::move(message));
    co_await std::move(recorded);
}

QCoro::Task<void> handoffShare(HandoffContext context, ChatMessage message)
{
    ShareContent content;
    content.text = message.armored;
    auto sharing = systemShare(context.screen, std::move(content));
    const bool completed = co_await std::move(sharing);
    if (!completed)
        co_return;
    if (context.screen) {
        // The screen is tested after the wait, as it may have closed while the share was open.
        facetkit::showAppToast(context.screen, AppLocalizations::of(context.screen).handoffDone(),
                               chatToastArea(context.screen));
    }
    auto recorded = markAndCount(std::move(context), std::move(message));
    co_await std::move(recorded);
}

QCoro::Task<void> countManualHandoff(HandoffContext context)
{
    // Counted before the screen check, so a closed screen skips only the refresh.
    AppFlags::bumpHandoffManualCount();
    if (!context.screen || !context.refreshPromo)
        co_return;
    auto refreshed = context.refreshPromo();
    co_await std::move(refreshed);
}

} // namespace corvane
