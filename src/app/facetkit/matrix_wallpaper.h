#pragma once

#include <QPixmap>
#include <QWidget>

#include <vector>

class QPainter;

namespace facetkit {

// One glyph of the rain: its grid cell, "0" or "1", and its brightness
// level (opacity level / 10).
struct MatrixRainCell {
    int column;
    int row;
    bool one;
    int level;
};

// The cells of the rain for an area, top row first in each column; the same
// size always gives the same cells.
std::vector<MatrixRainCell> matrixRainCells(const QSizeF &size);

// Paints the rain of "0" and "1" glyphs filling `size`. The same size and
// brightness always give the same picture.
void paintMatrixRain(QPainter &painter, const QSizeF &size, bool dark);

// The decorative background behind full-window pages and message lists.
// It keeps its picture and redraws only when its size or the theme's
// brightness changes, so content over it never makes it paint again.
class MatrixWallpaper : public QWidget {
    Q_OBJECT
public:
    explicit MatrixWallpaper(QWidget *parent = nullptr);

    // Renders of the picture so far (for checking that it is cached).
    int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_cache;
    bool m_cacheDark = false;
    int m_renders = 0;
};

} // namespace facetkit
