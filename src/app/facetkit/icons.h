#pragma once

#include "platform/ui/theme.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QString>

namespace facetkit {

// The Material icons of the interface, by name ("info", "arrow_back"): the
// SVG files copied into the kit's resource by tools/material_icons. Drawn at
// `size` logical pixels in the colour of `role`; an icon that points a
// direction is mirrored in a right-to-left layout. An unknown name is a
// programming error (ArgumentError).
QPixmap iconPixmap(const QString &name, int size, platform::ui::ColorRole role,
                   Qt::LayoutDirection direction = QGuiApplication::layoutDirection(),
                   qreal devicePixelRatio = 1.0);

// The same in a colour of its own (the kit's fixed accent or red).
QPixmap iconPixmap(const QString &name, int size, const QColor &color,
                   Qt::LayoutDirection direction = QGuiApplication::layoutDirection(),
                   qreal devicePixelRatio = 1.0);

// Whether the named icon is drawn mirrored in right-to-left layouts.
bool iconIsMirrored(const QString &name);

} // namespace facetkit
