/*
 * Lays styled runs out in a QTextDocument, with inline objects as single placeholder characters,
 * and paints the result. fill() writes the runs into a document and layOut() sets the width and
 * shortens the text to the line limit; the shown document and the scratch ones used for size hints
 * both go through them. RunsTextObjects gives the layout each object's size, and records where it
 * was painted so that mouse events can be matched to it. A change of text layout, font or width
 * therefore has to go through layOut() again, while a colour only needs a repaint.
 */
#include "app/ui/shared/runs_text.h"

#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace corvane {

namespace {

// The handler registration and the character format must use the same number, or the layout won't
// find the handler. The property below carries the object's index.
constexpr int kInlineObjectFormat = QTextFormat::UserObject + 7;
constexpr int kObjectIndexProperty = QTextFormat::UserProperty + 1;
constexpr QChar kObjectCharacter(0xFFFC);

int lineCount(QTextDocument &document)
{
    // The blocks have no lines to count until the layout has run; asking for the size makes it
    // run.
    document.documentLayout(); // lays the text out
    (void)document.size();
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 0;
    return lines;
}

} // namespace

// m_rects is sized from m_objects, not from the moved-from parameter, and both lists share their
// indexes.
RunsTextObjects::RunsTextObjects(QWidget *owner, QList<InlineObject> objects)
    : QObject(owner)
    , m_owner(owner)
    , m_objects(std::move(objects))
    , m_rects(m_objects.size())
{
}

QSizeF RunsTextObjects::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const int index = format.intProperty(kObjectIndexProperty);
    if (index < 0 || index >= m_objects.size() || !m_objects[index].size)
        return {};
    return m_objects[index].size(m_owner);
}

void RunsTextObjects::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                 const QTextFormat &format)
{
    const int index = format.intProperty(kObjectIndexProperty);
    if (index < 0 || index >= m_objects.size())
        return;
    // Kept for objectAt(), so an object can be hit only after it was painted; before that its
    // rectangle is empty and contains no point.
    m_rects[index] = rect;
    if (m_objects[index].paint) {
        painter->save();
        m_objects[index].paint(*painter, rect, m_owner);
        painter->restore();
    }
}

int RunsTextObjects::objectAt(const QPointF &point) const
{
    for (int i = 0; i < m_rects.size(); ++i) {
        if (m_objects[i].onTap && m_rects[i].contains(point))
            return i;
    }
    return -1;
}

RunsText::RunsText(QList<TextRun> runs, platform::ui::TextRole role, int weight, QList<InlineObject> objects,
                   QWidget *parent)
    : QWidget(parent)
    , m_runs(std::move(runs))
    , m_weight(weight)
    , m_objects(new RunsTextObjects(this, std::move(objects)))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Move events are needed without a pressed button too, for the pointing-hand cursor.
    setMouseTracking(true);
    // Has to precede the first layOut(), which asks the handler for the objects' sizes.
    m_document.documentLayout()->registerHandler(kInlineObjectFormat, m_objects);
    platform::ui::TextScale::setTextRole(this, role, weight);
    setAccessibleName(plainText());
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] { update(); });
    layOut(m_document, -1);
}

void RunsText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    layOut(m_document, width() > 0 ? width() : -1);
    update();
}

void RunsText::setMaxLines(int lines)
{
    m_maxLines = lines;
    layOut(m_document, width() > 0 ? width() : -1);
    updateGeometry();
}

void RunsText::setColor(facetkit::ColorSpec color)
{
    m_color = color;
    // paintEvent() prefers a valid fixed colour, so it must be cleared for the theme colour to
    // show.
    m_fixedColor = QColor();
    update();
}

void RunsText::setColor(const QColor &color)
{
    m_fixedColor = color;
    update();
}

void RunsText::setMonospace(bool monospace)
{
    m_monospace = monospace;
    layOut(m_document, width() > 0 ? width() : -1);
    updateGeometry();
}

QString RunsText::plainText() const
{
    QString out;
    for (const TextRun &run : m_runs) {
        if (run.object >= 0)
            out += m_objects->objects().value(run.object).accessibleText;
        else
            out += run.text;
    }
    return out;
}

// Counts as fill() does, an object being one character: "Hi ", an object and "there" make 3 + 1 +
// 5 = 9.
int RunsText::totalChars() const
{
    int total = 0;
    for (const TextRun &run : m_runs)
        total += run.object >= 0 ? 1 : int(run.text.size());
    return total;
}

// Puts the first `keepChars` of the runs into the document (all when
// negative), with "…" after a cut.
void RunsText::fill(QTextDocument &document, int keepChars) const
{
    document.clear();
    document.setDocumentMargin(0);
    QFont base = font();
    if (m_monospace) {
        base.setFamilies({QStringLiteral("monospace")});
        base.setStyleHint(QFont::Monospace);
    }
    document.setDefaultFont(base);
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setAlignment(QStyle::visualAlignment(layoutDirection(), m_alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setAlignment(m_alignment);
    cursor.setBlockFormat(block);
    int left = keepChars < 0 ? totalChars() : keepChars;
    for (const TextRun &run : m_runs) {
        if (left <= 0)
            break;
        if (run.object >= 0) {
            QTextCharFormat object;
            object.setObjectType(kInlineObjectFormat);
            object.setProperty(kObjectIndexProperty, run.object);
            object.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            cursor.insertText(QString(kObjectCharacter), object);
            --left;
            continue;
        }
        QTextCharFormat text;
        if (run.bold)
            text.setFontWeight(QFont::Bold);
        else if (m_weight > 0)
            text.setFontWeight(platform::ui::fontWeight(m_weight));
        const QString part = run.text.left(left);
        left -= int(part.size());
        // Plain text: a line feed starts a new paragraph, nothing else is read.
        cursor.insertText(part, text);
    }
    // The mark appears only after a real cut: with 9 characters in all, keeping 9 adds nothing and
    // keeping 8 adds it.
    if (keepChars >= 0 && keepChars < totalChars())
        cursor.insertText(QStringLiteral("…"), QTextCharFormat());
}

// Tries the full text first, and shortens it only when there is both a line limit and a real
// width. It then searches for the largest number of characters that fits together with the "…".
void RunsText::layOut(QTextDocument &document, qreal width) const
{
    fill(document, -1);
    document.setTextWidth(width);
    if (m_maxLines <= 0 || width <= 0 || lineCount(document) <= m_maxLines)
        return;
    int low = 0;
    int high = totalChars();
    while (low < high) {
        // Rounds up so that low = middle makes progress; with low 4 and high 5, rounding down
        // would give 4 forever. For 9 characters of which 6 fit, it tries 5, 7 and 6.
        const int middle = (low + high + 1) / 2;
        fill(document, middle);
        document.setTextWidth(width);
        if (lineCount(document) <= m_maxLines)
            low = middle;
        else
            high = middle - 1;
    }
    // The last try may have been one that didn't fit, so the document is filled again with the
    // count found.
    fill(document, low);
    document.setTextWidth(width);
}

QRect RunsText::objectRect(int index) const
{
    return m_objects->lastRect(index).toAlignedRect();
}

void RunsText::tapObject(int index)
{
    const QList<InlineObject> &objects = m_objects->objects();
    if (index >= 0 && index < objects.size() && objects[index].onTap)
        objects[index].onTap();
}

int RunsText::heightForWidth(int width) const
{
    // Measures in a scratch document, so that asking about another width leaves the shown layout
    // alone. It needs the handler as well, or the objects would take no proper space.
    QTextDocument scratch;
    scratch.documentLayout()->registerHandler(kInlineObjectFormat, m_objects);
    layOut(scratch, width);
    return qCeil(scratch.size().height());
}

QSize RunsText::sizeHint() const
{
    QTextDocument scratch;
    scratch.documentLayout()->registerHandler(kInlineObjectFormat, m_objects);
    // Without a width nothing wraps and the line limit isn't applied, so the hint is the size of
    // the unwrapped text.
    layOut(scratch, -1);
    const QSizeF ideal = scratch.size();
    return {qCeil(ideal.width()), qCeil(ideal.height())};
}

QSize RunsText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // About four characters wide, so a parent layout may narrow the view and let the text wrap.
    return {metrics.averageCharWidth() * 4, metrics.height()};
}

void RunsText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The colour is looked up at each paint, which is why a theme change needs only update().
    context.palette.setColor(QPalette::Text, m_fixedColor.isValid() ? m_fixedColor : m_color.color());
    m_document.documentLayout()->draw(&painter, context);
}

void RunsText::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(m_objects->objectAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void RunsText::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? m_objects->objectAt(event->position()) : -1;
    // Accepting the press makes this widget receive the release; a press beside the tappable
    // objects goes on to the base class.
    if (m_pressed >= 0)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void RunsText::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // A tap counts only if the release is on the object that was pressed; dragging off it cancels.
    if (pressed >= 0 && m_objects->objectAt(event->position()) == pressed) {
        event->accept();
        tapObject(pressed);
        // No member is touched after the tap handler has run.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RunsText::changeEvent(QEvent *event)
{
    // fill() copies the font and the direction into the document, so a change of either needs a
    // new layout, and the size hints change with it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        layOut(m_document, width() > 0 ? width() : -1);
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

void RunsText::resizeEvent(QResizeEvent *event)
{
    // The width decides both the wrapping and the cut, so the text is laid out again from the full
    // runs; a wider view regains what was cut.
    layOut(m_document, width());
    QWidget::resizeEvent(event);
}

} // namespace corvane
