/*
 * Joins a check box and a wrapping label into one control. The box holds the only checked state: a
 * click on the label arrives through the event filter and toggles the box, whose signal the row
 * then passes on. Text and box colours are set once at construction and again on each theme
 * change.
 */
#include "app/facetkit/check_row.h"

#include "app/facetkit/check_box.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace facetkit {

namespace st {

const CheckRowStyle &checkRow()
{
    static const CheckRowStyle style{.gap = 8,
                                     .padding = {},
                                     .textRole = TextRole::bodyMedium,
                                     .text = {ColorRole::onSurface},
                                     .tintBox = true,
                                     .box = {KitColor::accent}};
    return style;
}

} // namespace st

CheckRow::CheckRow(const QString &text, const CheckRowStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_box(new CheckBox), m_label(new QLabel)
{
    m_box->setAccessibleName(text);
    // Markup in the text is shown literally instead of being rendered.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setWordWrap(true);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->installEventFilter(this);
    platform::ui::TextScale::setTextRole(m_label, m_style.textRole);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(m_style.padding);
    row->setSpacing(m_style.gap);
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    // Forwarding the box's own signal covers clicks on the box, the keyboard, label clicks and
    // changes made in code alike.
    connect(m_box, &QCheckBox::toggled, this, &CheckRow::toggled);
    applyColors();
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, &CheckRow::applyColors);
}

bool CheckRow::isChecked() const
{
    return m_box->isChecked();
}

void CheckRow::applyColors()
{
    // The label is given a resolved colour, not a spec, so this has to run again whenever the
    // theme changes.
    setTextColor(m_label, m_style.text.color());
    if (!m_style.tintBox)
        return;
    // The kit's box fills with the row's colour when ticked; its outline
    // keeps the theme's, which reads on either surface.
    static_cast<CheckBox *>(m_box)->setCheckedFill(m_style.box);
}

bool CheckRow::eventFilter(QObject *watched, QEvent *event)
{
    // Toggling on the release emits toggled but not the box's clicked signal. With a disabled box,
    // or another mouse button, the event goes on to the label untouched.
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_box->isEnabled()) {
        m_box->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace facetkit
