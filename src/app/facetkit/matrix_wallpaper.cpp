/*
 * Draws a still picture of falling columns of digits and keeps it as a pixmap. matrixRainCells
 * turns a size into a list of cells with brightness levels, and paintMatrixRain draws those over a
 * filled background. MatrixWallpaper renders that into its cache when the size, pixel ratio or
 * brightness no longer matches, and otherwise copies the exposed part.
 */
#include "app/facetkit/matrix_wallpaper.h"

#include "app/facetkit/style_messages.h"
#include "platform/ui/theme.h"

#include <QPainter>
#include <QPaintEvent>
#include <QStaticText>

#include <cmath>
#include <random>

namespace facetkit {

namespace {

// A generator whose sequence is fixed by the C++ standard, so the picture is
// the same on every machine.
class Draws {
public:
    explicit Draws(unsigned seed) : m_engine(seed) {}
    // Takes the remainder of the raw engine output because the standard's distributions may give
    // different numbers from one library to another. The bound must be above zero.
    int below(int bound) { return int(m_engine() % std::uint32_t(bound)); }

private:
    std::mt19937 m_engine;
};

constexpr unsigned kSeed = 1999;

} // namespace

std::vector<MatrixRainCell> matrixRainCells(const QSizeF &size)
{
    const MatrixWallpaperStyle &style = st::matrixWallpaper();
    const int columns = int(std::ceil(size.width() / style.columnWidth));
    const int rows = int(std::ceil(size.height() / style.rowHeight));
    std::vector<MatrixRainCell> cells;
    if (columns <= 0 || rows <= 0)
        return cells;
    cells.reserve(std::size_t(columns) * std::size_t(rows));
    // The picture depends on the order and number of draws, so an added, removed or moved draw
    // changes the cells after it.
    Draws draws(kSeed);
    for (int i = 0; i < columns; ++i) {
        const int head = draws.below(rows);
        const int trail = 4 + draws.below(10);
        for (int j = 0; j < rows; ++j) {
            const bool one = draws.below(2) == 0;
            // The trail runs up from the head and wraps round from the
            // bottom when it passes the top.
            int distance = head - j;
            // With 20 rows and the head at row 3, row 18 gives -15, which wraps to 5 steps behind
            // the head.
            if (distance < 0)
                distance += rows;
            int level;
            // The head gets 10 and the trail fades from about 7 to 1: 5 steps into a trail of 10
            // gives 7 - 3 = 4. Beyond the trail about one cell in ten gets 3 and the others 1.
            if (distance == 0)
                level = 10;
            else if (distance <= trail)
                level = std::clamp(int(std::lround(7.0 - 6.0 * distance / trail)), 1, 7);
            else
                level = draws.below(10) == 0 ? 3 : 1;
            cells.push_back({i, j, one, level});
        }
    }
    return cells;
}

void paintMatrixRain(QPainter &painter, const QSizeF &size, bool dark)
{
    const MatrixWallpaperStyle &style = st::matrixWallpaper();
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    const QColor background = style.background.color(brightness);
    const QColor glyphColor = style.glyph.color(brightness);
    painter.fillRect(QRectF(QPointF(0, 0), size), background);
    const std::vector<MatrixRainCell> cells = matrixRainCells(size);
    if (cells.empty())
        return;

    QFont font;
    font.setFamilies(platform::ui::Theme::fontFamilies());
    font.setPixelSize(style.glyphPixelSize);
    font.setWeight(platform::ui::fontWeight(style.glyphWeight));
    painter.save();
    painter.setFont(font);
    // Each glyph is laid out once per paint and then only drawn.
    QStaticText glyphs[2] = {QStaticText(QStringLiteral("0")), QStaticText(QStringLiteral("1"))};
    for (QStaticText &glyph : glyphs) {
        glyph.setTextFormat(Qt::PlainText);
        glyph.prepare(QTransform(), font);
    }
    for (const MatrixRainCell &cell : cells) {
        QColor color = glyphColor;
        // This replaces the glyph colour's own alpha.
        color.setAlphaF(cell.level / 10.0);
        painter.setPen(color);
        painter.drawStaticText(
            QPointF(style.columnWidth * cell.column + style.glyphInset, style.rowHeight * cell.row),
            glyphs[cell.one ? 1 : 0]);
    }
    painter.restore();
}

MatrixWallpaper::MatrixWallpaper(QWidget *parent) : QWidget(parent)
{
    // Qt then skips clearing the background, so paintEvent has to cover the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] {
        if (m_cacheDark != platform::ui::Theme::instance().isDark())
            update();
    });
}

void MatrixWallpaper::paintEvent(QPaintEvent *event)
{
    const bool dark = platform::ui::Theme::instance().isDark();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_cache.size() != pixels || m_cacheDark != dark || !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        // At least one pixel each way, because a painter cannot open on a null pixmap.
        m_cache = QPixmap(pixels.expandedTo(QSize(1, 1)));
        m_cache.setDevicePixelRatio(ratio);
        QPainter cachePainter(&m_cache);
        cachePainter.setRenderHint(QPainter::TextAntialiasing);
        // The cache carries the pixel ratio, so the size is passed in logical units, not pixels.
        paintMatrixRain(cachePainter, QSizeF(size()), dark);
        m_cacheDark = dark;
        ++m_renders;
    }
    QPainter painter(this);
    // The source rectangle is in the pixmap's own pixels: at a ratio of 1.5, x 100 and width 40
    // become 150 and 60.
    painter.drawPixmap(event->rect(), m_cache, QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio));
}

} // namespace facetkit
