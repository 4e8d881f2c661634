/*
 * Builds the rows of the security page and runs the flows behind them. A tap that needs an answer
 * spawns a coroutine holding a guarded pointer to the page, tested again before it is used after a
 * wait, since the page can close meanwhile. A laxer limit, allowed screenshots and the clearing of
 * the duress PIN ask for the owner's check before anything is stored. Values live twice, in
 * AppFlags or SecureStore and in the page's state; a flow updates both or reloads the page, or the
 * row would go on showing the old value.
 */
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"
#include "app/ui/blocking/blocking.h"
#include "app/ui/lock/change_pin_screen.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/duress_pin_screen.h"
#include "app/ui/shared/security_labels.h"
#include "app/ui/settings/seed_phrase_sheet.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_items.h"
#include "app/ui/settings/settings_section_screen.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/biometric_auth.h"
#include "platform/ui/navigator.h"

#include <QPointer>

namespace corvane {

namespace {

using Screen = QPointer<SettingsSectionScreen>;

// The label tells the spawned tasks apart: "change PIN" becomes "[Settings] change PIN". It must
// be Latin-1 text, as QLatin1String reads it byte by byte.
void run(QCoro::Task<void> task, const char *what)
{
    platform::spawn(std::move(task), QStringLiteral("[Settings] ") + QLatin1String(what));
}

// Pushes a PIN page and reads the values again once it is gone: a PIN of
// another length takes the duress PIN with it.
QCoro::Task<void> pushPinPage(Screen screen, platform::ui::Route *route)
{
    platform::ui::Navigator *navigator = platform::ui::Navigator::maybeOf(screen);
    if (!navigator) {
        // The caller has already made the route, even for a page that is gone. With no navigator
        // to take it, it is deleted here or it would leak.
        delete route;
        co_return;
    }
    co_await navigator->push<bool>(route);
    if (screen)
        screen->reload();
}

// Serves both the wipe threshold and the relock delay, which differ only in the value read, the
// choices, the title and the field written at the end. The dialog works on strings, so a current
// value of 300 goes in as "300" and an answer of "60" comes back as 60.
QCoro::Task<void> pickProtected(Screen screen, ProtectedSetting setting)
{
    if (!screen)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const bool wipe = setting == ProtectedSetting::pinWipeThreshold;
    const qint64 current = wipe ? screen->state().pinWipeThreshold : screen->state().relockSeconds;
    auto picking = showChoiceDialog(screen, QString::number(current),
                                    wipe ? pinWipeChoices(screen) : relockChoices(screen),
                                    wipe ? l10n.pinWipeTitle() : l10n.relockTitle());
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!chosen || !screen)
        co_return;
    bool parsed = false;
    const qint64 value = chosen->toLongLong(&parsed);
    // Text that is no whole number leaves the setting as it was; without this test the 0 that
    // toLongLong gives on failure would be taken for a choice.
    if (!parsed)
        co_return;
    // This call writes the flag and asks for the owner's check where one is due. Its false covers
    // both an unchanged value and a refused check, and either way the page state stays as it is.
    auto applying = applyProtectedChoice(screen, setting, current, value);
    if (!co_await std::move(applying) || !screen)
        co_return;
    screen->updateState([wipe, value](SettingsSectionState &s) {
        if (wipe)
            s.pinWipeThreshold = value;
        else
            s.relockSeconds = value;
    });
}

// Turning off takes effect at once, with no prompt. Turning on needs a usable device and then a
// recognised user; until both are there neither the state nor the flag changes, and the switch,
// which follows the store, stays off.
QCoro::Task<void> toggleBiometrics(Screen screen, bool on)
{
    if (!screen)
        co_return;
    if (!on) {
        screen->updateState([](SettingsSectionState &s) { s.biometricsEnabled = false; });
        AppFlags::setBiometricsEnabled(false);
        co_return;
    }
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    // The texts and the window are taken before the first wait. The toast hangs on the window, not
    // on the page, so it can still appear if the page has closed by then.
    const QString unavailable = l10n.biometricsUnavailable();
    const QString reason = l10n.unlockReason();
    QPointer<QWidget> toastContext = screen->window();
    try {
        platform::ui::BiometricAuth &auth = platform::ui::biometricAuth();
        bool usable = co_await auth.isDeviceSupported();
        if (!usable)
            usable = co_await auth.canCheckBiometrics();
        if (!usable) {
            if (toastContext)
                facetkit::showAppToast(toastContext, unavailable);
            co_return;
        }
        auto prompting = BiometricPromptGate::run<bool>(
            [reason]() -> QCoro::Task<bool> { return platform::ui::biometricAuth().authenticate(reason); });
        const bool recognised = co_await std::move(prompting);
        // A false answer from the prompt ends quietly; the toast is kept for a device that cannot
        // do biometrics and for exceptions.
        if (!recognised || !screen)
            co_return;
        screen->updateState([](SettingsSectionState &s) { s.biometricsEnabled = true; });
        AppFlags::setBiometricsEnabled(true);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::log(QStringLiteral("Settings"), QStringLiteral("biometrics toggle failed: ") + platform::describe(error)
                                                      + QLatin1Char('\n') + platform::traceOf(error));
        if (toastContext)
            facetkit::showAppToast(toastContext, unavailable);
    }
}

// A menu entry that closes its menu with `value`.
QWidget *answeringEntry(const QString &icon, const QString &label, const char *name, bool value)
{
    // The handler needs the item that is created with it, so it gets a shared holder that is
    // filled after construction. The holder keeps a QPointer, so it does not own the item and
    // reads null once the item is gone.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *item = new facetkit::AppBottomSheetMenuItem(icon, label, [holder, value] {
        if (*holder)
            facetkit::closeSheet(*holder, value);
    });
    item->setObjectName(QString::fromLatin1(name));
    *holder = item;
    return item;
}

// With no duress PIN set, a tap explains it and, on consent, opens the page that sets it. With one
// set, a menu offers change or disable. Setting and changing share the same page, and pushPinPage
// reloads the values afterwards.
QCoro::Task<void> onDuressPinTap(Screen screen)
{
    if (!screen)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    if (!screen->state().duressPinSet) {
        facetkit::ConfirmSheetOptions options;
        options.title = l10n.duressPinTitle();
        options.message = l10n.duressPinExplanation();
        options.icon = QStringLiteral("emergency");
        auto asking = facetkit::showAppConfirmBottomSheet(screen, l10n.cancel(), l10n.enable(), options);
        const std::optional<bool> confirmed = co_await std::move(asking);
        if (!confirmed.value_or(false) || !screen)
            co_return;
        co_await pushPinPage(screen, DuressPinScreen::route());
        co_return;
    }
    const QString change = l10n.duressPinChangeAction();
    const QString disable = l10n.duressPinDisableAction();
    // The bool tells the entries apart: true is change, false is disable. A menu closed without a
    // choice gives no value, which must be tested apart from false, or a dismissal would go on to
    // disabling.
    auto choosing = facetkit::showAppBottomSheet<bool>(screen, [change, disable](QWidget *) -> QWidget * {
        return new facetkit::AppBottomSheetMenu(
            QString(), {answeringEntry(QStringLiteral("pin"), change, "duressPinChange", true),
                        answeringEntry(QStringLiteral("close"), disable, "duressPinDisable", false)});
    });
    const std::optional<bool> changing = co_await std::move(choosing);
    if (!changing || !screen)
        co_return;
    if (*changing) {
        co_await pushPinPage(screen, DuressPinScreen::route());
        co_return;
    }
    auto checking = settingsCalls().confirmOwner(screen, l10n.duressPinTitle());
    if (!co_await std::move(checking) || !screen)
        co_return;
    co_await SecureStore::instance().clearDuressPin();
    if (!screen)
        co_return;
    facetkit::showAppToast(screen->window(), AppLocalizations::of(screen).duressPinDisabledToast());
    screen->reload();
}

// Forbidding screenshots asks nothing. Allowing them needs a yes in the sheet and then the owner's
// check, and a no to either leaves the state, the flag and the capture setting untouched.
QCoro::Task<void> toggleAllowScreenshots(Screen screen, bool allow)
{
    if (!screen)
        co_return;
    if (allow) {
        const AppLocalizations &l10n = AppLocalizations::of(screen);
        const QString reason = l10n.allowScreenshotsTitle();
        facetkit::ConfirmSheetOptions options;
        options.title = l10n.allowScreenshotsTitle();
        options.message = l10n.allowScreenshotsConfirmMessage();
        options.icon = QStringLiteral("screenshot_monitor");
        auto asking = facetkit::showAppConfirmBottomSheet(screen, l10n.cancel(), l10n.enable(), options);
        const std::optional<bool> confirmed = co_await std::move(asking);
        if (!confirmed.value_or(false) || !screen)
            co_return;
        auto checking = settingsCalls().confirmOwner(screen, reason);
        if (!co_await std::move(checking) || !screen)
            co_return;
    }
    screen->updateState([allow](SettingsSectionState &s) { s.allowScreenshots = allow; });
    AppFlags::setAllowScreenshots(allow);
    co_await settingsCalls().applyScreenCapture(allow);
}

} // namespace

// Returns true only when the choice was stored; updating the page state is left to the caller. An
// unchanged value returns false before any check is made.
QCoro::Task<bool> applyProtectedChoice(QWidget *context, ProtectedSetting setting, qint64 current, qint64 chosen)
{
    if (chosen == current)
        co_return false;
    const bool wipe = setting == ProtectedSetting::pinWipeThreshold;
    const auto laxness = wipe ? wipeThresholdLaxness : relockLaxness;
    // Only a step to a laxer value asks for the owner; an equally strict or stricter one is stored
    // at once. Laxness is compared through the functions, so the size of the raw number alone does
    // not decide.
    if (laxness(chosen) > laxness(current)) {
        QPointer<QWidget> alive(context);
        const AppLocalizations &l10n = AppLocalizations::of(context);
        auto checking = settingsCalls().confirmOwner(context, wipe ? l10n.pinWipeTitle() : l10n.relockTitle());
        if (!co_await std::move(checking) || !alive)
            co_return false;
    }
    if (wipe) {
        AppFlags::setPinWipeThreshold(chosen);
        // A new threshold starts from no failures. Otherwise, say, six failures counted under a
        // limit of 10 would stand against a new limit of 5 from the start.
        AppFlags::setPinFailedCount(0);
    } else {
        AppFlags::setRelockSeconds(chosen);
    }
    co_return true;
}

// The handlers capture the guarded pointer, not the raw screen or the state reference, since they
// run long after this call has returned.
QList<QWidget *> securityItems(SettingsSectionScreen *screen)
{
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    const SettingsSectionState &state = screen->state();
    Screen self(screen);

    QList<QWidget *> rows;
    rows.append(settingsValueRow(QStringLiteral("showSeedPhrase"), QStringLiteral("qr_code"), l10n.showSeedPhrase(), {},
                           [self] { run(showSeedQr(QPointer<QWidget>(self.data())), "seed phrase"); }));
    rows.append(settingsValueRow(QStringLiteral("changePin"), QStringLiteral("pin"), l10n.changePin(), {},
                           [self] { run(pushPinPage(self, ChangePinScreen::route()), "change PIN"); }));
    rows.append(settingsSwitchRow({.key = QStringLiteral("biometrics"),
                                   .icon = QStringLiteral("fingerprint"),
                                   .title = l10n.biometricsTitle(),
                                   .value = state.biometricsEnabled,
                                   .onChanged = [self](bool on) { run(toggleBiometrics(self, on), "biometrics"); },
                                   // It moves once the prompt recognised the user.
                                   .followsStore = true}));
    rows.append(settingsValueRow(QStringLiteral("pinWipe"), QStringLiteral("gpp_maybe"), l10n.pinWipeTitle(),
                           pinWipeLabel(screen, state.pinWipeThreshold), [self] {
                               run(pickProtected(self, ProtectedSetting::pinWipeThreshold), "wipe threshold");
                           }));
    rows.append(settingsValueRow(QStringLiteral("duressPin"), QStringLiteral("emergency"), l10n.duressPinTitle(),
                           state.duressPinSet ? l10n.on() : l10n.off(),
                           [self] { run(onDuressPinTap(self), "duress PIN"); }));
    rows.append(settingsValueRow(QStringLiteral("relock"), QStringLiteral("lock_clock"), l10n.relockTitle(),
                           relockLabel(screen, state.relockSeconds), [self] {
                               run(pickProtected(self, ProtectedSetting::relockSeconds), "relock delay");
                           }));
    // Where the desktop cannot hide the window from capture, the switch shows
    // what is true (captures see it) and takes no part: a protection switch
    // that changes nothing must not look like it protects.
    const bool captureAvailable = settingsCalls().screenCaptureAvailable();
    rows.append(settingsSwitchRow({.key = QStringLiteral("allowScreenshots"),
                                   .icon = QStringLiteral("screenshot_monitor"),
                                   .title = l10n.allowScreenshotsTitle(),
                                   .subtitle = captureAvailable ? QString() : l10n.allowScreenshotsUnavailable(),
                                   .value = captureAvailable ? state.allowScreenshots : true,
                                   .onChanged =
                                       [self](bool on) { run(toggleAllowScreenshots(self, on), "screenshots"); },
                                   // Allowing waits for two answers.
                                   .followsStore = true,
                                   .enabled = captureAvailable}));
    rows.append(settingsSwitchRow({.key = QStringLiteral("contactsOnly"),
                                   .icon = QStringLiteral("filter_alt"),
                                   .title = l10n.contactsOnlyTitle(),
                                   .subtitle = l10n.contactsOnlySubtitle(),
                                   .value = state.contactsOnlyIntake,
                                   .onChanged = [self](bool on) {
                                       // This switch asks nothing first, so the state and the flag
                                       // are written at once, the flag even if the page is gone.
                                       if (self)
                                           self->updateState([on](SettingsSectionState &s) {
                                               s.contactsOnlyIntake = on;
                                           });
                                       AppFlags::setContactsOnlyIntake(on);
                                   }}));
    rows.append(settingsValueRow(QStringLiteral("blockedAddresses"), QStringLiteral("block"), l10n.blockedAddressesTitle(),
                           {}, [self] {
                               if (self)
                                   run(showBlockedAddressesSheet(self), "blocked addresses");
                           }));
    rows.append(settingsValueRow(QStringLiteral("deleteProfile"), QStringLiteral("person_off"), l10n.deleteProfileTitle(),
                           {}, [self] {
                               if (self)
                                   run(settingsCalls().confirmDeleteAccount(self), "delete profile");
                           }));
    return rows;
}

} // namespace corvane
