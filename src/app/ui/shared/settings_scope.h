#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace corvane {

enum class ThemeMode { system, light, dark };

// The stored form of a theme mode: "dark", "light" or "system"; reading
// "light" gives light, "dark" gives dark and anything else (nothing stored
// included) gives system.
QString themeModeKey(ThemeMode mode);
ThemeMode themeModeFromKey(const QString &key);

// The interface settings of the running root, handed to every screen: the
// theme mode, the chosen language (none follows the system), the interface
// text scale, the chats' own text scale and whether chats use it. A setter
// changes the value at once (changed() tells the root and every screen,
// which apply it without rebuilding anything) and then stores it; it never
// waits for the store.
class CorvaneSettingsScope : public QObject {
    Q_OBJECT
public:
    struct Values {
        ThemeMode themeMode = ThemeMode::system;
        std::optional<QString> localeCode;
        double textScale = 1.0;
        double chatTextScale = 1.0;
        bool chatTextScaleOn = false;

        friend bool operator==(const Values &, const Values &) = default;
    };

    explicit CorvaneSettingsScope(QObject *parent = nullptr);
    ~CorvaneSettingsScope() override;

    // The scope of the window that holds `context` (the running root's);
    // nullptr when there is none.
    static CorvaneSettingsScope *maybeOf(const QWidget *context);

    const Values &values() const { return m_values; }
    ThemeMode themeMode() const { return m_values.themeMode; }
    std::optional<QString> localeCode() const { return m_values.localeCode; }
    double textScale() const { return m_values.textScale; }
    double chatTextScale() const { return m_values.chatTextScale; }
    bool chatTextScaleOn() const { return m_values.chatTextScaleOn; }
    // The factor chats use: the chat text scale while it is on, else the
    // interface's.
    double effectiveChatTextScale() const;

    void setThemeMode(ThemeMode mode);
    // None or empty follows the system (and removes the stored choice).
    void setLocaleCode(const std::optional<QString> &code);
    void setTextScale(double scale);
    void setChatTextScale(double scale);
    // Switching on for the first time while the chat scale is still exactly
    // 1.0 starts the chats at the interface's current scale (and stores it).
    void setChatTextScaleOn(bool on);

    // Takes every value at once without storing (the root's load at start).
    void load(const Values &values);
    // The stored values (defaults where nothing is stored); a store that
    // fails to read is logged and gives the default.
    static Values readStored();

Q_SIGNALS:
    // At least one value differs from before; `previous` holds the old ones.
    void changed(const corvane::CorvaneSettingsScope::Values &previous);

private:
    void update(const Values &next);

    Values m_values;
};

} // namespace corvane
