#pragma once

// The main shell in a window of its own, on the vault fixture's stores, with
// offers that record what ran instead of showing sheets.

#include "app/crypto/test_identities.h"
#include "app/l10n/locale_scope.h"
#include "app/services/deep_links.h"
#include "app/services/update_check.h"
#include "app/services/vault_test_support.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/shell/main_shell.h"
#include "platform/channels/link_receiver.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "ui_state_guard.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>

#include <memory>

namespace shell_test {

using testing_support::waitUntil;

// A step that stays open until the test lets it go.
struct Gate {
    std::shared_ptr<QPromise<void>> promise;

    QCoro::Task<void> wait()
    {
        promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        co_await future;
    }
    bool waiting() const { return promise && !promise->future().isFinished(); }
    void open()
    {
        if (promise)
            promise->finish();
    }
};

// The offers of the shell, recorded in the order they ran.
struct RecordingOffers {
    QStringList calls;
    std::optional<QString> nameAnswer;
    bool nameFails = false;
    // What the name offer saw when its sheet would show.
    bool askedBeforeSheet = false;
    QString gatedStep; // this step waits on `gate`
    Gate gate;
    int updateSheets = 0;
    Gate updateGate;
    bool holdUpdateSheets = false;

    corvane::MainShellSources sources()
    {
        corvane::MainShellSources s;
        s.introOffer = [this](QWidget *) { return step(QStringLiteral("intro")); };
        s.nameSheet = [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
            askedBeforeSheet = corvane::AppFlags::nameOfferAsked();
            auto stepping = step(QStringLiteral("name"));
            co_await std::move(stepping);
            if (nameFails)
                throw platform::StateError(QStringLiteral("sheet broke"));
            co_return nameAnswer;
        };
        s.companionOffer = [this](QWidget *) { return step(QStringLiteral("companion")); };
        s.clipboardCheck = [this] { calls.append(QStringLiteral("clipboard")); };
        // As the real sheet, it dismisses the offer however it is closed.
        s.updateOffer = [this](QWidget *, corvane::UpdateInfo update) -> QCoro::Task<void> {
            ++updateSheets;
            if (holdUpdateSheets) {
                auto waiting = updateGate.wait();
                co_await std::move(waiting);
            }
            corvane::UpdateCheck::dismissOffer(update);
        };
        return s;
    }

    QCoro::Task<void> step(QString name)
    {
        calls.append(name);
        if (name == gatedStep) {
            auto waiting = gate.wait();
            co_await std::move(waiting);
        }
    }
};

class ShellFixture : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::ui::Navigator::setAnimationsEnabled(false);
        corvane::UpdateCheck::resetForTests();
        corvane::DeepLinks::resetInstance();
        platform::LinkReceiver::resetInstance();
        keychain->yieldEachCall = true; // the spinner shows while the keys load
        window = std::make_unique<QWidget>();
        navigator = new platform::ui::Navigator(window.get());
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reads the shell started answer on later turns: they end before the
        // keychain they run on goes.
        waitUntil([] { return false; }, 100);
        corvane::LockScreen::visibleCount().set(0);
        corvane::DeepLinks::resetInstance();
        platform::LinkReceiver::resetInstance();
        corvane::UpdateCheck::resetForTests();
        VaultTest::TearDown();
    }

    void storeIdentity() { vault_test::run(store().saveIdentity(test_identities::alice(), {})); }
    QString ownAddress() const { return test_identities::alice().address(); }

    // The shell as the window's first page; recording offers unless others
    // are given.
    QPointer<corvane::MainShell> makeShell(std::optional<corvane::MainShellSources> sources = std::nullopt,
                                          int width = 800)
    {
        corvane::MainShellSources given = sources ? std::move(*sources) : offers.sources();
        auto *shell = new corvane::MainShell(nullptr, std::move(given));
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, shell));
        window->resize(width, 640);
        navigator->setGeometry(0, 0, width, 640);
        window->show();
        return shell;
    }
    void resizeWindow(int width, int height = 640)
    {
        window->resize(width, height);
        navigator->setGeometry(0, 0, width, height);
        QCoreApplication::processEvents();
    }

    static bool waitLoaded(corvane::MainShell &shell)
    {
        return waitUntil([&] { return shell.keys() || shell.loadError(); });
    }

    platform::ui::Route *top() const { return navigator->currentRoute(); }

    testing_support::UiStateGuard ui;
    corvane::LocaleScope locale{QLocale(QStringLiteral("en"))};
    RecordingOffers offers;
    std::unique_ptr<QWidget> window;
    platform::ui::Navigator *navigator = nullptr;
};

} // namespace shell_test
