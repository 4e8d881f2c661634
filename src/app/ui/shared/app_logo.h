#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace corvane {

// An SVG of the program's resources drawn `size` by `size`, sharp at the
// given pixel ratio.
QPixmap svgPixmap(const QString &resource, int size, qreal devicePixelRatio = 1.0);

// The program's logo (a mark in the accent colour), `size` by `size`.
QPixmap appLogoPixmap(int size, qreal devicePixelRatio = 1.0);

// The logo as a view: a label that shows it at `size`, sharp at the
// screen's pixel ratio.
QLabel *appLogo(int size = 180, QWidget *parent = nullptr);

// The window's icon, in the sizes window managers ask for.
QIcon appLogoIcon();

} // namespace corvane
