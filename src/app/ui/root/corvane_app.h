#pragma once

#include "app/ui/shared/settings_scope.h"
#include "platform/ui/key_dispatcher.h"
#include "platform/ui/theme.h"

#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>

namespace platform::ui {
class Navigator;
class WindowControl;
} // namespace platform::ui

namespace corvane {

class CloseSequence;
class RootLockSteps;
class ThemeCrossfade;
class LocaleScope;
class QtTranslations;

// Whether a key event toggles the theme: Z pressed (not repeated) with
// Control and Shift and without Meta or Alt; in a text field Control+Shift+Z
// is Redo and stays the field's.
bool isThemeToggleKey(const platform::ui::KeyEvent &event, bool inEditableText);
// The brightness a toggle switches to: light from dark (also from the
// system mode while the desktop is dark), else dark.
ThemeMode toggledThemeMode(ThemeMode current, bool systemIsDark);
// The brightness a theme mode shows.
platform::ui::Brightness brightnessOf(ThemeMode mode, bool systemIsDark);

// The application root: it lives for the whole run. It holds the interface
// settings and applies them (theme, language, text scale), the root
// navigator whose first page is the start-up gate, the theme toggle key and
// the Escape chain. Given the window's control (the real program), it also
// starts the local API and runs the close sequence when the window is asked
// to close.
class CorvaneApp : public QWidget {
    Q_OBJECT
public:
    explicit CorvaneApp(platform::ui::WindowControl *window = nullptr, QWidget *parent = nullptr);
    ~CorvaneApp() override;

    CorvaneSettingsScope *settings() const { return m_settings; }
    platform::ui::Navigator *navigator() const { return m_navigator; }

    // Applies the stored settings; runs once at start (not awaited there).
    QCoro::Task<void> loadSettings();
    void toggleThemeBrightness();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applySettings(const CorvaneSettingsScope::Values &previous, bool force);
    // With `animate` the old look fades out over the new one.
    void applyTheme(bool animate);
    void applyTextScale();
    bool onHardwareKey(const platform::ui::KeyEvent &event);
    void startLocalApi();
    void stopLocalApi();

    QPointer<platform::ui::WindowControl> m_window;
    CorvaneSettingsScope *m_settings;
    LocaleScope *m_locale;
    QtTranslations *m_qtTranslations;
    platform::ui::Navigator *m_navigator;
    std::unique_ptr<CloseSequence> m_closeSequence;
    platform::ui::KeyHandlerRegistration m_keyHandler;
    bool m_localApiStarted = false;
    // Away detection, the dialog gate and pairing confirmation.
    RootLockSteps *m_lockSteps = nullptr;
    // The window that holds the interface text scale.
    QPointer<QWidget> m_scaledWindow;
    QPointer<ThemeCrossfade> m_crossfade;
};

} // namespace corvane
