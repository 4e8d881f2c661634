#pragma once

#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace corvane {

// The Delete profile row of the security settings: a red confirmation, then
// wipeProfileAndRestart with the reason "Delete profile".
QCoro::Task<void> confirmDeleteAccount(QWidget *context);

// Erases the profile and starts again at the welcome screen, once the owner
// is confirmed (`reason` titles the check). A failed or cancelled check, or
// a context gone meanwhile, erases nothing. Once the erasure has begun the
// local API is locked and the flow restarts even when a step of it failed;
// that failure is then shown.
QCoro::Task<void> wipeProfileAndRestart(QWidget *context, QString reason);

// The steps behind wipeProfileAndRestart; tests put fakes in.
struct ProfileWipeCalls {
    std::function<QCoro::Task<bool>(QWidget *context, QString reason)> confirmOwner;
    std::function<QCoro::Task<void>()> wipe;
    std::function<void(bool unlocked)> setApiUnlocked;
    std::function<void(QWidget *context)> restartAuthFlow;
    std::function<QCoro::Task<void>(QWidget *context, std::exception_ptr error)> showError;
};
ProfileWipeCalls defaultProfileWipeCalls();
const ProfileWipeCalls &profileWipeCalls();
void setProfileWipeCalls(ProfileWipeCalls calls);
void resetProfileWipeCalls();

} // namespace corvane
