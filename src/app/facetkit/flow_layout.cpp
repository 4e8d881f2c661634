/*
 * Wraps items into lines with one routine, arrange, that both measures and places. heightForWidth
 * runs it without moving anything and setGeometry runs it with placing, so the promised height and
 * the real lines follow from the same breaks. The layout owns its items until takeAt hands one
 * over.
 */
#include "app/facetkit/flow_layout.h"

#include <QWidget>

namespace facetkit {

FlowLayout::FlowLayout(int spacing, int runSpacing, QWidget *parent)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deleting an item frees the layout's wrapper around a widget, not the widget, which belongs
    // to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

// An index out of range gives null, which is how Qt's own walks over a layout find the end.
QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

// Height 0 will do, since arrange breaks lines by the width alone.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        // Widths of 40 and 60 with a spacing of 8 give 108.
        width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    QSize size;
    // Any item can stand alone on a line, so the widest one sets the minimum width.
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::arrange(const QRect &rect, bool place) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = area.top();
    qsizetype lineStart = 0;
    while (lineStart < m_items.size()) {
        // Fill one line, then place it.
        int lineWidth = 0;
        int lineHeight = 0;
        qsizetype end = lineStart;
        while (end < m_items.size()) {
            const QSize hint = m_items[end]->sizeHint();
            const int next = lineWidth + (end > lineStart ? m_spacing : 0) + hint.width();
            // The first item of a line is taken even when it is too wide; otherwise the outer loop
            // would never advance. In a width of 100 with spacing 8, items of 40, 50 and 30 reach
            // 40, 98 and 136, so the third starts a new line.
            if (end > lineStart && next > area.width())
                break;
            lineWidth = next;
            lineHeight = qMax(lineHeight, hint.height());
            ++end;
        }
        if (place) {
            int x = 0;
            for (qsizetype i = lineStart; i < end; ++i) {
                const QSize hint = m_items[i]->sizeHint();
                // QRect::right() is the last column inside, hence the 1. In an area from 0 to 99
                // the first item, 40 wide, starts at 60 in right-to-left.
                const int left = rtl ? area.right() + 1 - x - hint.width() : area.x() + x;
                m_items[i]->setGeometry(QRect(QPoint(left, y + (lineHeight - hint.height()) / 2), hint));
                x += hint.width() + m_spacing;
            }
        }
        // The last line adds no run spacing, and an empty layout is as high as its margins.
        y += lineHeight + (end < m_items.size() ? m_runSpacing : 0);
        lineStart = end;
    }
    return y - area.top() + m.top() + m.bottom();
}

} // namespace facetkit
