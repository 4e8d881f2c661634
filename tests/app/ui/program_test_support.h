#pragma once

// The program as it starts, in one process: the root in its main window on
// the real clock, with the onboarding, shell and lock pages installed and a
// vault of its own (keychain, preferences, folders). A restart keeps the
// keychain and the preferences.
#include "app/facetkit/pin_pad.h"
#include "app/l10n/locale_scope.h"
#include "app/services/clipboard_scan.h"
#include "app/services/update_check.h"
#include "app/services/vault_test_support.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/root/lock_wiring.h"
#include "app/ui/lock/relock.h"
#include "app/ui/lock/relock_decision.h"
#include "app/ui/onboarding/onboarding_pages.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shell/main_shell.h"
#include "platform/core/private_files.h"
#include "platform/ui/navigator.h"
#include "platform/ui/system_appearance.h"
#include "platform/ui/window_control.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <memory>

namespace program_test {

class ProgramTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::Clock::setInstance(nullptr); // the real clock: timers run as in the program
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        platform::ui::Navigator::setAnimationsEnabled(false);
        platform::ui::SystemAppearance::instance().setDarkForTesting(false);
        resetProcessState();
        corvane::installOnboardingPages();
        corvane::installMainShellPage();
        corvane::installLockScreens();
    }
    void TearDown() override
    {
        window.reset();
        settle();
        corvane::uninstallLockScreens();
        facetkit::setWelcomePageFactory({});
        corvane::setPinSetupPageFactory({});
        corvane::setMainShellPageFactory({});
        resetProcessState();
        platform::setTemporaryBase({});
        VaultTest::TearDown();
    }

    // What a restart of the program starts without: every service instance
    // and the process-wide intake state. The keychain and the preferences
    // stay.
    void resetProcessState()
    {
        using namespace corvane;
        UpdateCheck::resetForTests();
        ClipboardScan::resetState();
        clearPendingRelockDecision();
        LockScreen::visibleCount().set(0);
        SecureStore::resetInstance();
        ChatStore::setArchive(nullptr);
        ChatStore::resetInstance();
        ArchiveStore::resetInstance();
        LocalApiService::resetInstance();
        AppFlags::resetState();
        ChatHighlight::pending().set(std::nullopt);
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void startProgram()
    {
        // The window as the program builds it: the root is the central
        // widget of a main window, not a window of its own.
        window = std::make_unique<QMainWindow>();
        auto *control = new platform::ui::WindowControl(window.get(), window.get());
        root = new corvane::CorvaneApp(control, window.get());
        window->setCentralWidget(root);
        window->resize(1000, 760);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    corvane::MainShell *shell() const { return root ? root->findChild<corvane::MainShell *>() : nullptr; }
    corvane::LockScreen *lockScreen() const { return root ? root->findChild<corvane::LockScreen *>() : nullptr; }

    // Types where a person's keys go, the focus widget, which the pad must
    // have taken by itself; false when it has not.
    [[nodiscard]] static bool typePin(facetkit::PinPadPanel *panel, const QString &pin)
    {
        if (!testing_support::waitUntil([&] { return panel->hasFocus(); }))
            return false;
        QTest::keyClicks(QApplication::focusWidget(), pin);
        settle();
        return true;
    }

    testing_support::UiStateGuard ui;
    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    std::unique_ptr<QMainWindow> window;
    QPointer<corvane::CorvaneApp> root;
};

} // namespace program_test
