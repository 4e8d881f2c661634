#pragma once

// The formatting help page: for each feature of the message dialect, its
// name, the text to type (selectable) and the message as it will look.

#include "app/facetkit/markdown/markdown_l10n.h"
#include "app/facetkit/style_markdown.h"

#include <QList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QLabel;
class QScrollArea;

namespace facetkit {

class MessageTextView;

struct FormatExample {
    QString title;
    QString source;
};

// The page's examples in the order it shows them.
QList<FormatExample> markdownHelpExamples(const MarkdownComposerL10n &l10n);

class MarkdownHelpScreen : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownHelpScreen(MarkdownComposerL10n l10n, const MarkdownHelpStyle &style = st::markdownHelp(),
                                QWidget *parent = nullptr);

    QLabel *introLabel() const { return m_intro; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // One card per example, in order: its title, source box and preview.
    struct Card {
        QLabel *title;
        MessageTextView *source;
        MessageTextView *preview;
    };
    const QList<Card> &cards() const { return m_cards; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void render();

    const MarkdownHelpStyle m_style;
    const MarkdownComposerL10n m_l10n;
    QList<FormatExample> m_examples;
    QLabel *m_intro = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<Card> m_cards;
    qreal m_renderedScale = 0;
};

// Pushes the page on the root navigator over `context`; completes when it
// is closed.
QCoro::Task<void> showMarkdownHelpScreen(QWidget *context, MarkdownComposerL10n l10n);

} // namespace facetkit
