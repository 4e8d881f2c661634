#pragma once

#include "app/facetkit/style_rows.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace facetkit {

// A virtual list that runs from the bottom up, as a conversation does: entry
// 0 is the newest and sits at the bottom, and offset 0 is that newest end.
// The offset grows towards the oldest end, up to maxExtent().
//
// Only the entries in view, plus a small margin, exist as widgets; the rest
// are an estimated height each until they come into view. A widget belongs
// to its entry's key: it survives every setEntries() that keeps the key and
// is destroyed when the key leaves or the entry scrolls well out of view.
//
// What the reader looks at never moves by itself: at offset 0 the view
// follows the newest entry; scrolled up, it keeps the top edge of the
// topmost visible entry where it is while entries arrive below, leave, or
// change height (an estimate corrected by a measurement included).
class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Entry {
        QString key;             // stable across updates, unique in the list
        int estimatedHeight = 0; // used until the entry's widget is measured
    };

    // Makes the widget of an entry; the list parents and places it.
    using Builder = std::function<QWidget *(const QString &key, int index)>;
    // Brings an existing widget up to date with its entry (new content or a
    // new index). May change the widget's height: the list measures it again.
    using Updater = std::function<void(QWidget *widget, const QString &key, int index)>;

    explicit MessageListView(QWidget *parent = nullptr, const MessageListViewStyle &style = st::messageListView());
    ~MessageListView() override;

    void setBuilder(Builder builder);
    void setUpdater(Updater updater);

    // Replaces the entries (index 0 = newest). Widgets of keys that stay are
    // kept and passed to the updater: all of them without `changedKeys`,
    // else only those named there. Measured heights of entries not in view
    // are kept unless their key is named in `changedKeys`.
    void setEntries(QList<Entry> entries, std::optional<QSet<QString>> changedKeys = std::nullopt);
    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    int indexOf(const QString &key) const; // -1 when absent

    // Tells the list that one entry's content changed: a built widget goes
    // through the updater and is measured again; an unbuilt one forgets its
    // measured height.
    void refresh(const QString &key);

    bool isBuilt(const QString &key) const;
    QWidget *widgetFor(const QString &key) const; // null when not built
    QStringList builtKeys() const;                // newest first

    // The scroll position: 0 at the newest end, maxExtent() at the oldest.
    int offset() const { return m_offset; }
    int maxExtent() const;
    int viewportHeight() const;
    bool isAtNewest() const { return m_offset == 0; }

    // Moves without animation, clamped to [0, maxExtent()]; stops a running
    // ensureVisible().
    void jumpTo(int offset);

    // Scrolls so that the entry's row sits at `alignment` of the free space
    // of the view: 0 puts its top at the top, 1 its bottom at the bottom,
    // 0.5 centres it. Animated over `ms` with `curve` (0 ms jumps). The
    // target follows height corrections made during the animation.
    // scrollFinished() reports the end, always from the event loop, also
    // when the key is unknown or another scroll interrupts it.
    void ensureVisible(const QString &key, qreal alignment = 0.5, int ms = 0,
                       QEasingCurve curve = QEasingCurve::OutCubic);
    bool isAnimating() const;

    // Asks for a layout pass with its laidOut() afterwards, also when
    // nothing changed: lets a caller wait for the end of the next frame.
    void requestLayout();

Q_SIGNALS:
    // After a layout pass, once the event loop has run (the next frame).
    void laidOut();
    // The end of an ensureVisible(), reached or interrupted.
    void scrollFinished();
    void offsetChanged(int offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Row {
        QPointer<QWidget> widget;
        int height = 0;
    };
    // Visible rows from the top down, each with its top edge in viewport
    // coordinates: the first that survives a change keeps its place.
    struct Anchor {
        QList<std::pair<QString, int>> rows;
    };

    // Heights by index with prefix sums in O(log n).
    class Heights {
    public:
        void assign(const std::vector<int> &heights);
        void set(int index, int height);
        int at(int index) const { return m_values[size_t(index)]; }
        int sumBefore(int index) const; // entries 0 .. index-1
        int total() const { return m_total; }
        int size() const { return int(m_values.size()); }
        // The first index whose row reaches beyond `position` (from the newest end).
        int indexAt(int position) const;

    private:
        std::vector<int> m_values;
        std::vector<int> m_tree;
        int m_total = 0;
    };

    int rowExtent(int index) const; // the row's height plus its spacing
    int rowBottom(int index) const; // distance of its bottom edge from the newest end
    int contentHeight() const;
    int heightForWidget(QWidget *widget) const;
    int rowWidth() const;

    std::optional<Anchor> captureAnchor(int viewHeight) const;
    void restoreAnchor(const std::optional<Anchor> &anchor);
    void setOffsetInternal(int offset);
    void layoutRows();
    bool buildVisible();  // true when a measurement corrected an estimate
    bool measureBuilt();  // true when a built row changed height
    void releaseOutOfRange();
    void placeRows();
    void syncScrollBar();
    void scheduleLaidOut();
    void emitLaidOut();
    void scheduleRemeasure();
    void remeasure();
    int targetOffsetFor(const QString &key, qreal alignment) const;
    void settleOn(const QString &key, qreal alignment);
    bool dropAnimation(); // without a report; true when one ran
    void stopAnimation();
    void finishScroll();
    void scrollBy(int delta);
    void applyScrollBarStyle();

    const MessageListViewStyle m_st;
    Builder m_builder;
    Updater m_updater;

    QList<Entry> m_entries;
    QHash<QString, int> m_indexOf;
    QHash<QString, int> m_measured; // measured heights, kept while out of view
    QHash<QString, Row> m_rows;     // the built rows
    Heights m_heights;

    int m_offset = 0;
    int m_placedHeight = -1; // the viewport the rows were last put in
    int m_placedWidth = -1;
    bool m_inLayout = false;
    bool m_syncingBar = false;
    bool m_laidOutPending = false;
    bool m_remeasurePending = false;

    QVariantAnimation *m_animation = nullptr;
    QString m_animationKey;
    qreal m_animationAlignment = 0.5;
    int m_animationStart = 0;
};

} // namespace facetkit
