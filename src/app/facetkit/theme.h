#pragma once

#include "platform/ui/theme.h"

#include <QPalette>

class QApplication;

namespace facetkit {

struct SnackBarTheme {
    bool floating = true;
    qreal cornerRadius = 8;
};
SnackBarTheme appSnackBarTheme();

// The application theme of one brightness: the palette the standard widgets
// draw with, built from the theme's role colours and the kit's accent.
struct AppTheme {
    platform::ui::Brightness brightness;
    QPalette palette;
    QColor hintColor;           // on-surface-variant at 50 %
    QColor selectionColor;      // the accent at 40 % (dark) or 25 % (light)
    QColor appBarIconColor;     // the accent
    SnackBarTheme snackBar;
};
AppTheme buildAppTheme(platform::ui::Brightness brightness);

// Gives the application the theme of the current brightness and the kit's
// fonts, and follows every later change of the brightness.
void applyAppTheme(QApplication &app);

} // namespace facetkit
