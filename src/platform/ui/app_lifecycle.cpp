/*
 * Merges window activation and the session's lock signals into one application state. Each D-Bus
 * signal or answer sets one of the watcher's flags through update(), which emits lockedChanged
 * only when the combined result changes or on the first report. SystemLifecycleSource passes that
 * on together with Qt's application state, and AppLifecycle::recompute() decides between resumed
 * and inactive. A source is connected first and started afterwards, because start() emits what is
 * already known.
 */
#include "platform/ui/app_lifecycle.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace platform::ui {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// An asynchronous call that never starts a service just to answer it (a
// screen saver that is not running is not locked).
template <typename Reply, typename Fn>
void callAsync(QDBusConnection bus, QDBusMessage message, QObject *context, Fn onReply)
{
    message.setAutoStartService(false);
    // The context is both the watcher's parent and the connection's receiver, so a reply that
    // arrives after the context is gone calls nothing.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, onReply = std::move(onReply)] {
                         // Deferred because this lambda runs inside the watcher's own signal.
                         watcher->deleteLater();
                         QDBusPendingReply<Reply> reply = *watcher;
                         // An error, such as a service that is not running, is dropped: the flag
                         // keeps the value it had.
                         if (!reply.isError())
                             onReply(reply.value());
                     });
}

} // namespace

ScreenLockWatcher::ScreenLockWatcher(bool watchSystemBus, QObject *parent) : QObject(parent)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Any sender and any path: desktops export the freedesktop saver
        // under more than one path.
        session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this, SLOT(onFreedesktopSaverActive(bool)));
        session.connect(QString(), QString(), QStringLiteral("org.gnome.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this, SLOT(onGnomeSaverActive(bool)));
        // The signals tell only of changes, so a screen already locked at start is found by
        // asking. Asking after connecting leaves no gap in which a change could be missed.
        callAsync<bool>(session,
                        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("GetActive")),
                        this, [this](bool active) { onFreedesktopSaverActive(active); });
        callAsync<bool>(session,
                        QDBusMessage::createMethodCall(QStringLiteral("org.gnome.ScreenSaver"),
                                                       QStringLiteral("/org/gnome/ScreenSaver"),
                                                       QStringLiteral("org.gnome.ScreenSaver"),
                                                       QStringLiteral("GetActive")),
                        this, [this](bool active) { onGnomeSaverActive(active); });
    }
    // From here on only logind is involved; without it m_logindLocked and m_sleeping stay false
    // and the savers alone decide.
    if (!watchSystemBus)
        return;
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return;
    system.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                   SLOT(onPrepareForSleep(bool)));
    // This process's session: the one named by the environment, else the
    // one logind places the process in.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    // The process id goes out as quint32 because D-Bus matches arguments by exact type and logind
    // declares an unsigned 32-bit one.
    QDBusMessage which =
        sessionId.isEmpty()
            ? QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                             QStringLiteral("GetSessionByPID"))
                  << quint32(QCoreApplication::applicationPid())
            : QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                             QStringLiteral("GetSession"))
                  << sessionId;
    callAsync<QDBusObjectPath>(system, which, this,
                               [this](const QDBusObjectPath &path) { watchSession(path.path()); });
}

// Runs only once logind has named the session's object path; if that call fails, sleep is all that
// logind still reports.
void ScreenLockWatcher::watchSession(const QString &sessionPath)
{
    QDBusConnection system = QDBusConnection::systemBus();
    system.connect(kLogindService, sessionPath, kLogindSession, QStringLiteral("Lock"), this, SLOT(onLogindLock()));
    system.connect(kLogindService, sessionPath, kLogindSession, QStringLiteral("Unlock"), this,
                   SLOT(onLogindUnlock()));
    system.connect(kLogindService, sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                   SLOT(onLogindProperties(QString, QVariantMap, QStringList)));
    // Properties.Get wraps its result in a variant, hence QDBusVariant here and the second
    // unwrapping in the callback.
    callAsync<QDBusVariant>(system,
                            QDBusMessage::createMethodCall(kLogindService, sessionPath, kProperties,
                                                           QStringLiteral("Get"))
                                << kLogindSession << QStringLiteral("LockedHint"),
                            this, [this](const QDBusVariant &value) { update(m_logindLocked, value.variant().toBool()); });
}

bool ScreenLockWatcher::locked() const
{
    return m_freedesktopSaver || m_gnomeSaver || m_logindLocked || m_sleeping;
}

// `flag` is one of the four members that locked() combines. Example: a saver locks (false to true,
// emitted), logind locks too (true to true, silent), the saver ends (still true, silent), logind
// unlocks (true to false, emitted). The first call emits even without a change, so listeners also
// learn of an unlocked screen.
void ScreenLockWatcher::update(bool &flag, bool value)
{
    // Has to be read before the flag is written, or the comparison would never see a change.
    const bool before = locked();
    flag = value;
    if (locked() != before || !m_reported) {
        m_reported = true;
        Q_EMIT lockedChanged(locked());
    }
}

void ScreenLockWatcher::onFreedesktopSaverActive(bool active)
{
    update(m_freedesktopSaver, active);
}

void ScreenLockWatcher::onGnomeSaverActive(bool active)
{
    update(m_gnomeSaver, active);
}

void ScreenLockWatcher::onLogindLock()
{
    update(m_logindLocked, true);
}

void ScreenLockWatcher::onLogindUnlock()
{
    update(m_logindLocked, false);
}

void ScreenLockWatcher::onLogindProperties(const QString &interface, const QVariantMap &changed,
                                           const QStringList &)
{
    // The signal is shared by every interface of the session object.
    if (interface != kLogindSession)
        return;
    // The map holds only the properties that changed, so a missing LockedHint means no news, not
    // unlocked.
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint != changed.constEnd())
        update(m_logindLocked, hint->toBool());
}

void ScreenLockWatcher::onPrepareForSleep(bool sleeping)
{
    update(m_sleeping, sleeping);
}

SystemLifecycleSource::SystemLifecycleSource(QObject *parent)
    : LifecycleSource(parent), m_lock(new ScreenLockWatcher(true, this))
{
    connect(m_lock, &ScreenLockWatcher::lockedChanged, this, &LifecycleSource::screenLockChanged);
    // Under a plain QCoreApplication the cast gives null and no window activity is reported.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            Q_EMIT windowActiveChanged(state == Qt::ApplicationActive);
        });
    }
}

void SystemLifecycleSource::start()
{
    // Before the first window is shown the application reads as inactive;
    // only an active window is worth reporting before the first change.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::applicationState() == Qt::ApplicationActive)
        Q_EMIT windowActiveChanged(true);
    // The watcher's questions are answered asynchronously, so a lock is usually learned later
    // through lockedChanged. An unlocked screen needs no report: setSource() has already assumed
    // it.
    if (m_lock->locked())
        Q_EMIT screenLockChanged(true);
}

AppLifecycle &AppLifecycle::instance()
{
    // Never deleted, so the object stays valid for code that runs during static destruction.
    static AppLifecycle *lifecycle = new AppLifecycle;
    return *lifecycle;
}

void AppLifecycle::setSource(std::unique_ptr<LifecycleSource> source)
{
    // Destroys the former source and with it its connections; the resets below must precede
    // start(), whose signals may reach recompute() before it returns.
    m_source = std::move(source);
    m_windowActive = -1;
    m_screenLocked = false;
    m_state = State::unknown;
    if (!m_source)
        return;
    connect(m_source.get(), &LifecycleSource::windowActiveChanged, this, &AppLifecycle::onWindowActive);
    connect(m_source.get(), &LifecycleSource::screenLockChanged, this, &AppLifecycle::onScreenLock);
    m_source->start();
}

void AppLifecycle::useSystemSource()
{
    setSource(std::make_unique<SystemLifecycleSource>());
}

void AppLifecycle::onWindowActive(bool active)
{
    m_windowActive = active ? 1 : 0;
    recompute();
}

void AppLifecycle::onScreenLock(bool locked)
{
    m_screenLocked = locked;
    recompute();
}

// A lock wins over an active window: active and locked gives inactive, and unlocking then gives
// resumed. If a lock comes and goes before any window report (m_windowActive still -1), the result
// is unknown and the state stays inactive.
void AppLifecycle::recompute()
{
    State next = State::unknown;
    if (m_screenLocked || m_windowActive == 0)
        next = State::inactive;
    else if (m_windowActive == 1)
        next = State::resumed;
    // Once known, the state holds until a report decides it again.
    if (next == State::unknown || next == m_state)
        return;
    // Stored before the signals, so a listener that asks state() gets the new value.
    m_state = next;
    Q_EMIT stateChanged(next);
    if (next == State::resumed)
        Q_EMIT resumed();
    else if (next == State::inactive)
        Q_EMIT inactive();
}

} // namespace platform::ui
