/*
 * Builds the walkthrough's pictures from ordinary labels and layouts plus a few small
 * custom-painted widgets. The three mock factories return a widget without a parent, so the caller
 * must place it; their context argument serves only to look up localised texts. A bubble's content
 * is fixed when it is built from a MockBubbleFields, while its shape is painted behind the labels
 * from the current size. Fill colours of the painted widgets are asked for again at each paint.
 */
#include "app/ui/intro/intro_mockups.h"

#include "app/facetkit/icons.h"
#include "app/facetkit/style_messages.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/ui/intro/intro_style.h"
#include "app/ui/shared/runs_text.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace corvane {

namespace {

using platform::ui::Theme;
using platform::ui::TextScale;

// Scales the colour's own alpha instead of replacing it, so a translucent colour stays
// translucent: alpha 0.5 with a factor of 0.7 gives 0.35.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor outgoingFill()
{
    return facetkit::st::bubblePalette().outgoing(Theme::instance().brightness());
}

// Plain text keeps angle brackets in a translated string from being read as rich text. Wrapping
// starts switched on, and callers that need a single line turn it off afterwards. The label has no
// parent until its layout is installed on a widget.
QLabel *mockLabel(const QString &text, TextRole role, const QColor &color, int weight = -1)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TextScale::setTextRole(label, role, weight);
    facetkit::setTextColor(label, color);
    return label;
}

// Takes a function, not a colour, so the shade is worked out at paint time. Widget sizes are whole
// numbers, so it occupies one pixel and paints only the 0.5 pixel hairline along its top or left
// edge.
class Hairline : public QWidget {
public:
    Hairline(std::function<QColor()> color, Qt::Orientation orientation)
        : m_color(std::move(color))
        , m_orientation(orientation)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal width = st::introMock().hairline;
        if (m_orientation == Qt::Horizontal)
            painter.fillRect(QRectF(0, 0, this->width(), width), m_color());
        else
            painter.fillRect(QRectF(0, 0, width, height()), m_color());
    }

private:
    std::function<QColor()> m_color;
    Qt::Orientation m_orientation;
};

// A painted circle with an icon or a letter in it.
class Disc : public QWidget {
public:
    Disc(int diameter, std::function<QColor()> fill, QString icon, int iconSize, QString letter = {})
        : m_fill(std::move(fill))
        , m_icon(std::move(icon))
        , m_iconSize(iconSize)
        , m_letter(std::move(letter))
    {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill());
        painter.drawEllipse(rect());
        if (!m_icon.isEmpty()) {
            const QPixmap icon =
                facetkit::iconPixmap(m_icon, m_iconSize, QColor(Qt::white), layoutDirection(), devicePixelRatioF());
            // Centres the icon by moving its centre onto the disc's: a 16 pixel icon has centre
            // (7, 7) and a 32 pixel disc (15, 15), so it shifts by 8.
            const QRect target(QPoint(0, 0), QSize(m_iconSize, m_iconSize));
            painter.drawPixmap(target.translated(rect().center() - target.center()), icon);
        }
        if (!m_letter.isEmpty()) {
            painter.setPen(facetkit::kitColor(facetkit::KitColor::accent));
            painter.setFont(Theme::font(TextRole::bodyMedium, TextScale::resolve(this), 600));
            painter.drawText(rect(), Qt::AlignCenter, m_letter);
        }
    }

private:
    std::function<QColor()> m_fill;
    QString m_icon;
    int m_iconSize;
    QString m_letter;
};

// A half of the envelope's action strip: a centred icon and label.
QWidget *stripHalf(const QString &icon, const QString &label, const QColor &text)
{
    const IntroMockStyle &style = st::introMock();
    auto *half = new QWidget;
    half->setFixedHeight(style.stripHeight);
    auto *row = new QHBoxLayout(half);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(style.stripGap);
    row->addStretch(1);
    auto *glyph = new QLabel;
    glyph->setPixmap(facetkit::iconPixmap(icon, style.stripIcon, text, QGuiApplication::layoutDirection(),
                                          glyph->devicePixelRatioF()));
    row->addWidget(glyph);
    QLabel *caption = mockLabel(label, style.stripRole, text, style.stripWeight);
    caption->setWordWrap(false);
    row->addWidget(caption);
    row->addStretch(1);
    return half;
}

// The bubble on the outgoing side of its row.
QWidget *onOutgoingSide(QWidget *bubble)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width and pushes the bubble to the trailing edge. QHBoxLayout
    // reverses its order in right-to-left layouts, so the bubble then lands on the left without
    // extra code.
    layout->addStretch(1);
    layout->addWidget(bubble, 0);
    return row;
}

} // namespace

// With a 16 by 14 box at the origin, the curve leaves (0, 0), bends towards (9.6, 7.7) and ends in
// the tip at (16, 14).
QPainterPath bubbleTailPath(const QRectF &box)
{
    QPainterPath path(box.topLeft());
    path.quadTo(QPointF(box.left() + box.width() * 0.6, box.top() + box.height() * 0.55), box.bottomRight());
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    return path;
}

// Cuts at a grapheme boundary because one visible character can span several QChars, as many emoji
// do, and left(1) could split it. Trimming comes first, so a name of blanks alone also gives the
// question mark.
QString firstGrapheme(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary() returns -1 when it finds no boundary; one QChar is taken then.
    return trimmed.left(end > 0 ? end : 1);
}

QString introSampleAddress()
{
    return QStringLiteral("cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j");
}

// Stacks headline, body, footer and time in a padded inner column, skipping optional texts that
// are unset; the time label is always made. The extra widget goes into the outer layout instead,
// outside that padding. Installing the layouts makes this bubble the parent of what they hold,
// fields.extra included.
MockBubble::MockBubble(MockBubbleFields fields, QWidget *parent)
    : QWidget(parent)
    , m_tail(fields.tail)
{
    const IntroMockStyle &style = st::introMock();
    const QColor text = facetkit::st::bubblePalette().textOn(outgoingFill());
    auto *outer = new QVBoxLayout(this);
    // Reserves the tail's width. paintEvent() subtracts the same amount to find the body and the
    // maximum width below adds it, so the three must stay in step.
    outer->setContentsMargins(0, 0, m_tail ? style.tailSpace : 0, 0);
    outer->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(style.bubblePadding);
    column->setSpacing(0);
    if (fields.headline)
        column->addWidget(mockLabel(*fields.headline, style.headlineRole, text));
    if (fields.body) {
        if (fields.headline)
            column->addSpacing(style.headlineGap);
        // Runs, not a label: an address or an armor line must wrap anywhere.
        auto *body = new RunsText({TextRun{*fields.body}}, TextRole::bodySmall);
        body->setMonospace(true);
        body->setColor(withAlpha(text, style.bodyAlpha));
        body->setObjectName(QStringLiteral("mockBubbleBody"));
        column->addWidget(body);
    }
    if (fields.footer) {
        column->addSpacing(style.footerGap);
        column->addWidget(mockLabel(QStringLiteral("--\n") + *fields.footer, style.footerRole, text));
    }
    column->addSpacing(style.timeGap);
    QLabel *time = mockLabel(fields.time, style.timeRole, withAlpha(text, style.timeAlpha));
    time->setAlignment(Qt::AlignTrailing);
    column->addWidget(time);
    outer->addLayout(column);
    if (fields.extra)
        outer->addWidget(fields.extra);
    // A full-width bubble has no upper limit and expands with its row. Otherwise the body stops at
    // 320 pixels, and a tail raises the widget's limit to 328 so that the body keeps its 320.
    if (fields.fullWidth)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        setMaximumWidth(style.bubbleMaxWidth + (m_tail ? style.tailSpace : 0));
}

QColor MockBubble::fillColor() const
{
    return outgoingFill();
}

void MockBubble::paintEvent(QPaintEvent *)
{
    const IntroMockStyle &style = st::introMock();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl) {
        // The chat's outgoing side is on the left: the tail mirrors with it.
        painter.translate(width(), 0);
        // Together with the shift this maps x to width - x: a tip at 328 in a widget 328 wide
        // lands at 0. The code below therefore computes the left-to-right shape only. Scaling
        // before the shift would move the drawing off the widget.
        painter.scale(-1, 1);
    }
    const QColor fill = fillColor();
    const qreal radius = style.bubbleRadius;
    const QRectF body(0, 0, width() - (m_tail ? style.tailSpace : 0), height());
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    if (m_tail) {
        // The corner the tail grows from is square; one shape, so a
        // translucent fill is laid once everywhere.
        QPainterPath corner;
        corner.addRect(QRectF(body.right() - radius, body.bottom() - radius, radius, radius));
        // For a body 320 wide the box spans x from 312 to 328: half of the 16 pixel tail overlaps
        // the body, so the union is one connected shape, and the other half fills the reserved
        // space.
        const QRectF box(body.right() - style.tail.width() + style.tailSpace, body.bottom() - style.tail.height(),
                         style.tail.width(), style.tail.height());
        shape = shape.united(corner).united(bubbleTailPath(box));
    }
    painter.fillPath(shape, fill);
}

// The frame becomes the parent of the views through its layout, so the caller hands them over and
// must not put them in a second window.
QWidget *messengerWindowMock(QWidget *context, const QList<QWidget *> &views)
{
    const IntroMockStyle &style = st::introMock();
    const AppLocalizations &l10n = AppLocalizations::of(context);
    class Frame : public QWidget {
    public:
        void paintEvent(QPaintEvent *) override
        {
            const IntroMockStyle &style = st::introMock();
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // A pen is centred on its path, so without this inset the outline's outer half would
            // be clipped at the widget's edge.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(withAlpha(facetkit::ListColors::secondary(), style.borderAlpha), style.hairline));
            painter.setBrush(facetkit::ListColors::background());
            painter.drawRoundedRect(box, style.windowRadius, style.windowRadius);
        }
    };
    auto *frame = new Frame;
    frame->setObjectName(QStringLiteral("messengerWindowMock"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(style.headerPadding);
    header->setSpacing(style.headerGap);
    const QString peer = l10n.appIntroMockPeer();
    header->addWidget(new Disc(style.avatarRadius * 2, [] {
        return withAlpha(facetkit::kitColor(facetkit::KitColor::accent), st::introMock().avatarAlpha);
    }, {}, 0, firstGrapheme(peer)));
    header->addWidget(mockLabel(peer, style.nameRole, facetkit::ListItemTextColors::itemText(), style.nameWeight), 1);
    layout->addLayout(header);
    layout->addWidget(new Hairline([] { return withAlpha(facetkit::ListColors::secondary(), 0.25); }, Qt::Horizontal));

    auto *area = new QVBoxLayout;
    area->setContentsMargins(style.areaPadding);
    area->setSpacing(8);
    for (QWidget *view : views)
        area->addWidget(view);
    layout->addLayout(area);

    auto *input = new QHBoxLayout;
    input->setContentsMargins(style.inputPadding);
    input->setSpacing(style.sendGap);
    class Field : public QWidget {
    public:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(facetkit::st::bubblePalette().incoming(Theme::instance().brightness()));
            // Half the height caps the radius: at the minimum height of 36 both values are 18 and
            // the ends are semicircles, while a taller field keeps 18.
            const qreal radius = qMin<qreal>(st::introMock().fieldRadius, height() / 2.0);
            painter.drawRoundedRect(rect(), radius, radius);
        }
    };
    auto *field = new Field;
    field->setMinimumHeight(style.fieldHeight);
    auto *fieldLayout = new QHBoxLayout(field);
    fieldLayout->setContentsMargins(14, 0, 14, 0);
    QLabel *hint = mockLabel(l10n.messageHint(), TextRole::bodyMedium, facetkit::ListColors::secondary());
    hint->setWordWrap(false);
    fieldLayout->addWidget(hint);
    input->addWidget(field, 1);
    input->addWidget(new Disc(style.sendSize, [] { return facetkit::kitColor(facetkit::KitColor::accent); },
                              QStringLiteral("send"), style.sendIcon),
                     0, Qt::AlignVCenter);
    layout->addLayout(input);
    return frame;
}

QWidget *addressExchangeMock(QWidget *context)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    MockBubbleFields fields;
    fields.fullWidth = true;
    fields.tail = true;
    fields.headline = l10n.myAddressHeadline();
    fields.body = QStringLiteral("cv:") + introSampleAddress();
    fields.footer = l10n.addressShareFooter();
    fields.time = QStringLiteral("14:02");
    auto *bubble = new MockBubble(fields);
    bubble->setObjectName(QStringLiteral("addressExchangeMock"));
    return bubble;
}

// The strip is built first because the bubble takes it as its extra widget. The returned widget is
// the aligning row, so the object name envelopeMock belongs to its child.
QWidget *envelopeMock(QWidget *context)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const IntroMockStyle &style = st::introMock();
    const QColor text = facetkit::st::bubblePalette().textOn(outgoingFill());
    auto *strip = new QWidget;
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Captures the text colour by value because each Hairline keeps this function and calls it at
    // paint time, after the local variable is gone.
    auto line = [text] { return withAlpha(text, st::introMock().hairlineAlpha); };
    column->addWidget(new Hairline(line, Qt::Horizontal));
    auto *halves = new QHBoxLayout;
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    halves->addWidget(stripHalf(QStringLiteral("content_copy"), l10n.copy(), text), 1);
    halves->addWidget(new Hairline(line, Qt::Vertical));
    halves->addWidget(stripHalf(QStringLiteral("share"), l10n.share(), text), 1);
    column->addLayout(halves);
    (void)style;

    MockBubbleFields fields;
    fields.headline = l10n.appIntroMockMessage();
    fields.time = QStringLiteral("14:05");
    fields.extra = strip;
    auto *bubble = new MockBubble(fields);
    bubble->setObjectName(QStringLiteral("envelopeMock"));
    return onOutgoingSide(bubble);
}

} // namespace corvane
