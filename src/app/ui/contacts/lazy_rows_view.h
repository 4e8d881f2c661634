#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace corvane {

// A top-down list of rows of known heights in which only the rows in view
// (and a little beyond) exist as widgets, so a list of thousands costs no
// more to show or refilter than a short one. A row's widget belongs to its
// key: a new list keeps the widgets of keys it still has and hands them to
// the updater.
class LazyRowsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Entry {
        QString key;    // unique in the list
        int height = 0; // exact, logical pixels
    };
    using Builder = std::function<QWidget *(int index)>;
    using Updater = std::function<void(QWidget *widget, int index)>;

    explicit LazyRowsView(QWidget *parent = nullptr);

    void setBuilder(Builder builder) { m_builder = std::move(builder); }
    // Without an updater a kept key's widget is built afresh.
    void setUpdater(Updater updater) { m_updater = std::move(updater); }

    void setEntries(QList<Entry> entries);
    const QList<Entry> &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

    QWidget *widgetFor(const QString &key) const;
    // The built widgets, top to bottom.
    QList<QWidget *> builtWidgets() const;
    int contentHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }
    // Scrolls so the row lies wholly in view.
    void ensureVisible(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();

    Builder m_builder;
    Updater m_updater;
    QList<Entry> m_entries;
    std::vector<int> m_tops; // m_tops[i] = top of row i; one more for the end
    QHash<QString, QPointer<QWidget>> m_built;
};

} // namespace corvane
