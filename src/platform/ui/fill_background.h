#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace platform::ui {

// Paints a plain widget's background in one colour (pages and panes that
// have no painter of their own).
inline void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace platform::ui
