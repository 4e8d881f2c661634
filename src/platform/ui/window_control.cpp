/*
 * Drives one top-level window through a weak pointer and turns its events into signals with an
 * event filter. Once the window is deleted, calls do nothing or return empty results. A close
 * request reaches eventFilter(), where m_preventClose can hold it back; destroy() raises
 * m_destroying around its own close so that the filter lets it through unreported.
 */
#include "platform/ui/window_control.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace platform::ui {

WindowControl::WindowControl(QWidget *window, QObject *parent) : QObject(parent), m_window(window)
{
    window->installEventFilter(this);
}

QRect WindowControl::bounds() const
{
    if (!m_window)
        return {};
    // pos() includes the frame and size() leaves it out, matching move() and resize() in
    // setBounds(), so a stored result can be handed back unchanged.
    return QRect(m_window->pos(), m_window->size());
}

void WindowControl::setBounds(const QRect &bounds)
{
    if (!m_window)
        return;
    m_window->move(bounds.topLeft());
    m_window->resize(bounds.size());
}

void WindowControl::setMinimumSize(const QSize &size)
{
    if (m_window)
        m_window->setMinimumSize(size);
}

void WindowControl::show()
{
    if (m_window)
        m_window->show();
}

void WindowControl::hide()
{
    if (m_window)
        m_window->hide();
}

void WindowControl::focus()
{
    if (!m_window)
        return;
    // Raising changes just the stacking order, so a minimized window is restored first.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

bool WindowControl::hasFocus() const
{
    if (!m_window)
        return false;
    if (m_window->isActiveWindow())
        return true;
    // Qt's active window can lag behind the platform's focus: when focus
    // comes back while a popup of another window is still open (the list a
    // file dialog's name field completes from), the change is never taken
    // over, and the window would read as left although it has the focus.
    const QWindow *handle = m_window->windowHandle();
    return handle && handle->isActive();
}

bool WindowControl::isVisible() const
{
    return m_window && m_window->isVisible();
}

void WindowControl::destroy()
{
    if (!m_window)
        return;
    // close() delivers its event before it returns, so the flag covers this one call.
    m_destroying = true;
    m_window->close();
    m_destroying = false;
}

QRect WindowControl::primaryDisplayVisibleArea()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize WindowControl::primaryDisplaySize()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

bool WindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        // For a top-level window the event's own position leaves out the frame; pos() agrees with
        // bounds().
        Q_EMIT moved(m_window->pos());
        break;
    case QEvent::Resize:
        Q_EMIT resized(m_window->size());
        break;
    case QEvent::WindowActivate:
        Q_EMIT focusChanged(true);
        break;
    case QEvent::WindowDeactivate:
        Q_EMIT focusChanged(false);
        break;
    case QEvent::Close:
        if (m_preventClose && !m_destroying) {
            // Ignoring the event keeps the window open, and returning true keeps it from the
            // window's own closeEvent(), which could accept it.
            event->ignore();
            Q_EMIT closeRequested();
            return true;
        }
        // A close that goes ahead is announced too, before the window handles it.
        if (!m_destroying)
            Q_EMIT closeRequested();
        break;
    default:
        break;
    }
    return false;
}

} // namespace platform::ui
