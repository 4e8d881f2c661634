#pragma once

#include <QString>

class QWidget;

namespace platform::ui {

// Qt shows a tooltip as rich text when it merely looks like markup; text
// from data must never be read that way.
QString plainToolTip(const QString &text);
void setPlainToolTip(QWidget *widget, const QString &text);

} // namespace platform::ui
