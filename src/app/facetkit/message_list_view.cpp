#include "app/facetkit/message_list_view.h"

#include "app/facetkit/edge_faded_scroll.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace facetkit {

namespace {

// Estimates and corrections may move the visible set; a few rounds settle it.
constexpr int kMaxLayoutRounds = 8;
// A hidden or unpainted list still reports its layout, a little later.
constexpr int kLaidOutFallbackMs = 32;

} // namespace

// ---- Heights: a Fenwick tree over the entries' extents ----

void MessageListView::Heights::assign(const std::vector<int> &heights)
{
    m_values = heights;
    const size_t n = m_values.size();
    m_tree.assign(n + 1, 0);
    m_total = 0;
    for (size_t i = 0; i < n; ++i) {
        m_total += m_values[i];
        const size_t node = i + 1;
        m_tree[node] += m_values[i];
        const size_t parent = node + (node & (~node + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[node];
    }
}

void MessageListView::Heights::set(int index, int height)
{
    const int delta = height - m_values[size_t(index)];
    if (delta == 0)
        return;
    m_values[size_t(index)] = height;
    m_total += delta;
    for (size_t node = size_t(index) + 1; node < m_tree.size(); node += node & (~node + 1))
        m_tree[node] += delta;
}

int MessageListView::Heights::sumBefore(int index) const
{
    int sum = 0;
    for (size_t node = size_t(index); node > 0; node -= node & (~node + 1))
        sum += m_tree[node];
    return sum;
}

int MessageListView::Heights::indexAt(int position) const
{
    if (position < 0)
        return 0;
    // The largest prefix that still ends at or before the position.
    size_t node = 0;
    int remaining = position;
    size_t step = 1;
    while (step * 2 < m_tree.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        const size_t next = node + step;
        if (next < m_tree.size() && m_tree[next] <= remaining) {
            node = next;
            remaining -= m_tree[next];
        }
    }
    return int(node);
}

// ---- MessageListView ----

MessageListView::MessageListView(QWidget *parent, const MessageListViewStyle &style)
    : QAbstractScrollArea(parent), m_st(style)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The conversation's wallpaper shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->installEventFilter(this);
    applyScrollBarStyle();
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this,
            &MessageListView::applyScrollBarStyle);
    syncScrollBar();
}

MessageListView::~MessageListView()
{
    if (m_animation) {
        m_animation->disconnect(this);
        delete m_animation;
    }
}

void MessageListView::applyScrollBarStyle()
{
    styleThinScrollBar(verticalScrollBar(), m_st.scrollBar);
}

void MessageListView::setBuilder(Builder builder)
{
    m_builder = std::move(builder);
    layoutRows();
}

void MessageListView::setUpdater(Updater updater)
{
    m_updater = std::move(updater);
}

int MessageListView::indexOf(const QString &key) const
{
    return m_indexOf.value(key, 0) - 1;
}

bool MessageListView::isBuilt(const QString &key) const
{
    return widgetFor(key) != nullptr;
}

QWidget *MessageListView::widgetFor(const QString &key) const
{
    const auto it = m_rows.constFind(key);
    return it == m_rows.constEnd() ? nullptr : it->widget.data();
}

QStringList MessageListView::builtKeys() const
{
    QList<int> indices;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it->widget)
            indices.append(indexOf(it.key()));
    }
    std::sort(indices.begin(), indices.end());
    QStringList keys;
    keys.reserve(indices.size());
    for (int index : indices)
        keys.append(m_entries.at(index).key);
    return keys;
}

int MessageListView::rowExtent(int index) const
{
    return m_heights.at(index);
}

int MessageListView::rowBottom(int index) const
{
    return m_st.paddingBottom + m_heights.sumBefore(index);
}

int MessageListView::contentHeight() const
{
    if (m_entries.isEmpty())
        return 0;
    // Each stored extent carries one spacing; the oldest entry has none above it.
    return m_st.paddingBottom + m_heights.total() - m_st.spacing + m_st.paddingTop;
}

int MessageListView::maxExtent() const
{
    return std::max(0, contentHeight() - viewportHeight());
}

int MessageListView::viewportHeight() const
{
    return viewport()->height();
}

int MessageListView::rowWidth() const
{
    return viewport()->width();
}

int MessageListView::heightForWidget(QWidget *widget) const
{
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(rowWidth()) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    return std::max({height, widget->minimumHeight(), 0});
}

void MessageListView::setEntries(QList<Entry> entries, std::optional<QSet<QString>> changedKeys)
{
    const auto anchor = captureAnchor(viewportHeight());

    // Index plus one, so that one lookup both finds a repeated key and
    // files a new one.
    QHash<QString, int> positions;
    positions.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        int &slot = positions[entries.at(i).key];
        // A repeated key would share one widget between two rows: the later
        // one is dropped rather than drawn over the first.
        if (slot != 0) {
            entries.removeAt(i--);
            continue;
        }
        slot = i + 1;
    }

    // Widgets whose key left go; the others stay with their key.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!positions.contains(it.key()) || !it->widget) {
            if (it->widget) {
                it->widget->removeEventFilter(this);
                it->widget->hide();
                it->widget->deleteLater();
            }
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (changedKeys) {
        for (const QString &key : *changedKeys) {
            if (!m_rows.contains(key))
                m_measured.remove(key);
        }
    }
    // Measured heights of keys that left are of no further use.
    if (m_measured.size() > 2 * entries.size() + 64) {
        for (auto it = m_measured.begin(); it != m_measured.end();)
            it = positions.contains(it.key()) ? std::next(it) : m_measured.erase(it);
    }

    m_entries = std::move(entries);
    m_indexOf = std::move(positions);

    if (m_updater) {
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
            if (!changedKeys || changedKeys->contains(it.key()))
                m_updater(it->widget, it.key(), indexOf(it.key()));
        }
    }

    std::vector<int> extents(size_t(m_entries.size()));
    for (int i = 0; i < m_entries.size(); ++i)
        extents[size_t(i)] = std::max(0, m_entries.at(i).estimatedHeight) + m_st.spacing;
    // Measured heights override the estimates: only the measured keys are
    // looked up, not the whole history.
    for (auto it = m_measured.cbegin(); it != m_measured.cend(); ++it) {
        if (const int i = indexOf(it.key()); i >= 0 && !m_rows.contains(it.key()))
            extents[size_t(i)] = std::max(0, *it) + m_st.spacing;
    }
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const bool changed = !changedKeys || changedKeys->contains(it.key());
        it->height = changed ? heightForWidget(it->widget) : it->height;
        m_measured.insert(it.key(), it->height);
        extents[size_t(indexOf(it.key()))] = it->height + m_st.spacing;
    }
    m_heights.assign(extents);

    restoreAnchor(anchor);
    layoutRows();
}

void MessageListView::refresh(const QString &key)
{
    const int index = indexOf(key);
    if (index < 0)
        return;
    const auto anchor = captureAnchor(viewportHeight());
    auto row = m_rows.find(key);
    int height = m_entries.at(index).estimatedHeight;
    if (row != m_rows.end() && row->widget) {
        if (m_updater)
            m_updater(row->widget, key, index);
        height = heightForWidget(row->widget);
        row->height = height;
        m_measured.insert(key, height);
    } else {
        m_measured.remove(key);
    }
    m_heights.set(index, std::max(0, height) + m_st.spacing);
    restoreAnchor(anchor);
    layoutRows();
}

std::optional<MessageListView::Anchor> MessageListView::captureAnchor(int height) const
{
    // At the newest end the view follows it: no entry holds it in place.
    if (m_offset == 0 || m_entries.isEmpty())
        return std::nullopt;
    const int topPosition = m_offset + height - 1 - m_st.paddingBottom;
    const int first = std::clamp(m_heights.indexAt(topPosition), 0, count() - 1);
    Anchor anchor;
    // The topmost visible row first; the rows below it stand in should it leave.
    for (int i = first; i >= 0; --i) {
        const int top = height - (rowBottom(i) + rowExtent(i) - m_st.spacing - m_offset);
        if (top >= height)
            break;
        anchor.rows.append({m_entries.at(i).key, top});
    }
    return anchor;
}

void MessageListView::restoreAnchor(const std::optional<Anchor> &anchor)
{
    const int before = m_offset;
    int offset = 0;
    if (anchor) {
        offset = m_offset;
        for (const auto &[key, top] : anchor->rows) {
            const int i = indexOf(key);
            if (i < 0)
                continue;
            offset = rowBottom(i) + rowExtent(i) - m_st.spacing - viewportHeight() + top;
            break;
        }
    }
    setOffsetInternal(offset);
    if (m_animation)
        m_animationStart += m_offset - before;
}

void MessageListView::setOffsetInternal(int offset)
{
    offset = std::clamp(offset, 0, maxExtent());
    if (offset == m_offset)
        return;
    m_offset = offset;
    Q_EMIT offsetChanged(m_offset);
}

bool MessageListView::buildVisible()
{
    if (m_entries.isEmpty())
        return false;
    bool corrected = false;
    const int from = m_offset - m_st.buildMargin - m_st.paddingBottom;
    const int to = m_offset + viewportHeight() + m_st.buildMargin;
    for (int i = m_heights.indexAt(from); i < count() && rowBottom(i) < to; ++i) {
        const QString &key = m_entries.at(i).key;
        if (m_rows.contains(key) && m_rows[key].widget)
            continue;
        if (!m_builder)
            break;
        QWidget *widget = m_builder(key, i);
        if (!widget)
            continue;
        widget->setParent(viewport());
        widget->installEventFilter(this);
        const int height = heightForWidget(widget);
        m_rows.insert(key, Row{widget, height});
        m_measured.insert(key, height);
        if (rowExtent(i) != height + m_st.spacing) {
            m_heights.set(i, height + m_st.spacing);
            corrected = true;
        }
    }
    return corrected;
}

bool MessageListView::measureBuilt()
{
    bool corrected = false;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (!it->widget)
            continue;
        const int index = indexOf(it.key());
        const int height = heightForWidget(it->widget);
        it->height = height;
        m_measured.insert(it.key(), height);
        if (rowExtent(index) != height + m_st.spacing) {
            m_heights.set(index, height + m_st.spacing);
            corrected = true;
        }
    }
    return corrected;
}

void MessageListView::layoutRows()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    for (int round = 0; round < kMaxLayoutRounds; ++round) {
        const auto anchor = captureAnchor(viewportHeight());
        if (!buildVisible())
            break;
        restoreAnchor(anchor);
    }
    releaseOutOfRange();
    placeRows();
    syncScrollBar();
    m_inLayout = false;
    scheduleLaidOut();
}

void MessageListView::releaseOutOfRange()
{
    const int from = m_offset - m_st.buildMargin;
    const int to = m_offset + viewportHeight() + m_st.buildMargin;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const int index = indexOf(it.key());
        const int bottom = rowBottom(index);
        const bool inRange = bottom < to && bottom + rowExtent(index) > from;
        if (it->widget && inRange) {
            ++it;
            continue;
        }
        if (QWidget *widget = it->widget) {
            widget->removeEventFilter(this);
            widget->hide();
            // Later: the row may be the one whose event led here.
            widget->deleteLater();
        }
        it = m_rows.erase(it);
    }
}

void MessageListView::placeRows()
{
    const int height = viewportHeight();
    const int width = rowWidth();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int index = indexOf(it.key());
        const int rowHeight = rowExtent(index) - m_st.spacing;
        const int top = height - (rowBottom(index) + rowHeight - m_offset);
        if (!it->widget)
            continue;
        it->widget->setGeometry(0, top, width, rowHeight);
        if (it->widget->isHidden())
            it->widget->show();
    }
    m_placedHeight = height;
    m_placedWidth = width;
}

void MessageListView::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    m_syncingBar = true;
    const int extent = maxExtent();
    bar->setRange(0, extent);
    bar->setPageStep(viewportHeight());
    bar->setSingleStep(m_st.lineStep);
    // The bar reads top down: its top is the oldest end.
    bar->setValue(extent - m_offset);
    m_syncingBar = false;
}

void MessageListView::scheduleLaidOut()
{
    if (m_laidOutPending)
        return;
    m_laidOutPending = true;
    viewport()->update();
    QTimer::singleShot(isVisible() ? kLaidOutFallbackMs : 0, this, &MessageListView::emitLaidOut);
}

void MessageListView::emitLaidOut()
{
    if (!m_laidOutPending)
        return;
    m_laidOutPending = false;
    Q_EMIT laidOut();
}

void MessageListView::requestLayout()
{
    layoutRows();
}

void MessageListView::scheduleRemeasure()
{
    if (m_remeasurePending)
        return;
    m_remeasurePending = true;
    QTimer::singleShot(0, this, [this] {
        m_remeasurePending = false;
        remeasure();
    });
}

void MessageListView::remeasure()
{
    // Taken where the rows were last put, which is what the reader sees,
    // before the viewport's new size applies.
    const auto anchor = captureAnchor(m_placedHeight >= 0 ? m_placedHeight : viewportHeight());
    const bool resized = rowWidth() != m_placedWidth || viewportHeight() != m_placedHeight;
    const bool corrected = measureBuilt();
    if (!resized && !corrected)
        return;
    restoreAnchor(anchor);
    layoutRows();
}

bool MessageListView::eventFilter(QObject *watched, QEvent *event)
{
    // A row, or the viewport on a row's behalf, asks to be laid out again:
    // its height may have changed.
    if (event->type() == QEvent::LayoutRequest)
        scheduleRemeasure();
    // The viewport also changes size when the scroll bar comes or goes.
    if (watched == viewport() && event->type() == QEvent::Resize) {
        if (m_inLayout)
            scheduleRemeasure();
        else
            remeasure();
    }
    if (watched == viewport() && event->type() == QEvent::Paint && m_laidOutPending) {
        // Reported once the frame that shows this layout is drawn.
        QTimer::singleShot(0, this, &MessageListView::emitLaidOut);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}


void MessageListView::scrollContentsBy(int, int)
{
    // Only a move the user made on the bar; our own syncing is not one.
    if (m_syncingBar)
        return;
    stopAnimation();
    setOffsetInternal(maxExtent() - verticalScrollBar()->value());
    layoutRows();
}

void MessageListView::scrollBy(int delta)
{
    if (delta == 0)
        return;
    stopAnimation();
    setOffsetInternal(m_offset + delta);
    layoutRows();
}

void MessageListView::wheelEvent(QWheelEvent *event)
{
    int delta = 0;
    if (!event->pixelDelta().isNull()) {
        delta = event->pixelDelta().y();
    } else {
        const int lines = QApplication::wheelScrollLines();
        delta = int(std::lround(event->angleDelta().y() * lines * m_st.lineStep / 120.0));
    }
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Turning the wheel away (positive) brings older entries down into view.
    const int before = m_offset;
    scrollBy(delta);
    // At either end the wheel goes on to whatever holds the list.
    event->setAccepted(m_offset != before);
}

void MessageListView::keyPressEvent(QKeyEvent *event)
{
    const int page = std::max(m_st.lineStep, viewportHeight() - m_st.lineStep);
    switch (event->key()) {
    case Qt::Key_PageUp: scrollBy(page); break;
    case Qt::Key_PageDown: scrollBy(-page); break;
    case Qt::Key_Up: scrollBy(m_st.lineStep); break;
    case Qt::Key_Down: scrollBy(-m_st.lineStep); break;
    case Qt::Key_Home: jumpTo(maxExtent()); break;
    case Qt::Key_End: jumpTo(0); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void MessageListView::jumpTo(int offset)
{
    stopAnimation();
    setOffsetInternal(offset);
    layoutRows();
}

int MessageListView::targetOffsetFor(const QString &key, qreal alignment) const
{
    const int index = indexOf(key);
    if (index < 0)
        return m_offset;
    const int height = rowExtent(index) - m_st.spacing;
    const int view = viewportHeight();
    const int top = int(std::lround(std::clamp(alignment, 0.0, 1.0) * (view - height)));
    return std::clamp(rowBottom(index) + height - view + top, 0, maxExtent());
}

bool MessageListView::isAnimating() const
{
    return m_animation != nullptr;
}

void MessageListView::ensureVisible(const QString &key, qreal alignment, int ms, QEasingCurve curve)
{
    // A new scroll takes over from a running one: one report covers both.
    dropAnimation();
    if (indexOf(key) < 0 || ms <= 0) {
        settleOn(key, alignment);
        finishScroll();
        return;
    }
    m_animationKey = key;
    m_animationAlignment = alignment;
    m_animationStart = m_offset;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(ms);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The target is taken afresh each frame: rows built on the way
        // correct the heights it was first computed from.
        const int target = targetOffsetFor(m_animationKey, m_animationAlignment);
        const qreal progress = value.toReal();
        setOffsetInternal(m_animationStart + int(std::lround((target - m_animationStart) * progress)));
        layoutRows();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->deleteLater();
        m_animation = nullptr;
        settleOn(m_animationKey, m_animationAlignment);
        finishScroll();
    });
    m_animation->start();
}

void MessageListView::settleOn(const QString &key, qreal alignment)
{
    if (indexOf(key) < 0)
        return;
    // Building the rows around the target corrects their heights: aim
    // again once they are measured.
    for (int round = 0; round < 3; ++round) {
        const int target = targetOffsetFor(key, alignment);
        if (target == m_offset && round > 0)
            break;
        setOffsetInternal(target);
        layoutRows();
    }
}

bool MessageListView::dropAnimation()
{
    if (!m_animation)
        return false;
    m_animation->disconnect(this);
    m_animation->stop();
    m_animation->deleteLater();
    m_animation = nullptr;
    return true;
}

void MessageListView::stopAnimation()
{
    if (dropAnimation())
        finishScroll();
}

void MessageListView::finishScroll()
{
    // Always from the event loop, so a caller that starts a scroll and then
    // waits for this signal never misses it.
    QTimer::singleShot(0, this, &MessageListView::scrollFinished);
}

} // namespace facetkit
