#include "app/ui/profile/delete_account.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "app/ui/lock/confirm_owner.h"
#include "app/ui/shared/storage_error_sheet.h"
#include "platform/core/log.h"

#include <QPointer>

namespace corvane {

namespace {

QCoro::Task<void> wipeStore()
{
    auto wiping = SecureStore::instance().wipe();
    co_await std::move(wiping);
}

ProfileWipeCalls &current()
{
    static ProfileWipeCalls calls = defaultProfileWipeCalls();
    return calls;
}

} // namespace

ProfileWipeCalls defaultProfileWipeCalls()
{
    ProfileWipeCalls calls;
    calls.confirmOwner = confirmOwner;
    calls.wipe = wipeStore;
    calls.setApiUnlocked = setApiUnlocked;
    calls.restartAuthFlow = [](QWidget *context) { facetkit::restartAuthFlow(context); };
    calls.showError = showStorageAccessError;
    return calls;
}

const ProfileWipeCalls &profileWipeCalls()
{
    return current();
}

void setProfileWipeCalls(ProfileWipeCalls calls)
{
    current() = std::move(calls);
}

void resetProfileWipeCalls()
{
    current() = defaultProfileWipeCalls();
}

QCoro::Task<void> confirmDeleteAccount(QWidget *context)
{
    QPointer<QWidget> guard(context);
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.deleteProfileQuestion();
    options.message = l10n.deleteProfileMessage();
    options.icon = QStringLiteral("person_off");
    // The question destroys what it names: its icon warns in the same red
    // as the button that does it.
    options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
    options.confirmColor = facetkit::kitColor(facetkit::KitColor::destructive);
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.delete_(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!guard || answer != true)
        co_return;
    auto wiping = wipeProfileAndRestart(guard, AppLocalizations::of(guard).deleteProfileTitle());
    co_await std::move(wiping);
}

QCoro::Task<void> wipeProfileAndRestart(QWidget *context, QString reason)
{
    // The table is copied: a test may reset it while this waits.
    const ProfileWipeCalls calls = profileWipeCalls();
    QPointer<QWidget> guard(context);
    auto confirming = calls.confirmOwner(context, reason);
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !guard)
        co_return;

    // Once the erasure has begun the profile is gone in part whatever
    // happens next: companions must be refused and the shell must not stay
    // up over a half-erased profile, so a failing step is only told after.
    std::exception_ptr failure;
    try {
        auto wiping = calls.wipe();
        co_await std::move(wiping);
    } catch (...) {
        failure = std::current_exception();
        platform::logFailure(QStringLiteral("[DeleteAccount] wipe"), failure);
    }
    calls.setApiUnlocked(false);
    if (!guard)
        co_return;
    // The restart replaces every route, the context among them; the error
    // sheet opens on the navigator that holds the welcome screen.
    QWidget *window = guard->window();
    calls.restartAuthFlow(guard);
    if (failure && window) {
        auto telling = calls.showError(window, failure);
        co_await std::move(telling);
    }
}

} // namespace corvane
