#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace facetkit {

// Tells a tap from a long press on one widget, as list rows take them: a
// primary press held for `longPressMs` is a long press, and the release that
// ends it is then no tap; a secondary click is a long press at once; a
// release outside the widget is nothing. It watches the widget's mouse
// presses and releases itself, so the widget handles none of them; other
// buttons reach the widget as before.
class PressGesture : public QObject {
    Q_OBJECT
public:
    // Either action may be empty; a tap may delete the widget.
    PressGesture(QWidget *widget, int longPressMs, std::function<void()> onTap, std::function<void()> onLongPress);

    // The primary button is held on the widget: it draws its pressed look.
    bool pressed() const { return m_pressed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    QTimer m_longPress;
    bool m_pressed = false;
    bool m_longPressed = false;
};

} // namespace facetkit
