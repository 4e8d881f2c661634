/*
 * Lays out an optional title, a text and an optional extra view in a column over a rounded amber
 * box. The labels are child widgets, while the box is painted behind them with a colour worked out
 * anew at each paint, so a theme change needs no more than a repaint.
 */
#include "app/ui/shared/warning_hint_card.h"

#include "app/facetkit/sheet_blocks.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

using platform::ui::Theme;

WarningHintCard::WarningHintCard(const std::optional<QString> &title, const QString &text, QWidget *extra,
                                 QWidget *parent, const facetkit::WarningHintCardStyle &style)
    : QWidget(parent), m_style(style)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_style.padding, m_style.padding, m_style.padding, m_style.padding);
    layout->setSpacing(0);
    if (title) {
        m_title = facetkit::sheetLabel(*title, m_style.titleRole, m_style.titleWeight, m_style.text);
        m_title->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        layout->addWidget(m_title);
        layout->addSpacing(m_style.titleGap);
    }
    m_text = facetkit::sheetLabel(text, m_style.textRole, -1, m_style.text);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    layout->addWidget(m_text);
    // Adding it to the layout makes the card its parent, so it is deleted together with the card.
    if (extra)
        layout->addWidget(extra);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QColor WarningHintCard::fillColor() const
{
    const QColor surface = m_style.surface.color();
    const QColor amber = m_style.amber.color(Theme::instance().brightness());
    // Each channel is mixed as amber * a + surface * (1 - a). With the default 0.18 over white,
    // blue becomes 7 * 0.18 + 255 * 0.82, about 210. The surface's own alpha is kept, so an opaque
    // surface gives an opaque box.
    const qreal a = m_style.amberAlpha;
    return QColor::fromRgbF(amber.redF() * a + surface.redF() * (1 - a), amber.greenF() * a + surface.greenF() * (1 - a),
                            amber.blueF() * a + surface.blueF() * (1 - a), surface.alphaF());
}

void WarningHintCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(rect()), m_style.radius, m_style.radius);
}

} // namespace corvane
