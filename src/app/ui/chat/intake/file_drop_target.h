#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

class QMimeData;

namespace corvane {

// One item dropped onto a FileDropTarget.
struct DroppedItem {
    QString path;
};

// What a drop hands its owner: the items in the order they were dropped.
struct DropDetails {
    QList<DroppedItem> items;
};

// The local files a drag carries, in order; empty when it carries none.
DropDetails localFilesOf(const QMimeData *mime);

// Wraps an area of the window that takes files dragged in from the desktop
// and hands a drop to its owner. It lays the child out over its whole area.
//
// Qt hands a drag to the widget under the pointer, which may be a lock page
// or a sheet above the target. So the window itself receives every file
// drag and gives it to the target whose rectangle holds the pointer,
// whatever is drawn above it. While files hover, a hint covers the target
// (the whole window while locked, with the lock's biometric prompt held
// back); a drop while locked asks the user to unlock first.
class FileDropTarget : public QWidget {
    Q_OBJECT
public:
    using DropHandler = std::function<void(const DropDetails &details)>;

    FileDropTarget(QWidget *child, DropHandler onDrop, QString hint, bool enabled = true,
                   QWidget *parent = nullptr);
    ~FileDropTarget() override;

    QWidget *child() const { return m_child; }
    const QString &hint() const { return m_hint; }
    // Whether drops are taken (not QWidget's enabled state, which would grey
    // out the child).
    bool isDropEnabled() const { return m_dropEnabled; }

    void setOnDrop(DropHandler onDrop);
    void setHint(QString hint);
    void setDropEnabled(bool enabled);

    // The hint shown now, or null.
    QWidget *overlay() const { return m_overlay; }
    // Whether this target holds one unit of the lock's biometrics hold.
    bool holdingBio() const { return m_holdingBio; }

    // The target a drag at `pos` (window coordinates) of `window` belongs
    // to: an enabled target visible in its page, that page on top or just
    // beneath the lock page; the innermost when targets nest. Null for none.
    static FileDropTarget *targetAt(QWidget *window, QPoint pos);

    // What the window's receiver calls.
    void dragOver();
    void dragLeft();
    void dropped(DropDetails details);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool countsInItsPage() const;
    void holdBioForDrag();
    void releaseBioForDrag();
    void showOverlay();
    QRect overlayPlacement(const QSize &area) const;
    void removeOverlay();
    QCoro::Task<void> handleDrop(DropDetails details);
    QCoro::Task<bool> confirmUnlockForDrop(DropDetails details);

    QWidget *m_child;
    DropHandler m_onDrop;
    QString m_hint;
    bool m_dropEnabled;
    QPointer<QWidget> m_overlay;
    bool m_holdingBio = false;
};

} // namespace corvane
