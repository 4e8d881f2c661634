#include "app/app_entry.h"

#include "app/crypto/cvf.h"
#include "app/facetkit/popup_menu.h"
#include "app/facetkit/window_bounds.h"
#include "app/services/deep_links.h"
#include "app/services/incoming_files.h"
#include "app/services/incoming_share.h"
#include "app/services/preview_cache.h"
#include "app/ui/lock/last_attempt_warning.h"
#include "app/ui/root/lock_wiring.h"
#include "app/ui/onboarding/onboarding_pages.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/shell/flow_wiring.h"
#include "app/ui/shell/main_shell.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/window_control.h"

#include <QMainWindow>
#include <QPointer>

namespace corvane {

namespace {

QCoro::Task<void> start(QPointer<QMainWindow> window, QStringList arguments)
{
    // Popups hang from where the user last pressed; toasts fade on a press.
    facetkit::LastPointerPosition::install();
    installOnboardingPages();
    // The flows one feature starts in another.
    installFeatureFlows();
    // A wrong PIN one try before the wipe shows its warning sheet.
    installLastAttemptWarning();
    // After an unlock the root shows the main shell.
    installMainShellPage();
    // The gate's lock page and the lock's steps of the Escape chain.
    installLockScreens();

    DeepLinks::instance().init();
    IncomingShare::instance().init();
    IncomingFiles::instance().init();
    IncomingFiles::instance().seed(openedFileArguments(arguments));

    try {
        auto cleaning = cleanupMediaPreviewCache();
        co_await std::move(cleaning);
    } catch (...) {
        platform::logFailure(QStringLiteral("[main] clear media previews"), std::current_exception());
    }
    // Decrypted files that a crash or a power cut left half written; the
    // window does not wait for it.
    platform::spawn(removeAbandonedCvfOutputs(), QStringLiteral("[main] remove abandoned outputs"));
    if (!window)
        co_return;
    auto *control = new platform::ui::WindowControl(window, window);
    window->setCentralWidget(new CorvaneApp(control, window));
    facetkit::initDesktopWindowState(control);
}

} // namespace

QStringList openedFileArguments(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments) {
        const QString tail = argument.right(4).toLower();
        if (argument.size() >= 4 && (tail == QLatin1String(".cvf") || tail == QLatin1String(".cvb")))
            files.append(argument);
    }
    return files;
}

void runApplication(QMainWindow &window, const QStringList &arguments)
{
    platform::spawn(start(&window, arguments), QStringLiteral("[main] start"));
}

} // namespace corvane
