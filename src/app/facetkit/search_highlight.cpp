/*
 * Finds the places where a query occurs in a text and paints the text on one line with those
 * places on a coloured background. highlightSpans() cuts the text into pieces that cover it
 * without gaps; HighlightedText keeps them and turns the marked ones into QTextLayout formats on
 * each paint. Spans count positions in the full text, so painting has to clip them when the line
 * is cut.
 */
#include "app/facetkit/search_highlight.h"

#include <QPainter>
#include <QTextLayout>

namespace facetkit {

QList<HighlightSpan> highlightSpans(const QString &text, const QString &query)
{
    const QString needle = query.trimmed();
    if (needle.isEmpty() || text.isEmpty())
        return text.isEmpty() ? QList<HighlightSpan>{} : QList<HighlightSpan>{{0, int(text.size()), false}};
    QList<HighlightSpan> spans;
    qsizetype position = 0;
    // The search goes on behind each match, so matches cannot overlap. As start and length, "Anna
    // Banana" with "an" gives (0, 2) marked, (2, 4) plain, (6, 2) and (8, 2) marked, and (10, 1)
    // plain.
    while (position < text.size()) {
        const qsizetype found = text.indexOf(needle, position, Qt::CaseInsensitive);
        if (found < 0) {
            spans.append({int(position), int(text.size() - position), false});
            break;
        }
        if (found > position)
            spans.append({int(position), int(found - position), false});
        spans.append({int(found), int(needle.size()), true});
        position = found + needle.size();
    }
    return spans;
}

HighlightedText::HighlightedText(const QString &text, const QString &query, const TextStyle &style,
                                 const HighlightedTextStyle &marks, QWidget *parent)
    : QWidget(parent), m_text(text), m_spans(highlightSpans(text, query)), m_style(style), m_marks(marks)
{
    setFont(style.font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HighlightedText::setQuery(const QString &query)
{
    // A new query changes only the marks, not the size, so a repaint is enough.
    m_spans = highlightSpans(m_text, query);
    update();
}

QSize HighlightedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize HighlightedText::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the line; paintEvent() then cuts the text.
    return {0, QFontMetrics(font()).height()};
}

void HighlightedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // Cut at the end with an ellipsis; the marks keep their places in the
    // part that remains.
    QString shown = m_text;
    // `kept` counts the leading characters of the full text that are still shown: "Annual…" gives
    // 6. A mark of 5 characters at position 4 is then shortened to 2, and one starting at 6 or
    // later is skipped.
    int kept = int(m_text.size());
    if (metrics.horizontalAdvance(m_text) > width()) {
        shown = metrics.elidedText(m_text, Qt::ElideRight, width());
        const QChar ellipsis(0x2026);
        kept = shown.endsWith(ellipsis) ? int(shown.size()) - 1 : int(shown.size());
        if (!m_text.startsWith(shown.left(kept)))
            kept = 0; // an eliding that reordered the text: marks are dropped, the text stays
    }
    QList<QTextLayout::FormatRange> formats;
    for (const HighlightSpan &span : m_spans) {
        if (!span.marked || span.start >= kept)
            continue;
        QTextLayout::FormatRange range;
        range.start = span.start;
        range.length = qMin(span.length, kept - span.start);
        range.format.setBackground(m_marks.mark.color());
        formats.append(range);
    }
    QTextLayout layout(shown, font());
    // Left alignment keeps QTextLayout from shifting the line itself, as x below already does that
    // for right to left.
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width());
        // At the start of the line: the right edge in right to left.
        const qreal x = layoutDirection() == Qt::RightToLeft ? width() - line.naturalTextWidth() : 0;
        line.setPosition(QPointF(x, (height() - line.height()) / 2));
    }
    layout.endLayout();
    painter.setPen(m_style.color);
    layout.draw(&painter, QPointF(0, 0));
}

HighlightedText *buildHighlightedText(const QString &text, const QString &query, const TextStyle &style)
{
    return new HighlightedText(text, query, style);
}

} // namespace facetkit
