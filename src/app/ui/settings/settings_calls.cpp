/*
 * Holds the single table of flows that the settings start but do not implement. It is filled with
 * the real flows on first use, read through a const reference, and replaced as a whole or put back
 * to the real flows. The settings screen looks an entry up at the moment it needs it, so a
 * replaced table takes effect from the next call on.
 */
#include "app/ui/settings/settings_calls.h"

#include "app/services/screen_capture.h"
#include "app/services/url_launcher.h"
#include "app/ui/intro/app_intro_sheet.h"
#include "app/ui/offers/link_talvin_sheet.h"
#include "app/ui/lock/confirm_owner.h"
#include "app/ui/data/data_screen.h"
#include "app/ui/profile/delete_account.h"
#include "app/ui/profile/profile_screen.h"
#include "app/ui/shared/seed_print.h"
#include "app/ui/shared/screen_bar.h"
#include "app/ui/shared/shared_actions.h"
#include "app/ui/offers/update_offer_details.h"
#include "platform/core/spawn.h"

#include <QUrl>

namespace corvane {

namespace {

SettingsCalls &current()
{
    // Made on the first call and kept for the rest of the run. Later changes assign into this same
    // object, so a reference from settingsCalls() stays valid and shows the new entries.
    static SettingsCalls calls = defaultSettingsCalls();
    return calls;
}

void openLink(QWidget *context, QString link, bool reportFailure)
{
    // Only the reporting branch uses `context`. The other parses strictly, so a malformed address
    // becomes an invalid QUrl instead of being corrected, and nobody waits for the launch.
    if (reportFailure)
        openLinkExternally(context, link);
    else
        platform::spawn(launchUrl(QUrl(link, QUrl::StrictMode)), QStringLiteral("[Settings] open site"));
}

} // namespace

SettingsCalls defaultSettingsCalls()
{
    SettingsCalls calls;
    calls.confirmOwner = confirmOwner;
    calls.applyScreenCapture = ScreenCapture::apply;
    calls.screenCaptureAvailable = ScreenCapture::isAvailable;
    calls.checkNow = UpdateCheck::checkNow;
    calls.showUpdateOfferSheet = showUpdateOfferSheet;
    calls.showAppIntroSheet = showAppIntroSheet;
    calls.showLinkTalvinSheet = showLinkTalvinSheet;
    calls.printSeedPhrase = printSeedPhrase;
    calls.confirmDeleteAccount = confirmDeleteAccount;
    calls.showShellOverflowMenu = [](QWidget *context, std::function<void()> openContacts) {
        return showShellOverflowMenu(context, std::move(openContacts));
    };
    calls.profileScreen = [](IdentityKeys keys, std::function<void()> onSendMessage) -> QWidget * {
        return new ProfileScreen(std::move(keys), false, false, std::move(onSendMessage));
    };
    calls.profileDetails = [](IdentityKeys keys, std::function<void()> onSendMessage) -> QWidget * {
        return new ProfileDetailsContent(std::move(keys), false, false, std::move(onSendMessage));
    };
    calls.dataScreen = []() -> QWidget * { return new DataScreen; };
    calls.openLink = openLink;
    return calls;
}

const SettingsCalls &settingsCalls()
{
    return current();
}

void setSettingsCalls(SettingsCalls calls)
{
    current() = std::move(calls);
}

void resetSettingsCalls()
{
    current() = defaultSettingsCalls();
}

} // namespace corvane
