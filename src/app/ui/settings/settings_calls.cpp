#include "app/ui/settings/settings_calls.h"

#include "app/services/screen_capture.h"
#include "app/services/url_launcher.h"
#include "app/ui/intro/app_intro_sheet.h"
#include "app/ui/link_talvin_sheet.h"
#include "app/ui/lock/confirm_owner.h"
#include "app/ui/settings/settings_stand_ins.h"
#include "app/ui/shared/shared_actions.h"
#include "app/ui/update_offer_details.h"
#include "platform/core/spawn.h"

#include <QUrl>

namespace corvane {

namespace {

SettingsCalls &current()
{
    static SettingsCalls calls = defaultSettingsCalls();
    return calls;
}

void openLink(QWidget *context, QString link, bool reportFailure)
{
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
    calls.checkNow = UpdateCheck::checkNow;
    calls.showUpdateOfferSheet = showUpdateOfferSheet;
    calls.showAppIntroSheet = showAppIntroSheet;
    calls.showLinkTalvinSheet = showLinkTalvinSheet;
    calls.printSeedPhrase = stand_in::printSeedPhrase;
    calls.confirmDeleteAccount = stand_in::confirmDeleteAccount;
    calls.showShellOverflowMenu = stand_in::showShellOverflowMenu;
    calls.profileScreen = [](IdentityKeys keys, std::function<void()> onSendMessage) -> QWidget * {
        return new stand_in::ProfileScreen(std::move(keys), false, false, std::move(onSendMessage));
    };
    calls.profileDetails = [](IdentityKeys keys, std::function<void()> onSendMessage) -> QWidget * {
        return new stand_in::ProfileDetailsContent(std::move(keys), false, false, std::move(onSendMessage));
    };
    calls.dataScreen = []() -> QWidget * { return new stand_in::DataScreen; };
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
