/*
 * A wrapper that gives its child the whole area and holds the drop handler, the hint and the drop
 * flag for its owner, whose setters replace the stored values.
 */
#include "app/ui/chat/file_drop_target.h"

#include <QVBoxLayout>

namespace corvane {

FileDropTarget::FileDropTarget(QWidget *child, DropHandler onDrop, QString hint, bool enabled, QWidget *parent)
    : QWidget(parent), m_child(child), m_onDrop(std::move(onDrop)), m_hint(std::move(hint)), m_dropEnabled(enabled)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A null child is accepted and leaves the layout empty.
    if (m_child)
        layout->addWidget(m_child);
    // Drags go to whatever lies beneath until drops are handled here.
    setAcceptDrops(false);
}

void FileDropTarget::setOnDrop(DropHandler onDrop)
{
    m_onDrop = std::move(onDrop);
}

void FileDropTarget::setHint(QString hint)
{
    m_hint = std::move(hint);
}

// Changes the stored flag alone; the child's look and the widget's enabled state stay as they are.
void FileDropTarget::setDropEnabled(bool enabled)
{
    m_dropEnabled = enabled;
}

} // namespace corvane
