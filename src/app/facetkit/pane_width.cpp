/*
 * Holds one observable list width for the process and lets a divider change it by dragging. load()
 * brings in the stored width, mouse moves write to the observable directly, and the release that
 * ends a drag passes the result to save().
 */
#include "app/facetkit/pane_width.h"

#include "platform/core/log.h"
#include "platform/storage/preferences.h"
#include "platform/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace facetkit {

namespace {
const QString kKey = QStringLiteral("pane_list_width");

bool &loaded()
{
    static bool flag = false;
    return flag;
}
} // namespace

platform::Observable<double> &PaneListWidth::value()
{
    static auto *width = new platform::Observable<double>(kDefault);
    return *width;
}

void PaneListWidth::load()
{
    if (loaded())
        return;
    // Set before the read, so a read that throws is not tried again and the current width stays.
    loaded() = true;
    if (const auto stored = platform::Preferences::instance().getDouble(kKey))
        value().set(qBound(kMin, *stored, kMax));
}

void PaneListWidth::save()
{
    platform::Preferences::instance().setDouble(kKey, value().value());
}

double PaneListWidth::maxFor(double availableWidth)
{
    // A width of 800 gives 473 and 1000 gives 500; 500 would give 173, so 260 wins and the detail
    // pane gets less than 320.
    return qBound(kMin, availableWidth - 320 - 7, kMax);
}

void PaneListWidth::resetForTests()
{
    loaded() = false;
    value().set(kDefault);
}

// The maximum is raised to at least kMin here and in setMaxWidth(), because qBound() needs its
// lower limit not to exceed the upper one.
PaneDragDivider::PaneDragDivider(double maxWidth, const PaneDividerStyle &style, QWidget *parent)
    : QWidget(parent), m_maxWidth(qMax(PaneListWidth::kMin, maxWidth)), m_style(style)
{
    setCursor(Qt::SplitHCursor);
    setFixedWidth(style.width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void PaneDragDivider::setMaxWidth(double maxWidth)
{
    m_maxWidth = qMax(PaneListWidth::kMin, maxWidth);
}

QSize PaneDragDivider::sizeHint() const
{
    return {m_style.width, 0};
}

void PaneDragDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect((width() - m_style.lineWidth) / 2, 0, m_style.lineWidth, height()), m_style.line.color());
}

void PaneDragDivider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Global coordinates, since the divider itself shifts as the list width changes.
    m_lastX = event->globalPosition().x();
    event->accept();
}

void PaneDragDivider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    double delta = x - m_lastX;
    m_lastX = x;
    if (layoutDirection() == Qt::RightToLeft)
        delta = -delta;
    auto &width = PaneListWidth::value();
    // Each step counts from the previous move, so overshoot is not remembered: with a maximum of
    // 500, 490 plus 30 stops at 500, and 10 back gives 490 at once.
    width.set(qBound(PaneListWidth::kMin, width.value() + delta, m_maxWidth));
    event->accept();
}

void PaneDragDivider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before saving, so the drag ends even when the store fails.
    m_dragging = false;
    event->accept();
    // The width in memory keeps working when the store cannot be written.
    try {
        PaneListWidth::save();
    } catch (...) {
        platform::logFailure(QStringLiteral("[PaneListWidth] save"), std::current_exception());
    }
}

} // namespace facetkit
