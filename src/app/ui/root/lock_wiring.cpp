/*
 * Connects the lock features to the application root through replaceable hooks, so the shared code
 * calls them without knowing them. The free functions fill and empty the page and Escape hooks.
 * RootLockSteps holds what lives as long as the root, and its destructor takes back only what its
 * constructor set up.
 */
#include "app/ui/root/lock_wiring.h"

#include "app/services/local_api_service.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/pairing_confirmation.h"
#include "app/ui/lock/relock.h"
#include "app/ui/lock/window_focus.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/list_selection_controller.h"
#include "platform/ui/app_lifecycle.h"

namespace corvane {

void installLockScreens()
{
    setLockRootHooks({.navigator = [] { return rootNavigator(); },
                      .showMainShell = [](const QWidget *context) { showMainShell(context); }});
    setLockPageFactory([] { return new LockScreen(false); });
    // This step only reports whether the lock screen is showing and dismisses nothing; the two
    // below do dismiss.
    setEscapeStep(EscapeStep::LockScreen, [] { return LockScreen::isVisible(); });
    setEscapeStep(EscapeStep::ListSelection, [] { return ListSelectionController::dismissActive(); });
    setEscapeStep(EscapeStep::ChatTextSelection, [] { return ChatScreenChrome::dismissTextSelection(); });
}

void uninstallLockScreens()
{
    setLockRootHooks({});
    setLockPageFactory({});
    setEscapeStep(EscapeStep::LockScreen, {});
    setEscapeStep(EscapeStep::ListSelection, {});
    setEscapeStep(EscapeStep::ChatTextSelection, {});
}

// Without a window, only the away detector and the dialog gate are set up. The focus source comes
// before the detector, so that the life cycle already has its source when detection begins.
RootLockSteps::RootLockSteps(platform::ui::WindowControl *window, QObject *parent)
    : QObject(parent)
{
    if (window) {
        auto *focus = new WindowControlFocus(window, this);
        AppWindowFocus::install(focus);
        m_focus = focus;
        platform::ui::AppLifecycle::instance().useSystemSource();
    }
    m_away = new AwayDetector(
        [] {
            // The hooks are read at each call, so the detector follows a later install or
            // uninstall and gets null while they are empty.
            const LockRootHooks &hooks = lockRootHooks();
            return hooks.navigator ? hooks.navigator() : nullptr;
        },
        this);
    setDialogGate([](std::function<QCoro::Task<void>()> panel) -> QCoro::Task<void> {
        auto gated = BiometricPromptGate::run<void>(std::move(panel));
        co_await std::move(gated);
    });
    if (window) {
        LocalApiService::instance().setConfirmPairing(&confirmIpcPairing);
        m_pairing = true;
    }
}

RootLockSteps::~RootLockSteps()
{
    // The instance test avoids creating the service during shutdown just to clear a callback.
    if (m_pairing && LocalApiService::hasInstance())
        LocalApiService::instance().setConfirmPairing({});
    setDialogGate({});
    delete m_away;
    m_away = nullptr;
    if (m_focus) {
        platform::ui::AppLifecycle::instance().setSource(nullptr);
        // Uninstalled only if still current. The focus object is a child and is deleted after this
        // body, so it must not stay installed.
        if (AppWindowFocus::current() == m_focus)
            AppWindowFocus::install(nullptr);
    }
}

} // namespace corvane
