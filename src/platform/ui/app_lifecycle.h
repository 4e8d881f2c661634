#pragma once

#include <QObject>

#include <memory>

namespace platform::ui {

// Feeds the life cycle with what it is made of: whether the application's
// window is the active one, and whether the session's screen is locked (or
// the machine is going to sleep).
class LifecycleSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Called once the life cycle listens: report what is already known.
    virtual void start() {}

Q_SIGNALS:
    void windowActiveChanged(bool active);
    void screenLockChanged(bool locked);
};

// A source that reports only what it is told (tests, and anything that
// bridges another source into this one).
class ManualLifecycleSource : public LifecycleSource {
    Q_OBJECT
public:
    using LifecycleSource::LifecycleSource;
    void setWindowActive(bool active) { Q_EMIT windowActiveChanged(active); }
    void setScreenLocked(bool locked) { Q_EMIT screenLockChanged(locked); }
};

// Watches the session's screen lock where a bus offers it: ActiveChanged of
// the freedesktop and GNOME screen savers on the session bus; logind's
// Lock, Unlock and LockedHint of this session and PrepareForSleep on the
// system bus. Where nothing answers it simply never reports a lock.
class ScreenLockWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScreenLockWatcher(bool watchSystemBus = true, QObject *parent = nullptr);
    bool locked() const;

Q_SIGNALS:
    void lockedChanged(bool locked);

private Q_SLOTS:
    void onFreedesktopSaverActive(bool active);
    void onGnomeSaverActive(bool active);
    void onLogindLock();
    void onLogindUnlock();
    void onLogindProperties(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void onPrepareForSleep(bool sleeping);

private:
    void watchSession(const QString &sessionPath);
    void update(bool &flag, bool value);

    bool m_freedesktopSaver = false;
    bool m_gnomeSaver = false;
    bool m_logindLocked = false;
    bool m_sleeping = false;
    bool m_reported = false;
};

// The desktop's source: the window's activation (minimising counts as
// leaving) merged with the screen lock above.
class SystemLifecycleSource : public LifecycleSource {
    Q_OBJECT
public:
    explicit SystemLifecycleSource(QObject *parent = nullptr);
    void start() override;

private:
    ScreenLockWatcher *m_lock;
};

// The application's life cycle, one process-wide object: inactive while the
// window is inactive or the screen is locked, resumed only when both are
// clear; unknown until the first report.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    enum class State { unknown, resumed, inactive };

    static AppLifecycle &instance();

    State state() const { return m_state; }
    bool isKnown() const { return m_state != State::unknown; }
    bool isResumed() const { return m_state == State::resumed; }

    // Replaces the source (null: none); the state is unknown again until
    // the new source reports.
    void setSource(std::unique_ptr<LifecycleSource> source);
    LifecycleSource *source() const { return m_source.get(); }
    // The system's source (the application root at start).
    void useSystemSource();

Q_SIGNALS:
    void stateChanged(platform::ui::AppLifecycle::State state);
    void resumed();
    void inactive();

private:
    AppLifecycle() = default;
    void onWindowActive(bool active);
    void onScreenLock(bool locked);
    void recompute();

    std::unique_ptr<LifecycleSource> m_source;
    State m_state = State::unknown;
    int m_windowActive = -1; // -1 not reported yet
    bool m_screenLocked = false;
};

} // namespace platform::ui
