/*
 * Shows one rendered message as read-only text that sizes itself to its content, with boxes
 * painted underneath. setSpan installs a span's document and drops the cached measures; the size
 * methods then measure by laying out that same document at a trial width and putting the old width
 * back. Clicks and tooltips both resolve an anchor's href to an entry in the span's links. On a
 * repaint the boxes are drawn first and QTextBrowser draws the text over them.
 */
#include "app/facetkit/markdown/message_text_view.h"

#include "app/facetkit/markdown/markdown_style.h"
#include "app/facetkit/style_messages.h"
#include "platform/ui/plain_text.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QToolTip>

namespace facetkit {

MessageTextView::MessageTextView(QWidget *parent) : QTextBrowser(parent)
{
    // With this off, a click only emits anchorClicked; otherwise the browser would try to load an
    // href such as "0" as a document.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth only when the size policy asks for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, &MessageTextView::onAnchorClicked);
    // An empty span gives the view a zero-margin document from the start, so the size methods have
    // something to measure before the first message.
    setSpan(MessageSpan{});
}

MessageTextView::~MessageTextView()
{
    // The document belongs to the span; the view must let go of it first.
    setDocument(nullptr);
}

void MessageTextView::setSpan(MessageSpan span)
{
    // A span without a document gets an empty one, so m_span.document is set from here on.
    if (!span.document) {
        span.document = std::make_unique<QTextDocument>();
        span.document->setDocumentMargin(0);
    }
    setDocument(span.document.get());
    connect(span.document.get(), &QTextDocument::contentsChanged, this, &MessageTextView::forgetMeasures);
    m_span = std::move(span); // frees the old document once the view has let go of it
    forgetMeasures();
    // Link interaction is enabled only when there are links; plain messages keep mouse and
    // keyboard selection.
    setTextInteractionFlags(m_span.links.empty() ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                 : Qt::TextBrowserInteraction);
    updateGeometry();
    viewport()->update();
}

// Const for callers, yet a cache miss lays out the live document at the trial width, so the old
// width has to be restored before returning.
int MessageTextView::heightForWidth(int width) const
{
    for (const auto &[known, height] : m_heights) {
        if (known == width)
            return height;
    }
    QTextDocument *doc = document();
    const qreal old = doc->textWidth();
    // Setting a width lays the document out again even when it is the same.
    if (old != width)
        doc->setTextWidth(width);
    // Rounded up so that a fractional height does not cut the last line: 40.2 becomes 41.
    const int height = int(std::ceil(doc->size().height()));
    if (old != width)
        doc->setTextWidth(old);
    // Keeps four widths and drops the one stored first, not the one least used: with 300, 310, 320
    // and 330 held, asking for 340 drops 300.
    if (m_heights.size() >= 4)
        m_heights.erase(m_heights.begin());
    m_heights.emplace_back(width, height);
    return height;
}

int MessageTextView::naturalWidth() const
{
    // A negative value means not measured yet.
    if (m_naturalWidth < 0) {
        QTextDocument *doc = document();
        const qreal wrapped = doc->textWidth();
        // A width of -1 turns wrapping off, so idealWidth reports what the longest unwrapped line
        // needs.
        doc->setTextWidth(-1);
        m_naturalWidth = int(std::ceil(doc->idealWidth()));
        doc->setTextWidth(wrapped);
    }
    return m_naturalWidth;
}

QSize MessageTextView::sizeHint() const
{
    const int ideal = naturalWidth();
    return {ideal, heightForWidth(ideal)};
}

// A zero minimum lets a layout make the view narrower than its text, which then wraps.
QSize MessageTextView::minimumSizeHint() const { return {0, 0}; }

// Resources requested through the view come back empty, so a name inside a message does not make
// QTextBrowser read a local file.
QVariant MessageTextView::loadResource(int, const QUrl &) { return {}; }

void MessageTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    updateGeometry();
}

// Returns null for an href that is empty, not a number, negative or past the end: with two links,
// "1" gives the second and "2" gives null. The pointer goes into m_span and lasts only until the
// next setSpan.
const MessageLink *MessageTextView::linkAt(const QString &href) const
{
    bool ok = false;
    const qsizetype index = href.toLongLong(&ok);
    if (!ok || index < 0 || size_t(index) >= m_span.links.size())
        return nullptr;
    return &m_span.links[size_t(index)];
}

void MessageTextView::onAnchorClicked(const QUrl &url)
{
    // The anchor names an entry of the span's links, so the target comes
    // from the message as written, not from a URL round trip.
    const MessageLink *link = linkAt(url.toString());
    if (link && m_span.onLinkTap)
        m_span.onLinkTap(*link);
}

void MessageTextView::forgetMeasures()
{
    m_heights.clear();
    m_naturalWidth = -1;
}

bool MessageTextView::event(QEvent *event)
{
    // Cached sizes depend on the font, so they go before the base class reacts to the change.
    if (event->type() == QEvent::FontChange)
        forgetMeasures();
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // anchorAt expects viewport coordinates, while the event may have been delivered relative
        // to another widget.
        const QPoint position = viewport()->mapFromGlobal(help->globalPos());
        if (const MessageLink *link = linkAt(anchorAt(position))) {
            QToolTip::showText(help->globalPos(), platform::ui::plainToolTip(link->target), this);
        } else {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget, which may have its own
            // tip.
            event->ignore();
        }
        return true;
    }
    return QTextBrowser::event(event);
}

void MessageTextView::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before the base class opens its own on the same
        // viewport; two cannot be active at once.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        // Boxes are laid out in document coordinates, so the scroll offset is subtracted.
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        paintBoxes(painter);
    }
    QTextBrowser::paintEvent(event);
}

// The rounded fills, the quote bar, the grid outline and the rules: what the
// document's own drawing cannot do.
void MessageTextView::paintBoxes(QPainter &painter)
{
    const MessageMarkdownStyle &style = defaultMessageMarkdownStyle();
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal radius = style.boxRadius;

    // Walks the frame tree with an explicit stack. Children are pushed in reverse so they pop in
    // document order, after their parent, and a nested box lands on top of the one around it.
    std::vector<QTextFrame *> frames{doc->rootFrame()};
    while (!frames.empty()) {
        QTextFrame *frame = frames.back();
        frames.pop_back();
        const QList<QTextFrame *> children = frame->childFrames();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            frames.push_back(*it);
        const QTextFrameFormat format = frame->frameFormat();
        // A frame without the property reads as 0, which is none; it is skipped, but its children
        // are already on the stack.
        const auto kind = MessageBoxKind(format.intProperty(boxKindProperty));
        if (kind == MessageBoxKind::none)
            continue;
        // Qt reports a table's rectangle moved by its own first cell's
        // padding, and as tall as the box with both its margins; every box
        // here is a table.
        QRectF rect = layout->frameBoundingRect(frame);
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
        // For example, a first cell padded by 12 and a reported left of 12 put the box's edge at
        // 0.
        rect.translate(-first.leftPadding(), -first.topPadding());
        rect.setHeight(rect.height() - format.topMargin() - format.bottomMargin());
        QPainterPath shape;
        shape.addRoundedRect(rect, radius, radius);
        if (kind == MessageBoxKind::quote || kind == MessageBoxKind::code)
            painter.fillPath(shape, format.colorProperty(boxFillProperty));
        if (kind == MessageBoxKind::quote) {
            const qreal bar = format.doubleProperty(boxBarWidthProperty);
            const bool right = format.boolProperty(boxStartIsRightProperty);
            painter.save();
            // Clipping to the rounded shape makes the square-cornered bar follow the box's
            // corners.
            painter.setClipPath(shape);
            painter.fillRect(right ? QRectF(rect.right() - bar, rect.top(), bar, rect.height())
                                   : QRectF(rect.left(), rect.top(), bar, rect.height()),
                             format.colorProperty(boxBarProperty));
            painter.restore();
        }
        if (kind == MessageBoxKind::grid) {
            if (format.boolProperty(boxHeaderProperty)) {
                // The header fill ends where the second row begins: that row's text top less its
                // top padding, so 48 with a padding of 8 gives 40. A table with one row is filled
                // to its bottom.
                qreal bottom = rect.bottom();
                if (table->rows() > 1) {
                    const QTextTableCell below = table->cellAt(1, 0);
                    bottom = layout->blockBoundingRect(below.firstCursorPosition().block()).top()
                        - below.format().toTableCellFormat().topPadding();
                }
                painter.save();
                painter.setClipPath(shape);
                painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), bottom - rect.top()),
                                 format.colorProperty(boxFillProperty));
                painter.restore();
            }
            const qreal line = style.gridLine;
            painter.setPen(QPen(format.colorProperty(boxBorderProperty), line));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so insetting by half its width keeps the outline
            // inside the box.
            painter.drawRoundedRect(rect.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius, radius);
        }
    }

    // Rules are marked on blocks rather than frames, so they need a pass of their own.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (MessageBoxKind(format.intProperty(boxKindProperty)) != MessageBoxKind::rule)
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        const qreal top = rect.top() + format.topMargin();
        const qreal height = rect.height() - format.topMargin() - format.bottomMargin();
        // A rule is at least 1 high, even if taking off the margins leaves nothing.
        painter.fillRect(QRectF(rect.left(), top, rect.width(), std::max<qreal>(height, 1)),
                         format.colorProperty(boxFillProperty));
    }
}

} // namespace facetkit
