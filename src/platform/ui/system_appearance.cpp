/*
 * Keeps one dark flag in step with the desktop portal's colour scheme over the session bus.
 * start() subscribes to the portal's change signal and then sends one asynchronous read. Both
 * answers pass through colorSchemeIsDark(), and a usable one goes on to setDark(), which emits
 * changed() when the flag really flips.
 */
#include "platform/ui/system_appearance.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace platform::ui {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that does not answer within this leaves the desktop light.
constexpr int kReadTimeoutMs = 2000;

} // namespace

SystemAppearance &SystemAppearance::instance()
{
    static SystemAppearance appearance;
    return appearance;
}

std::optional<bool> SystemAppearance::colorSchemeIsDark(const QVariant &value)
{
    QVariant inner = value;
    // The portal's Read nests the value in one or two variants.
    for (int depth = 0; depth < 3 && inner.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        inner = inner.value<QDBusVariant>().variant();
    }
    // The type must be exactly an unsigned int: a signed 1 gives no value and leaves the flag
    // alone, while an unsigned 0 or 2 gives false.
    if (inner.userType() != QMetaType::UInt)
        return std::nullopt;
    return inner.toUInt() == 1;
}

void SystemAppearance::start()
{
    if (m_started || m_fixed)
        return;
    // Set before the bus is checked, so after a failed connection a later call does not try again.
    m_started = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // Tested again here because setDarkForTesting() may have run while the call was pending.
        if (m_fixed || reply.isError())
            return;
        if (const std::optional<bool> dark = colorSchemeIsDark(QVariant::fromValue(reply.value())))
            setDark(*dark);
    });
}

void SystemAppearance::setDarkForTesting(bool dark)
{
    m_fixed = true;
    setDark(dark);
}

void SystemAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (m_fixed || group != kGroup || key != kKey)
        return;
    if (const std::optional<bool> dark = colorSchemeIsDark(QVariant::fromValue(value)))
        setDark(*dark);
}

void SystemAppearance::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

} // namespace platform::ui
