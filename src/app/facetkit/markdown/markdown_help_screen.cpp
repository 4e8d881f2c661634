/*
 * Shows a scrolling page of formatting examples, each with its source text and the rendered
 * result. The constructor builds one card per example with empty views, and render then fills
 * them, so m_cards and m_examples must keep the same order and length. render runs again when the
 * theme changes, when the text scale changes for this page or a widget around it, and when the
 * page is shown at another scale than it was last rendered for. showMarkdownHelpScreen puts the
 * page on a route and waits for that route to finish.
 */
#include "app/facetkit/markdown/markdown_help_screen.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>

namespace facetkit {

using platform::ui::Theme;

namespace {

// The example link points at a domain kept for documentation.
const char *const kExampleAddress = "https://example.com";

// A rounded box around one view: a fill, optionally a border.
class RoundedBox : public QWidget {
public:
    // The colours come as functions because they are asked for at each paint: after a theme change
    // a repaint is enough and nothing has to be set again. Without a border function no outline is
    // drawn and borderWidth has no effect.
    RoundedBox(QWidget *child, const QMargins &padding, qreal radius, std::function<QColor()> fill,
               std::function<QColor()> border = {}, qreal borderWidth = 0)
        : m_radius(radius), m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(padding);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the path moves in by half the width to keep the whole
        // stroke inside the widget. With a width of 2 the inset is 1 and the stroke covers the
        // outer 2 pixels.
        const qreal inset = m_border ? m_borderWidth / 2 : 0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
        painter.fillPath(shape, m_fill());
        if (m_border) {
            painter.setPen(QPen(m_border(), m_borderWidth));
            painter.drawPath(shape);
        }
    }

private:
    qreal m_radius;
    std::function<QColor()> m_fill;
    std::function<QColor()> m_border;
    qreal m_borderWidth;
};

// The source as plain text (never read as markup) in the monospace face.
MessageSpan sourceSpan(const QString &source, const MarkdownHelpStyle &style, qreal scale)
{
    MessageSpan span;
    span.document = std::make_unique<QTextDocument>();
    span.document->setDocumentMargin(0);
    QFont font = Theme::font(style.sourceRole, scale);
    // The role gives the size and weight, the style the face; the hint steers the fallback to
    // another fixed-width font where that family is not installed.
    font.setFamilies({style.sourceFamily});
    font.setStyleHint(QFont::Monospace);
    span.document->setDefaultFont(font);
    QTextBlockFormat block;
    // Proportional heights are percentages, so a factor of 1.5 is passed as 150.
    block.setLineHeight(style.sourceLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    QTextCharFormat chars;
    // The colour is fixed in the document at this point, which is why a theme change has to build
    // the span anew.
    chars.setForeground(ColorSpec{ColorRole::onSurface}.color());
    QTextCursor cursor(span.document.get());
    // A new document already holds one empty block. It gets the format here and takes the first
    // line; only the later lines insert a block of their own, so no empty line is left at the top.
    cursor.setBlockFormat(block);
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(block, chars);
        cursor.insertText(lines[i], chars);
    }
    return span;
}

} // namespace

// Each source is both shown as text and rendered, so its markers must be ones that MessageMarkdown
// reads. The localized name often serves as the sample too: if l10n.bold is "Bold", the source is
// "**Bold**".
QList<FormatExample> markdownHelpExamples(const MarkdownComposerL10n &l10n)
{
    return {
        {l10n.bold, QStringLiteral("**") + l10n.bold + QStringLiteral("**")},
        {l10n.italic, QStringLiteral("_") + l10n.italic + QStringLiteral("_")},
        {l10n.underline, QStringLiteral("++") + l10n.underline + QStringLiteral("++")},
        {l10n.strike, QStringLiteral("~~") + l10n.strike + QStringLiteral("~~")},
        {l10n.code, QStringLiteral("`code()`")},
        {l10n.codeBlock, QStringLiteral("```\ncode block\n```")},
        {l10n.quote, QStringLiteral("> ") + l10n.quote},
        {l10n.link, QStringLiteral("[") + l10n.link + QStringLiteral("](") + QLatin1String(kExampleAddress)
                        + QStringLiteral(")")},
        {l10n.heading, QStringLiteral("# ") + l10n.heading},
        {l10n.bulletedList, QStringLiteral("- 1\n- 2\n  - 2.1")},
        {l10n.numberedList, QStringLiteral("1. 1\n2. 2")},
        {l10n.taskList,
         QStringLiteral("- [ ] ") + l10n.taskListTodo + QStringLiteral("\n- [x] ") + l10n.taskListDone},
        {l10n.horizontalRule, QStringLiteral("—\n\n---\n\n—")},
        {l10n.tableEditorTitle, QStringLiteral("| A | B |\n| --- | --- |\n| 1 | 2 |")},
    };
}

// The examples are built from the member m_l10n, since the parameter has been moved from by then.
// This relies on m_l10n being declared before m_examples.
MarkdownHelpScreen::MarkdownHelpScreen(MarkdownComposerL10n l10n, const MarkdownHelpStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_l10n(std::move(l10n)), m_examples(markdownHelpExamples(m_l10n))
{
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(m_style.listPadding);
    columnLayout->setSpacing(m_style.entryGap);

    m_intro = sheetLabel(m_l10n.helpIntro, m_style.introRole, -1, m_style.intro);
    m_intro->setContentsMargins(0, 0, 0, m_style.introBottom);
    columnLayout->addWidget(m_intro);

    const MarkdownHelpStyle &s = m_style;
    for (const FormatExample &example : std::as_const(m_examples)) {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(s.cardPadding);
        layout->setSpacing(s.innerGap);
        Card card{};
        card.title = sheetLabel(example.title, s.titleRole, s.titleWeight, ColorSpec{ColorRole::onSurface});
        layout->addWidget(card.title);

        card.source = new MessageTextView;
        // What to type can be selected and copied with the usual menu.
        card.source->setContextMenuPolicy(Qt::DefaultContextMenu);
        // The paint functions hold copies of the style values. The boxes are child widgets,
        // destroyed only after this class's members, so they must not refer to m_style.
        layout->addWidget(new RoundedBox(card.source, s.sourcePadding, s.sourceRadius,
                                         [fill = s.sourceFill] { return fill.color(); }));

        card.preview = new MessageTextView;
        layout->addWidget(new RoundedBox(
            card.preview, s.previewPadding, s.previewRadius,
            [palette = s.previewPalette] { return palette.incoming(currentBrightness()); },
            [border = s.previewBorder] { return border.color(); }, s.previewBorderWidth));

        columnLayout->addWidget(listItemTile(content));
        m_cards.append(card);
    }
    // The stretch takes the spare height, so on a tall page the cards stay together at the top.
    columnLayout->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setWidget(column);
    // The column follows the viewport's width; with the horizontal bar switched off, its content
    // has to fit that width by wrapping.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the column paints a background, so the fill from paintEvent shows
    // through. This has to follow setWidget, which turns the column's automatic fill on.
    m_scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appScreenBar(m_l10n.helpTitle));
    layout->addWidget(m_scroll, 1);

    // The cards must all exist by now, as render goes through m_cards.
    render();
    // render renews the colours stored in the documents; update repaints the colours that are read
    // while painting.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        render();
        update();
    });
    connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this, [this](QWidget *scope) {
        // A change counts only if it was made on this page or on a widget that contains it. A null
        // scope is ignored.
        if (scope == this || (scope && scope->isAncestorOf(this)))
            render();
    });
}

// Both boxes are drawn for the theme and text scale of the moment: the
// preview like a message bubble of the same brightness.
void MarkdownHelpScreen::render()
{
    const qreal scale = platform::ui::TextScale::resolve(this);
    // Kept so that event can tell whether the page was rendered for another scale than the one it
    // is shown at.
    m_renderedScale = scale;
    const Brightness brightness = currentBrightness();
    // The colours build on each other: the bubble fill decides the text colour, and the text
    // colour then goes into the quote and code colours.
    const QColor fill = m_style.previewPalette.incoming(brightness);
    const QColor text = m_style.previewPalette.textOn(fill);
    const TextStyle base{Theme::font(m_style.previewRole, scale), text};
    const MessageQuoteChrome quote = MessageMarkdown::quoteChromeForBubble(brightness, text);
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        const QString &source = m_examples[i].source;
        m_cards[i].source->setSpan(sourceSpan(source, m_style, scale));
        // No link callback: the example link is not tappable.
        m_cards[i].preview->setSpan(MessageMarkdown::toTextSpan(source, base, faded(text, m_style.previewCodeAlpha),
                                                                text, quote.bar, quote.tint, quote.foreground));
    }
}

// The constructor renders before the page is in its window, so the scale is resolved again at each
// show and the documents are rebuilt only if it differs. The event still goes on to QWidget.
bool MarkdownHelpScreen::event(QEvent *event)
{
    // The scale of the window it lands in is known once it is shown.
    if (event->type() == QEvent::Show && !qFuzzyCompare(platform::ui::TextScale::resolve(this), m_renderedScale))
        render();
    return QWidget::event(event);
}

void MarkdownHelpScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_style.background.color());
}

QCoro::Task<void> showMarkdownHelpScreen(QWidget *context, MarkdownComposerL10n l10n)
{
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page, new MarkdownHelpScreen(std::move(l10n)));
    route->setEscapeDismissible(true);
    // The page has no result to give, so whatever the route completes with is dropped and only the
    // waiting matters.
    auto page = platform::ui::Navigator::of(context, true)->push<std::any>(route);
    co_await std::move(page);
}

} // namespace facetkit
