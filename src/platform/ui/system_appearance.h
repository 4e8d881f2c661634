#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

namespace platform::ui {

// Whether the desktop prefers a dark appearance, as the desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting says. Where no portal
// answers the desktop counts as light. Asked without waiting; later answers
// and changes arrive through changed().
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    static SystemAppearance &instance();

    bool isDark() const { return m_dark; }
    // Asks the portal once and follows its changes; later calls do nothing.
    void start();
    // Tests: a fixed answer, and the portal is no longer asked.
    void setDarkForTesting(bool dark);

    // The portal's value (an unsigned: 1 prefers dark, 2 light, 0 no
    // preference), unwrapped from the variants the portal nests it in; none
    // when it is no such value.
    static std::optional<bool> colorSchemeIsDark(const QVariant &value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    SystemAppearance() = default;
    void setDark(bool dark);

    bool m_dark = false;
    bool m_started = false;
    bool m_fixed = false;
};

} // namespace platform::ui
