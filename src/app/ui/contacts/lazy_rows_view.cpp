/*
 * Shows a long list by keeping widgets only for the rows near the visible part. setEntries() turns
 * the row heights into running tops, and relayout() uses these to find the rows in reach, build
 * the ones that are new, place them and drop the rest. Scrolling, resizing and new entries all end
 * in relayout(), which is the one place where widgets are built. The builder and updater should
 * therefore be set before the first entries.
 */
#include "app/ui/contacts/lazy_rows_view.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace corvane {

namespace {
// Rows built beyond each edge of the view, so a scroll step rarely waits.
constexpr int kBuildMargin = 200;
} // namespace

LazyRowsView::LazyRowsView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    // The end mark must be there before any entries are: a resize can run relayout() first, and
    // its search stops one short of the end of m_tops.
    m_tops.push_back(0);
}

void LazyRowsView::setEntries(QList<Entry> entries)
{
    m_entries = std::move(entries);
    // Running sums of the heights: rows of 30, 56 and 56 give the tops 0, 30, 86 and 142, the last
    // being the content's height.
    m_tops.assign(size_t(m_entries.size()) + 1, 0);
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_tops[size_t(i) + 1] = m_tops[size_t(i)] + m_entries[i].height;
    // Widgets of keys that stay are brought up to date where they are seen
    // again; the rest go at once.
    QHash<QString, int> index;
    index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        index.insert(m_entries[i].key, int(i));
    for (auto it = m_built.begin(); it != m_built.end();) {
        const auto found = index.constFind(it.key());
        // Without an updater a kept widget would go on showing its old content, so it is dropped
        // here and relayout() builds it again.
        if (found == index.constEnd() || !it.value() || !m_updater) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = m_built.erase(it);
            continue;
        }
        m_updater(it.value(), found.value());
        ++it;
    }
    relayout();
}

QWidget *LazyRowsView::widgetFor(const QString &key) const
{
    return m_built.value(key);
}

QList<QWidget *> LazyRowsView::builtWidgets() const
{
    QList<std::pair<int, QWidget *>> placed;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        if (it.value())
            placed.append({it.value()->y(), it.value()});
    }
    // The hash keeps no order, so the rows are sorted by their place in the viewport.
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> out;
    for (const auto &entry : placed)
        out.append(entry.second);
    return out;
}

void LazyRowsView::ensureVisible(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = m_tops[size_t(index)];
    const int bottom = m_tops[size_t(index) + 1];
    const int view = viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + view)
        bar->setValue(bottom - view);
}

void LazyRowsView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LazyRowsView::scrollContentsBy(int, int)
{
    relayout();
}

bool LazyRowsView::viewportEvent(QEvent *event)
{
    // The rows paint themselves; the viewport has nothing of its own.
    if (event->type() == QEvent::Paint)
        return false;
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyRowsView::relayout()
{
    QScrollBar *bar = verticalScrollBar();
    const int view = viewport()->height();
    const int width = viewport()->width();
    bar->setPageStep(view);
    // A shorter range can move the bar's value, which runs relayout() again through
    // scrollContentsBy(). So the offset is read, and m_built touched, only after this call.
    bar->setRange(0, qMax(0, contentHeight() - view));
    const int offset = bar->value();
    // The rows that reach into the view and its margins.
    const int from = offset - kBuildMargin;
    const int to = offset + view + kBuildMargin;
    // Finds the last row whose top is at or above `from`. With rows of 56, an offset of 1000 and a
    // view of 600, `from` is 800 and `to` 1800: the first top beyond 800 is row 15 at 840, so
    // building starts with row 14 and ends with row 32 at 1792. At offset 0 the search gives -1,
    // which becomes 0.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end() - 1, from) - m_tops.begin() - 1;
    const int begin = int(qMax<qsizetype>(0, first));
    int end = begin;
    while (end < m_entries.size() && m_tops[size_t(end)] < to)
        ++end;
    QHash<QString, QPointer<QWidget>> kept;
    for (int i = begin; i < end; ++i) {
        const Entry &entry = m_entries[i];
        // Taking the widget out leaves in m_built only the rows that are out of reach, which the
        // loop further down removes.
        QPointer<QWidget> widget = m_built.take(entry.key);
        if (!widget) {
            widget = m_builder ? m_builder(i) : nullptr;
            if (!widget)
                continue;
            widget->setParent(viewport());
        }
        widget->setGeometry(0, m_tops[size_t(i)] - offset, width, entry.height);
        widget->show();
        kept.insert(entry.key, widget);
    }
    for (const QPointer<QWidget> &gone : std::as_const(m_built)) {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    }
    m_built = std::move(kept);
}

} // namespace corvane
