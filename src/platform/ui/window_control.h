#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace platform::ui {

// Control of one top-level window: its bounds, focus, showing and hiding,
// and a say over closing. Events arrive as signals.
class WindowControl : public QObject {
    Q_OBJECT
public:
    explicit WindowControl(QWidget *window, QObject *parent = nullptr);

    QWidget *window() const { return m_window; }

    // Bounds are the frame's position and the inner size, in logical pixels.
    QRect bounds() const;
    void setBounds(const QRect &bounds);
    void setMinimumSize(const QSize &size);

    void show();
    void hide();
    // Brings the window forward and gives it the keyboard.
    void focus();
    bool hasFocus() const;
    bool isVisible() const;

    // While set, a close request (the title bar's button, the window
    // manager) is not carried out; closeRequested() is emitted instead and
    // the owner decides, for instance after saving, calling destroy().
    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    bool preventClose() const { return m_preventClose; }
    // Closes the window for good, whatever preventClose says.
    void destroy();

    // The visible area of the primary display (without panels and docks).
    static QRect primaryDisplayVisibleArea();
    static QSize primaryDisplaySize();

Q_SIGNALS:
    void moved(QPoint position);
    void resized(QSize size);
    void focusChanged(bool focused);
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_destroying = false;
};

} // namespace platform::ui
