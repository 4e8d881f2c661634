/*
 * Holds the one installed window behind a guarded pointer and adapts a WindowControl to the focus
 * interface, passing its focus signal on and throwing StateError once the control has been
 * destroyed.
 */
#include "app/ui/lock/window_focus.h"

#include "platform/core/errors.h"
#include "platform/ui/window_control.h"

namespace corvane {

namespace {

QPointer<AppWindowFocus> &installed()
{
    static QPointer<AppWindowFocus> window;
    return window;
}

} // namespace

AppWindowFocus *AppWindowFocus::current()
{
    return installed();
}

void AppWindowFocus::install(AppWindowFocus *window)
{
    installed() = window;
}

WindowControlFocus::WindowControlFocus(platform::ui::WindowControl *control, QObject *parent)
    : AppWindowFocus(parent), m_control(control)
{
    connect(control, &platform::ui::WindowControl::focusChanged, this, &AppWindowFocus::focusChanged);
}

WindowControlFocus::~WindowControlFocus()
{
    // Only the installed object empties the slot, so destroying an older one leaves its
    // replacement in place.
    if (current() == this)
        install(nullptr);
}

bool WindowControlFocus::hasFocus() const
{
    if (!m_control)
        throw platform::StateError(QStringLiteral("The window is gone"));
    return m_control->hasFocus();
}

void WindowControlFocus::showAndFocus()
{
    if (!m_control)
        throw platform::StateError(QStringLiteral("The window is gone"));
    m_control->show();
    m_control->focus();
}

} // namespace corvane
