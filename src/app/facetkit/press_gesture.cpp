/*
 * Turns one widget's mouse events into tap and long-press actions through an event filter. A left
 * press starts a single-shot timer; whichever comes first, timeout or release, decides the
 * outcome, and m_longPressed carries that decision to the release. Events it uses are accepted and
 * stopped here.
 */
#include "app/facetkit/press_gesture.h"

#include <QMouseEvent>
#include <QWidget>

namespace facetkit {

PressGesture::PressGesture(QWidget *widget, int longPressMs, std::function<void()> onTap,
                           std::function<void()> onLongPress)
    : QObject(widget), m_widget(widget), m_onTap(std::move(onTap)), m_onLongPress(std::move(onLongPress))
{
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(longPressMs);
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        // Set before the action runs: if the action opens an event loop of its own, the release
        // may arrive inside it and must already count as no tap.
        m_longPressed = true;
        if (m_onLongPress)
            m_onLongPress();
    });
    widget->installEventFilter(this);
}

bool PressGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    // A double click's second press counts as a press of its own, as
    // QWidget would hand it on.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            mouse->accept();
            if (m_onLongPress)
                m_onLongPress();
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        mouse->accept();
        m_pressed = true;
        m_longPressed = false;
        m_longPress.start();
        m_widget->update();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release without a left press seen here goes on to the widget.
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        mouse->accept();
        m_pressed = false;
        m_longPress.stop();
        m_widget->update();
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it, hence the test against its rect.
        if (!m_longPressed && m_widget->rect().contains(mouse->position().toPoint()) && m_onTap)
            m_onTap(); // may delete the widget, and this with it: nothing follows
        return true;
    }
    return false;
}

} // namespace facetkit
