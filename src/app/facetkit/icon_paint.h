#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>

class QPainter;

namespace facetkit {

// Draws `icon` in `rect` in one colour: the icon's shape (its alpha) filled
// with `color`, the way a glyph of an icon font takes the colour of the text
// around it. Every kit control draws its icons in its foreground colour.
void paintTintedIcon(QPainter &painter, const QIcon &icon, const QRect &rect, const QColor &color);

} // namespace facetkit

namespace facetkit {

// Draws the named kit icon (see icons.h) centred in `rect` at the rect's
// smaller side, in any colour, mirrored in a right-to-left layout where the
// icon points a direction.
void paintNamedIcon(QPainter &painter, const QString &name, const QRect &rect, const QColor &color,
                    Qt::LayoutDirection direction);

} // namespace facetkit
