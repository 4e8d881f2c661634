#pragma once

// The flows of other screens and services that the settings start. They are
// reached through this one table (defaultSettingsCalls fills in the real
// ones), so a test can put fakes in.

#include "app/crypto/identity_keys.h"
#include "app/services/update_check.h"

#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace corvane {

struct SettingsCalls {
    // Owner check before a change that lowers protection.
    std::function<QCoro::Task<bool>(QWidget *context, QString reason)> confirmOwner;
    // Tells the host whether the window may be captured.
    std::function<QCoro::Task<void>(bool allowed)> applyScreenCapture;
    // Whether the desktop can keep the window out of capture at all.
    std::function<bool()> screenCaptureAvailable;
    // The manual update check and the offer of what it found.
    std::function<QCoro::Task<UpdateCheckResult>()> checkNow;
    std::function<QCoro::Task<void>(QWidget *context, UpdateInfo update)> showUpdateOfferSheet;
    // The introduction walkthrough (the About rows' hidden gesture).
    std::function<QCoro::Task<void>(QWidget *context)> showAppIntroSheet;
    // The offer to link the companion messenger.
    std::function<QCoro::Task<void>(QWidget *context)> showLinkTalvinSheet;
    // The seed card and the profile deletion.
    std::function<QCoro::Task<void>(QWidget *context, QStringList words)> printSeedPhrase;
    std::function<QCoro::Task<void>(QWidget *context)> confirmDeleteAccount;
    // The shell's overflow menu, whose Contacts entry runs `openContacts`.
    std::function<QCoro::Task<void>(QWidget *context, std::function<void()> openContacts)> showShellOverflowMenu;
    // The profile page (the right pane) and the profile card (the sheet of
    // the one-pane layout), and the data screen.
    std::function<QWidget *(IdentityKeys keys, std::function<void()> onSendMessage)> profileScreen;
    std::function<QWidget *(IdentityKeys keys, std::function<void()> onSendMessage)> profileDetails;
    std::function<QWidget *()> dataScreen;
    // Opens a web address built into the program; a failure shows the
    // link toast only with `reportFailure`.
    std::function<void(QWidget *context, QString link, bool reportFailure)> openLink;
};

// The flows as this build has them.
SettingsCalls defaultSettingsCalls();

// The table in force; tests set their own (every entry filled) and reset.
const SettingsCalls &settingsCalls();
void setSettingsCalls(SettingsCalls calls);
void resetSettingsCalls();

} // namespace corvane
