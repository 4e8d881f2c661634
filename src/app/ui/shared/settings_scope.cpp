/*
 * Holds the interface settings in memory and passes changes on to the preference store. A setter
 * copies the current values, alters the copy and gives it to update(), which swaps it in and
 * signals; only then does the write go to storeLater(). Loading runs the other way: readStored()
 * gathers the values and load() applies them without writing. Each scope also enters itself in a
 * process-wide list, which maybeOf() searches for the one owned by the asking widget's window.
 */
#include "app/ui/shared/settings_scope.h"

#include "app/services/app_flags.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvane {

namespace {

const QString kLogTag = QStringLiteral("[main] ");

// Every live scope, so that a widget finds the one of its window.
QList<QPointer<CorvaneSettingsScope>> &scopes()
{
    static QList<QPointer<CorvaneSettingsScope>> list;
    return list;
}

// Takes the write by value so that the coroutine frame owns it. Being a coroutine, it keeps an
// exception from the write in its task instead of throwing it at the setter.
QCoro::Task<void> store(std::function<void()> write)
{
    write();
    co_return;
}

void storeLater(const QString &what, std::function<void()> write)
{
    // The preference store is synchronous; the setter still never waits for
    // it, and a failure is logged, never thrown into the screen that set it.
    platform::spawn(store(std::move(write)), kLogTag + what);
}

// Catches everything, so a value that fails to read costs only itself: readStored() gets the
// fallback and goes on to the next one.
template <typename T>
T readOr(const QString &what, T fallback, const std::function<T()> &read)
{
    try {
        return read();
    } catch (...) {
        platform::logFailure(kLogTag + what, std::current_exception());
        return fallback;
    }
}

} // namespace

QString themeModeKey(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromKey(const QString &key)
{
    if (key == QLatin1String("light"))
        return ThemeMode::light;
    if (key == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

CorvaneSettingsScope::CorvaneSettingsScope(QObject *parent) : QObject(parent)
{
    scopes().append(this);
}

CorvaneSettingsScope::~CorvaneSettingsScope()
{
    // Runs before the QObject base destructor clears the QPointers, so the entry still compares
    // equal to this scope and is found.
    scopes().removeAll(this);
}

CorvaneSettingsScope *CorvaneSettingsScope::maybeOf(const QWidget *context)
{
    if (!context)
        return nullptr;
    const QWidget *window = context->window();
    for (const QPointer<CorvaneSettingsScope> &scope : std::as_const(scopes())) {
        if (!scope)
            continue;
        // The scope belongs to the window of the widget that owns it.
        const QObject *owner = scope->parent();
        // The parent may be a plain QObject, so this climbs to the nearest widget. A scope with no
        // widget above it matches no window.
        while (owner && !owner->isWidgetType())
            owner = owner->parent();
        if (owner && static_cast<const QWidget *>(owner)->window() == window)
            return scope;
    }
    return nullptr;
}

double CorvaneSettingsScope::effectiveChatTextScale() const
{
    return m_values.chatTextScaleOn ? m_values.chatTextScale : m_values.textScale;
}

void CorvaneSettingsScope::update(const Values &next)
{
    // Setting a value to what it already is emits nothing, though the setters still store it.
    if (next == m_values)
        return;
    // The new values are in place before the signal goes out: a slot that calls values() sees the
    // new state and finds the old one in its argument.
    const Values previous = std::exchange(m_values, next);
    Q_EMIT changed(previous);
}

void CorvaneSettingsScope::setThemeMode(ThemeMode mode)
{
    Values next = m_values;
    next.themeMode = mode;
    update(next);
    storeLater(QStringLiteral("store theme mode"), [mode] { AppFlags::setThemeModeKey(themeModeKey(mode)); });
}

void CorvaneSettingsScope::setLocaleCode(const std::optional<QString> &code)
{
    Values next = m_values;
    // An empty code becomes nullopt here, so the signal and the store both see a single form of
    // "follow the system".
    next.localeCode = code && !code->isEmpty() ? code : std::nullopt;
    update(next);
    storeLater(QStringLiteral("store language"), [code = next.localeCode] { AppFlags::setLocaleCode(code); });
}

void CorvaneSettingsScope::setTextScale(double scale)
{
    Values next = m_values;
    next.textScale = scale;
    update(next);
    storeLater(QStringLiteral("store text scale"), [scale] { AppFlags::setTextScale(scale); });
}

void CorvaneSettingsScope::setChatTextScale(double scale)
{
    Values next = m_values;
    next.chatTextScale = scale;
    update(next);
    storeLater(QStringLiteral("store chat text scale"), [scale] { AppFlags::setChatTextScale(scale); });
}

void CorvaneSettingsScope::setChatTextScaleOn(bool on)
{
    Values next = m_values;
    // Decided from m_values before update() replaces them. With the interface at 1.3 and the chats
    // at 1.0, switching on sets the chats to 1.3, and both changes go out in one signal; chats
    // already at 1.2 stay at 1.2.
    const bool seed = on && !m_values.chatTextScaleOn && m_values.chatTextScale == 1.0;
    if (seed)
        next.chatTextScale = m_values.textScale;
    next.chatTextScaleOn = on;
    update(next);
    if (seed) {
        storeLater(QStringLiteral("store chat text scale"),
                   [scale = next.chatTextScale] { AppFlags::setChatTextScale(scale); });
    }
    storeLater(QStringLiteral("store chat text scale switch"), [on] { AppFlags::setChatTextScaleOn(on); });
}

void CorvaneSettingsScope::load(const Values &values)
{
    update(values);
}

CorvaneSettingsScope::Values CorvaneSettingsScope::readStored()
{
    Values values;
    values.themeMode = readOr<ThemeMode>(QStringLiteral("read theme mode"), ThemeMode::system,
                                         [] { return themeModeFromKey(AppFlags::themeModeKey()); });
    values.localeCode = readOr<std::optional<QString>>(QStringLiteral("read language"), std::nullopt,
                                                       [] { return AppFlags::localeCode(); });
    values.textScale = readOr<double>(QStringLiteral("read text scale"), 1.0, [] { return AppFlags::textScale(); });
    values.chatTextScale =
        readOr<double>(QStringLiteral("read chat text scale"), 1.0, [] { return AppFlags::chatTextScale(); });
    values.chatTextScaleOn =
        readOr<bool>(QStringLiteral("read chat text scale switch"), false, [] { return AppFlags::chatTextScaleOn(); });
    return values;
}

} // namespace corvane
