#pragma once

#include "app/facetkit/style_fields.h"
#include "app/facetkit/tokens.h"

#include <QList>
#include <QWidget>

namespace facetkit {

struct HighlightSpan {
    int start;
    int length;
    bool marked;
    friend bool operator==(const HighlightSpan &, const HighlightSpan &) = default;
};

// The pieces of `text` around every occurrence of the trimmed query, found
// case-insensitively in the text itself (so the marks keep the text's own
// letters and lengths), left to right and never overlapping. A blank query
// gives the whole text as one plain piece.
QList<HighlightSpan> highlightSpans(const QString &text, const QString &query);

// One line of plain text with every occurrence of the query marked, cut
// with an ellipsis when it does not fit. Painted, never rich text: whatever
// the name or the query holds is shown as typed.
class HighlightedText : public QWidget {
    Q_OBJECT
public:
    HighlightedText(const QString &text, const QString &query, const TextStyle &style,
                    const HighlightedTextStyle &marks = st::highlightedText(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    const QList<HighlightSpan> &spans() const { return m_spans; }
    void setQuery(const QString &query);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QList<HighlightSpan> m_spans;
    TextStyle m_style;
    HighlightedTextStyle m_marks;
};

HighlightedText *buildHighlightedText(const QString &text, const QString &query, const TextStyle &style);

} // namespace facetkit
