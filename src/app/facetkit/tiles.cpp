#include "app/facetkit/tiles.h"

#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace facetkit {

using platform::ui::ColorRole;
using platform::ui::Theme;

namespace {
// Draws a widget and everything in it through an antialiased rounded mask,
// so a row's own background or highlight never shows past the corners.
class RoundedClipEffect : public QGraphicsEffect {
public:
    RoundedClipEffect(qreal radius, QObject *parent) : QGraphicsEffect(parent), m_radius(radius) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        // Both images carry the source's pixel ratio, so everything below is
        // drawn in the widget's own (logical) coordinates.
        const qreal ratio = source.devicePixelRatio();
        const QRectF area(QPointF(0, 0), QSizeF(source.size()) / ratio);
        QImage mask(source.size(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(ratio);
        mask.fill(Qt::transparent);
        {
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(area, m_radius, m_radius);
            maskPainter.fillPath(path, Qt::black);
        }
        QImage clipped(source.size(), QImage::Format_ARGB32_Premultiplied);
        clipped.setDevicePixelRatio(ratio);
        clipped.fill(Qt::transparent);
        {
            QPainter p(&clipped);
            p.drawPixmap(QPointF(0, 0), source);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(QPointF(0, 0), mask);
        }
        painter->drawImage(offset, clipped);
    }

private:
    qreal m_radius;
};

// The card of a section; its rows are clipped to the rounded corners.
class SectionCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, ListColors::item());
        painter.setPen(QPen(ListColors::item(), 1));
        painter.drawPath(path);
    }
};
} // namespace

ListSection::ListSection(const QList<QWidget *> &children, const QMargins &margin, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin);
    m_card = new SectionCard;
    m_card->setGraphicsEffect(new RoundedClipEffect(12, m_card));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(m_card);
    for (QWidget *child : children)
        addRow(child);
    connect(&Theme::instance(), &Theme::changed, m_card, qOverload<>(&QWidget::update));
}

void ListSection::addRow(QWidget *row)
{
    static_cast<QVBoxLayout *>(m_card->layout())->addWidget(row);
}

SectionDivider::SectionDivider(bool hasLeading, QWidget *parent) : QWidget(parent), m_hasLeading(hasLeading)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int start = m_hasLeading ? 52 : 16;
    QRect line(start, 0, width() - start - 16, 1);
    if (layoutDirection() == Qt::RightToLeft)
        line.moveRight(width() - 1 - start);
    painter.fillRect(line, ListColors::separator());
}

SectionDivider *settingsSectionDivider(bool hasLeading)
{
    return new SectionDivider(hasLeading);
}

ListSectionHeader::ListSectionHeader(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    platform::ui::TextScale::setTextRole(this, platform::ui::TextRole::labelLarge, 400);
    setContentsMargins(16, 2, 16, 1);
    setMinimumHeight(24);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, &ListSectionHeader::applyColors);
}

void ListSectionHeader::applyColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ListItemTextColors::itemText());
    setPalette(palette);
}

ListSectionHeader *listSectionHeader(const QString &text)
{
    return new ListSectionHeader(text);
}

ChipsHalo::ChipsHalo(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    if (child)
        layout->addWidget(child);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ChipsHalo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backdrop = Theme::instance().color(ColorRole::surface);
    backdrop.setAlphaF(0.85);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, backdrop);
}

ChipsHalo *chipsHalo(QWidget *child)
{
    return new ChipsHalo(child);
}

} // namespace facetkit
