#pragma once

#include <QObject>
#include <QPointer>

namespace platform::ui {
class WindowControl;
}

namespace corvane {

// The application's window as the lock logic sees it: whether it has the
// keyboard focus, bringing it to the front, and its focus events. The root
// installs one over its window; tests install a fake.
class AppWindowFocus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws when the window cannot tell.
    virtual bool hasFocus() const = 0;
    // Shows the window and gives it the keyboard; throws when it cannot.
    virtual void showAndFocus() = 0;

    // The installed window, or null (then nothing can be asked of it).
    static AppWindowFocus *current();
    // Not owned; null removes it. A destroyed window removes itself.
    static void install(AppWindowFocus *window);

Q_SIGNALS:
    void focusChanged(bool focused);
};

// The real window, through its WindowControl.
class WindowControlFocus : public AppWindowFocus {
    Q_OBJECT
public:
    explicit WindowControlFocus(platform::ui::WindowControl *control, QObject *parent = nullptr);
    ~WindowControlFocus() override;

    bool hasFocus() const override;
    void showAndFocus() override;

private:
    QPointer<platform::ui::WindowControl> m_control;
};

} // namespace corvane
