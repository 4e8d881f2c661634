/*
 * Lays out the words as numbered chips and paints them. The height reported to the layout and the
 * painted chips come from the same rectangle computation, so the space reserved matches the rows
 * drawn. Nothing is cached: sizes are measured from the current font each time, so a font change
 * only has to invalidate the geometry, and a theme change only repaints. The style is held by
 * reference and must outlive the widget.
 */
#include "app/ui/onboarding/seed_words_view.h"

#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace corvane {

SeedWordsView::SeedWordsView(const QStringList &words, const facetkit::SeedCreateStyle &style, QWidget *parent)
    : QWidget(parent), m_words(words), m_style(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    platform::ui::TextScale::setTextRole(this, style.chipRole);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

QString SeedWordsView::chipText(int index, const QString &word)
{
    return QString::number(index + 1) + QStringLiteral(". ") + word;
}

QSize SeedWordsView::chipSize(int index) const
{
    const QFontMetricsF metrics(font());
    const QMargins &pad = m_style.chipPadding;
    // Rounded up before the padding is added, so a text 41.3 wide gets 42 pixels instead of losing
    // its edge.
    return {int(std::ceil(metrics.horizontalAdvance(chipText(index, m_words[index])))) + pad.left() + pad.right(),
            int(std::ceil(metrics.height())) + pad.top() + pad.bottom()};
}

QList<QRect> SeedWordsView::chipRectsFor(int width) const
{
    QList<QRect> rects;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_words.size(); ++i) {
        const QSize size = chipSize(i);
        // The x > 0 test lets a chip wider than the row stand alone without an empty row above it.
        // With width 100, gap 8 and chips 40 wide, the second ends at 88; the third would end at
        // 136, so it starts a new row.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + m_style.chipGap;
            rowHeight = 0;
        }
        // Positions are counted from the left and then mirrored for right-to-left: in width 100, a
        // chip 40 wide at x = 0 moves to 60. Only the horizontal extent matters for this, so the
        // height just has to be large.
        rects.append(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1 << 20),
                                        QRect(QPoint(x, y), size)));
        x += size.width() + m_style.chipGap;
        rowHeight = qMax(rowHeight, size.height());
    }
    return rects;
}

int SeedWordsView::heightForWidth(int width) const
{
    int bottom = 0;
    // QRect::bottom() is the last row of pixels inside, one less than top plus height, hence the +
    // 1. Without words the height is 0.
    for (const QRect &rect : chipRectsFor(width))
        bottom = qMax(bottom, rect.bottom() + 1);
    return bottom;
}

QSize SeedWordsView::sizeHint() const
{
    return {360, heightForWidth(360)};
}

QSize SeedWordsView::minimumSizeHint() const
{
    // As for wrapped text, the least height is one row: a column or scroll
    // area asks heightForWidth for the width it gives, whereas the height
    // at the narrowest width (a chip a row) would be a floor under every
    // layout and push the page into scrolling.
    QSize least;
    for (int i = 0; i < m_words.size(); ++i)
        least = least.expandedTo(chipSize(i));
    return least;
}

bool SeedWordsView::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    return QWidget::event(event);
}

void SeedWordsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> rects = chipRects();
    for (int i = 0; i < rects.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.chip.color());
        painter.drawRoundedRect(rects[i], m_style.chipRadius, m_style.chipRadius);
        // The number and the word read left to right in every language: the
        // words are the English list's.
        QTextLayout text(chipText(i, m_words[i]), font());
        QTextOption option(Qt::AlignLeft);
        option.setTextDirection(Qt::LeftToRight);
        text.setTextOption(option);
        text.beginLayout();
        QTextLine line = text.createLine();
        // The chip was measured for its whole text, so the line is made wide enough never to
        // break; only this first line is drawn.
        line.setLineWidth(1e6);
        text.endLayout();
        const QRect inner = rects[i].marginsRemoved(m_style.chipPadding);
        const qreal top = inner.top() + (inner.height() - line.height()) / 2;
        painter.setPen(m_style.chipText.color());
        text.draw(&painter, QPointF(inner.left(), top));
    }
}

} // namespace corvane
