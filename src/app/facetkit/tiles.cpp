#include "app/facetkit/tiles.h"

#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <QPixmap>
#include <QtMath>
#include <QVBoxLayout>

namespace facetkit {

using platform::ui::Theme;

namespace {
// Covers the four corners outside a card's rounded outline with the colour
// behind the card, above the card's rows, so a row's own background or
// highlight never shows past the corners. One small corner image, made once
// per colour and pixel ratio, is drawn four times: a scrolling list of cards
// pays four image copies per card, never an offscreen copy of its rows.
class CornerMasks : public QWidget {
public:
    CornerMasks(qreal radius, const ColorSpec &behind, QWidget *card) : QWidget(card), m_radius(radius), m_behind(behind)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        card->installEventFilter(this);
        setGeometry(card->rect());
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            else if (event->type() == QEvent::ChildAdded)
                raise(); // a new row must not cover the corners
        }
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        const QPixmap &corner = cornerImage();
        QPainter painter(this);
        const struct { qreal sx, sy; } corners[] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (const auto &c : corners) {
            painter.save();
            painter.translate(c.sx < 0 ? width() : 0, c.sy < 0 ? height() : 0);
            painter.scale(c.sx, c.sy);
            painter.drawPixmap(QPointF(0, 0), corner);
            painter.restore();
        }
    }

private:
    // The top-left corner: the background colour outside a quarter circle.
    const QPixmap &cornerImage()
    {
        const QColor color = m_behind.color();
        const qreal ratio = devicePixelRatioF();
        if (m_corner.isNull() || m_cornerColor != color || m_corner.devicePixelRatio() != ratio) {
            const int side = qCeil(m_radius * ratio);
            // An image with an alpha channel: a pixmap of a window system
            // without one turns the cleared quarter circle black.
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(color);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(Qt::NoPen);
            p.setBrush(color); // cleared: only the shape counts
            p.drawEllipse(QRectF(0, 0, 2 * m_radius, 2 * m_radius));
            p.end();
            m_corner = QPixmap::fromImage(image);
            m_cornerColor = color;
        }
        return m_corner;
    }

    qreal m_radius;
    ColorSpec m_behind;
    QPixmap m_corner;
    QColor m_cornerColor;
};

// The card of a section; its rows are clipped to the rounded corners.
class SectionCard : public QWidget {
public:
    explicit SectionCard(const ListSectionStyle &style) : m_st(style) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal half = m_st.borderWidth / 2;
        path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_st.radius, m_st.radius);
        const QColor card = m_st.card.color();
        painter.fillPath(path, card);
        painter.setPen(QPen(card, m_st.borderWidth));
        painter.drawPath(path);
    }

private:
    const ListSectionStyle m_st;
};
} // namespace

ListSection::ListSection(const QList<QWidget *> &children, const QMargins &margin, QWidget *parent,
                         const ListSectionStyle &style)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin);
    m_card = new SectionCard(style);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(m_card);
    new CornerMasks(style.radius, style.behind, m_card);
    for (QWidget *child : children)
        addRow(child);
    connect(&Theme::instance(), &Theme::changed, m_card, qOverload<>(&QWidget::update));
}

void ListSection::addRow(QWidget *row)
{
    static_cast<QVBoxLayout *>(m_card->layout())->addWidget(row);
}

SectionDivider::SectionDivider(bool hasLeading, QWidget *parent, const ListSectionStyle &style)
    : QWidget(parent), m_st(style), m_hasLeading(hasLeading)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int start = m_hasLeading ? m_st.dividerIndent : m_st.dividerPlainIndent;
    QRect line(start, 0, width() - start - m_st.dividerEndIndent, 1);
    if (layoutDirection() == Qt::RightToLeft)
        line.moveRight(width() - 1 - start);
    painter.fillRect(line, m_st.divider.color());
}

SectionDivider *settingsSectionDivider(bool hasLeading)
{
    return new SectionDivider(hasLeading);
}

ListSectionHeader::ListSectionHeader(const QString &text, QWidget *parent, const ListSectionStyle &style)
    : QLabel(parent), m_color(style.headerText), m_role(style.headerRole), m_padding(style.headerPadding),
      m_minHeight(style.headerMinHeight)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    platform::ui::TextScale::setTextRole(this, style.headerRole, style.headerWeight);
    setContentsMargins(style.headerPadding);
    setMinimumHeight(style.headerMinHeight);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, &ListSectionHeader::applyColors);
}

int ListSectionHeader::lineBox() const
{
    const qreal line = platform::ui::Theme::textRole(m_role).lineHeight * platform::ui::TextScale::resolve(this);
    return qMax(qCeil(line), fontMetrics().height());
}

// The text sits centred in its line box, as the label role sets it, so its
// descenders keep the line's own room above the card below.
QSize ListSectionHeader::sizeHint() const
{
    const QSize text = QLabel::sizeHint();
    return {text.width(), qMax(m_minHeight, m_padding.top() + lineBox() + m_padding.bottom())};
}

QSize ListSectionHeader::minimumSizeHint() const
{
    return {QLabel::minimumSizeHint().width(), sizeHint().height()};
}

void ListSectionHeader::applyColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color.color());
    setPalette(palette);
}

ListSectionHeader *listSectionHeader(const QString &text)
{
    return new ListSectionHeader(text);
}

ChipsHalo::ChipsHalo(QWidget *child, QWidget *parent, const ChipsHaloStyle &style) : QWidget(parent), m_st(style)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_st.padding, m_st.padding, m_st.padding, m_st.padding);
    if (child)
        layout->addWidget(child);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ChipsHalo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_st.radius, m_st.radius);
    painter.fillPath(path, m_st.backdrop.color());
}

ChipsHalo *chipsHalo(QWidget *child)
{
    return new ChipsHalo(child);
}

ListSection *listItemTile(QWidget *content)
{
    return new ListSection({content});
}

} // namespace facetkit
