#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace platform::ui {

// Paints a plain widget's background in one colour (pages and panes that
// have no painter of their own). A scroll area's viewport fills with its
// own role (Base), not Window: the colour goes to the role it fills with.
inline void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(widget->backgroundRole(), color);
    widget->setPalette(palette);
}

} // namespace platform::ui
