#pragma once

// The marks of the maker's other products and of the companion messenger,
// drawn from the SVGs beside the program's own logo.

#include <QLabel>
#include <QPixmap>

namespace corvane {

enum class ProductMark { talvin, pellumo, retyvo };

// The mark `size` by `size`, sharp at the given pixel ratio.
QPixmap productMarkPixmap(ProductMark mark, int size, qreal devicePixelRatio = 1.0);

// The mark as a fixed-size label named for screen readers.
QLabel *productMark(ProductMark mark, int size, QWidget *parent = nullptr);

} // namespace corvane
