#pragma once

class QWidget;

namespace facetkit {

// Gives a label the name style (AppFonts::nameStyle) at its own text scale,
// and keeps it there when it is placed, shown, rescaled or the theme changes.
void setNameStyle(QWidget *label);

} // namespace facetkit
