#pragma once

#include "app/facetkit/auth_scaffold.h"
#include "app/l10n/locale_scope.h"
#include "app/services/preview_cache.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/relock.h"
#include "app/ui/lock/relock_decision.h"
#include "app/ui/lock/window_focus.h"
#include "platform/ui/app_lifecycle.h"
#include "platform/ui/biometric_auth.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "app/services/vault_test_support.h"
#include "ui_state_guard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QFuture>
#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>

namespace lock_test {

using vault_test::run;

// Biometrics that answer as the test says, counting the prompts.
class FakeBiometricAuth : public platform::ui::BiometricAuth {
public:
    int prompts = 0;
    QString lastReason;
    // The answer of the next prompts; a set failure throws instead.
    bool answer = false;
    bool fail = false;

    QCoro::Task<bool> isDeviceSupported() override { co_return true; }
    QCoro::Task<bool> canCheckBiometrics() override { co_return true; }
    QCoro::Task<bool> authenticate(QString reason) override
    {
        ++prompts;
        lastReason = reason;
        if (fail)
            throw platform::PlatformException(QStringLiteral("NotAvailable"), QStringLiteral("no sensor"));
        co_return answer;
    }
};

// The in-memory keychain failing where the test says: the Nth write from
// now, every removal, and writes held until a gate opens (a slow keyring).
class FlakyKeychain final : public platform::Keychain {
public:
    platform::MemoryKeychain backend;
    int writes = 0;
    // The write that fails, counted from 1; 0: none.
    int failingWrite = 0;
    bool failRemoves = false;
    // While set, every write waits for it before it lands.
    std::optional<QFuture<void>> writeGate;

    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await backend.read(key); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        const int number = ++writes;
        if (writeGate) {
            QFuture<void> gate = *writeGate;
            co_await gate;
        }
        if (number == failingWrite)
            throw platform::PlatformException(QStringLiteral("io"), QStringLiteral("Disk full"));
        co_await backend.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override
    {
        if (failRemoves)
            throw platform::PlatformException(QStringLiteral("locked"), QStringLiteral("Keyring locked"));
        co_await backend.remove(key);
    }
    QCoro::Task<void> removeAll() override { co_await backend.removeAll(); }

    const QMap<QString, QString> &items() const { return backend.items(); }
    // The next failure is the Nth write from now.
    void failWrite(int n)
    {
        writes = 0;
        failingWrite = n;
    }
};

// A window whose focus the test sets.
class FakeWindowFocus : public corvane::AppWindowFocus {
public:
    bool focused = true;
    bool failFocusQuery = false;
    int raised = 0;

    bool hasFocus() const override
    {
        if (failFocusQuery)
            throw platform::PlatformException(QStringLiteral("gone"), QStringLiteral("no window"));
        return focused;
    }
    void showAndFocus() override { ++raised; }
    void setFocused(bool value)
    {
        focused = value;
        Q_EMIT focusChanged(value);
    }
};

// Everything a lock test touches, on the fake clock, the in-memory keychain,
// a manual life cycle, a fake window and fake biometrics; a root navigator
// with a first page stands in for the application root.
class LockTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::ui::Navigator::setAnimationsEnabled(false);
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("en")));
        auto source = std::make_unique<platform::ui::ManualLifecycleSource>();
        lifecycle = source.get();
        platform::ui::AppLifecycle::instance().setSource(std::move(source));
        window = new FakeWindowFocus;
        corvane::AppWindowFocus::install(window);
        auto auth = std::make_unique<FakeBiometricAuth>();
        biometrics = auth.get();
        platform::ui::installBiometricAuth(std::move(auth));
        corvane::MediaPreviewCache::resetInstance();
        corvane::setLastAttemptWarning([this](QObject *) -> QCoro::Task<void> {
            ++warnings;
            co_return;
        });
        facetkit::setWelcomePageFactory([] {
            auto *page = new QLabel(QStringLiteral("welcome"));
            page->setObjectName(QStringLiteral("welcomePage"));
            return page;
        });
        root = new platform::ui::Navigator;
        root->resize(800, 600);
        shellPage = new QLabel(QStringLiteral("below"));
        root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, shellPage));
        // The root's own hooks, on this navigator.
        corvane::setLockRootHooks({.navigator = [this] { return hasRoot ? root : nullptr; },
                                   .showMainShell = [this](const QWidget *) {
                                       auto *page = new QLabel(QStringLiteral("shell"));
                                       page->setObjectName(QStringLiteral("shellPage"));
                                       root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page),
                                                       [](platform::ui::Route *) { return false; });
                                   }});
        root->show();
    }

    void TearDown() override
    {
        corvane::setLockRootHooks({});
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        while (corvane::biometricsHoldCount() > 0)
            corvane::LockScreen::holdBiometrics(false);
        corvane::clearPendingRelockDecision();
        facetkit::setWelcomePageFactory({});
        platform::ui::installBiometricAuth(nullptr);
        corvane::AppWindowFocus::install(nullptr);
        delete window;
        platform::ui::AppLifecycle::instance().setSource(nullptr);
        corvane::MediaPreviewCache::resetInstance();
        locale.reset();
        VaultTest::TearDown();
    }

    // Runs what is due within the next `ms`: timers fire inside advance(),
    // sleeps resume on the event loop, in steps small enough for both.
    void advance(int ms)
    {
        for (int done = 0; done < ms; done += 50) {
            clock.advance(std::chrono::milliseconds(std::min(50, ms - done)));
            settle();
        }
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    int lockRoutes() const
    {
        int count = 0;
        for (platform::ui::Route *route : root->routes())
            if (qobject_cast<corvane::LockScreen *>(route->content()))
                ++count;
        return count;
    }

    testing_support::UiStateGuard uiState;
    std::unique_ptr<corvane::LocaleScope> locale;
    platform::ui::ManualLifecycleSource *lifecycle = nullptr;
    FakeWindowFocus *window = nullptr;
    FakeBiometricAuth *biometrics = nullptr;
    platform::ui::Navigator *root = nullptr;
    QLabel *shellPage = nullptr;
    bool hasRoot = true;
    int warnings = 0;
};

} // namespace lock_test
