#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace corvane {

// One item dropped onto a FileDropTarget.
struct DroppedItem {
    QString path;
};

// What a drop hands its owner: the items in the order they were dropped.
struct DropDetails {
    QList<DroppedItem> items;
};

// Wraps an area of the window that takes files dragged in from the desktop
// and hands a drop to its owner. It lays the child out over its whole area.
// For now it takes no drags at all: the area behaves exactly like its child.
class FileDropTarget : public QWidget {
    Q_OBJECT
public:
    using DropHandler = std::function<void(const DropDetails &details)>;

    FileDropTarget(QWidget *child, DropHandler onDrop, QString hint, bool enabled = true,
                   QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    const QString &hint() const { return m_hint; }
    // Whether drops are taken (not QWidget's enabled state, which would grey
    // out the child).
    bool isDropEnabled() const { return m_dropEnabled; }

    void setOnDrop(DropHandler onDrop);
    void setHint(QString hint);
    void setDropEnabled(bool enabled);

private:
    QWidget *m_child;
    DropHandler m_onDrop;
    QString m_hint;
    bool m_dropEnabled;
};

} // namespace corvane
