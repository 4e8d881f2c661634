/*
 * Drives the process-wide AppLifecycle from a hand-operated source and checks that window
 * activation and screen lock fold into one state, with a signal for a real change and none for a
 * repeat. A second test puts a fake screen saver on the session bus and follows its state through
 * ScreenLockWatcher into the source and on to the lifecycle. The lifecycle object is shared
 * between tests, so LifecycleReset takes the source away again when a test ends. The last test
 * checks the biometric object that answers when none is installed.
 */
#include "platform/ui/app_lifecycle.h"
#include "platform/ui/biometric_auth.h"

#include "test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::ui::AppLifecycle;
using platform::ui::ManualLifecycleSource;
using State = platform::ui::AppLifecycle::State;

namespace {

// Puts the process's life cycle back to no source at the end of a test.
struct LifecycleReset {
    ~LifecycleReset() { AppLifecycle::instance().setSource(nullptr); }
};

// The lifecycle takes ownership, so the raw pointer is read before the move and must not be used
// once another source has been set.
ManualLifecycleSource *installManual()
{
    auto source = std::make_unique<ManualLifecycleSource>();
    ManualLifecycleSource *raw = source.get();
    AppLifecycle::instance().setSource(std::move(source));
    return raw;
}

} // namespace

TEST(AppLifecycle, WindowActivationAndScreenLockMergeIntoOneState)
{
    // Declared first so that it is destroyed last: the spies are gone before the source is taken
    // away.
    LifecycleReset reset;
    ManualLifecycleSource *source = installManual();
    AppLifecycle &lifecycle = AppLifecycle::instance();
    EXPECT_EQ(lifecycle.state(), State::unknown);
    QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
    QSignalSpy inactive(&lifecycle, &AppLifecycle::inactive);

    struct Step {
        const char *what;
        std::function<void()> act;
        State expected;
        int resumedCount;
        int inactiveCount;
    };
    // The steps build on each other and the counts are running totals. Resumed needs an active
    // window and an unlocked screen together: the lock makes inactive 1, and leaving the window
    // and unlocking add nothing, so the next signal is resumed 2 when the window is back.
    const Step steps[] = {
        {"window activated", [&] { source->setWindowActive(true); }, State::resumed, 1, 0},
        {"activated again: no new report", [&] { source->setWindowActive(true); }, State::resumed, 1, 0},
        {"screen locked", [&] { source->setScreenLocked(true); }, State::inactive, 1, 1},
        {"window left while locked", [&] { source->setWindowActive(false); }, State::inactive, 1, 1},
        {"screen unlocked, window still inactive", [&] { source->setScreenLocked(false); }, State::inactive, 1, 1},
        {"window back", [&] { source->setWindowActive(true); }, State::resumed, 2, 1},
        {"minimised", [&] { source->setWindowActive(false); }, State::inactive, 2, 2},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(lifecycle.state(), step.expected) << step.what;
        EXPECT_EQ(resumed.count(), step.resumedCount) << step.what;
        EXPECT_EQ(inactive.count(), step.inactiveCount) << step.what;
    }

    // A new source starts unknown again.
    installManual();
    EXPECT_FALSE(lifecycle.isKnown());
}

namespace {

// Stands in for a desktop's screen saver on the tests' private session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool active = false;

public Q_SLOTS:
    bool GetActive() { return active; }

Q_SIGNALS:
    void ActiveChanged(bool active);
};

} // namespace

TEST(AppLifecycle, TheSessionScreenSaverLocksAndUnlocks)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    LifecycleReset reset;
    // The saver on a connection of its own, as another process would be.
    QDBusConnection saverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-saver"));
    ASSERT_TRUE(saverBus.isConnected());
    FakeScreenSaver saver;
    // Set before the watcher exists and without emitting a signal, so the watcher can learn of
    // this lock only by asking.
    saver.active = true;
    ASSERT_TRUE(saverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The name is taken after the object is in place, so whoever finds the service can already
    // call it.
    ASSERT_TRUE(saverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    ManualLifecycleSource *source = installManual();
    platform::ui::ScreenLockWatcher watcher(false);
    // Connected before the first wait, or the first lockedChanged could pass with the source not
    // yet listening.
    QObject::connect(&watcher, &platform::ui::ScreenLockWatcher::lockedChanged, source,
                     &ManualLifecycleSource::setScreenLocked);
    AppLifecycle &lifecycle = AppLifecycle::instance();
    // With the window active, the lock alone decides the state in the next steps.
    source->setWindowActive(true);

    // The saver was already running when the watcher asked.
    ASSERT_TRUE(testing_support::waitUntil([&] { return watcher.locked(); }));
    EXPECT_EQ(lifecycle.state(), State::inactive);

    // The active member stays true, so the unlock travels in the signal's argument alone; asking
    // GetActive again would still give true.
    Q_EMIT saver.ActiveChanged(false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return lifecycle.isResumed(); }));

    Q_EMIT saver.ActiveChanged(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return lifecycle.state() == State::inactive; }));

    // Unlocked while the window is not active: still inactive.
    source->setWindowActive(false);
    Q_EMIT saver.ActiveChanged(false);
    // Waits on the watcher, because the inactive window already makes the lifecycle inactive and a
    // wait on that state would end before the unlock arrived.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !watcher.locked(); }));
    EXPECT_EQ(lifecycle.state(), State::inactive);

    saverBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    saverBus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-saver"));
}

TEST(BiometricAuth, TheDesktopDefaultIsUnavailableAndNeverPrompts)
{
    // With null installed, biometricAuth() must still return a usable object, as the calls below
    // go straight through the reference.
    platform::ui::installBiometricAuth(nullptr);
    platform::ui::BiometricAuth &auth = platform::ui::biometricAuth();
    EXPECT_FALSE(testing_support::runSync(auth.isDeviceSupported()));
    EXPECT_FALSE(testing_support::runSync(auth.canCheckBiometrics()));
    EXPECT_FALSE(testing_support::runSync(auth.authenticate(QStringLiteral("Unlock"))));
}

#include "app_lifecycle_test.moc"
