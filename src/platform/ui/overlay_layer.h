#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace platform::ui {

// The one layer of floating entries (toasts, drop hints) above everything
// else in a window. Entries are children of the window kept on top; the
// layer takes no mouse input itself, and an entry takes it only when asked.
class OverlayLayer : public QObject {
    Q_OBJECT
public:
    // Where an entry sits, from the size of the window's area.
    using Placement = std::function<QRect(const QSize &area, QWidget *entry)>;

    // The layer of the window that holds `widget`, made on first use; null
    // when `widget` is null.
    static OverlayLayer *of(QWidget *widget);

    QWidget *host() const { return m_host; }

    // Shows `entry` on top of the window. A non-interactive entry lets every
    // click through to what lies beneath it.
    void insert(QWidget *entry, Placement placement, bool interactive = false);
    // Takes the entry out of the layer (and deletes it later).
    void remove(QWidget *entry);
    QList<QWidget *> entries() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayLayer(QWidget *host);
    void relayout();
    void raiseEntries();

    struct Entry {
        QPointer<QWidget> widget;
        Placement placement;
    };
    QPointer<QWidget> m_host;
    QList<Entry> m_entries;
    bool m_raising = false;
};

} // namespace platform::ui
