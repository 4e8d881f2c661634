/*
 * Keeps floating widgets above a window's other content by making them children of that window and
 * raising them. The layer is found or made on demand as a direct child of the window and filters
 * its events: a resize or layout request places the entries again, and a new child queues another
 * raise.
 */
#include "platform/ui/overlay_layer.h"

#include <QChildEvent>
#include <QEvent>

namespace platform::ui {

OverlayLayer *OverlayLayer::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *host = widget->window();
    if (auto *layer = host->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly))
        return layer;
    return new OverlayLayer(host);
}

OverlayLayer::OverlayLayer(QWidget *host) : QObject(host), m_host(host)
{
    host->installEventFilter(this);
}

void OverlayLayer::insert(QWidget *entry, Placement placement, bool interactive)
{
    if (!entry || !m_host)
        return;
    entry->setParent(m_host);
    entry->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    m_entries.append({entry, std::move(placement)});
    // An entry may be deleted without remove(). Its QPointer is null by then, so the null test
    // drops the record; the raw pointer is compared but not followed.
    connect(entry, &QObject::destroyed, this, [this, entry] {
        m_entries.removeIf([entry](const Entry &e) { return e.widget == nullptr || e.widget == entry; });
    });
    relayout();
    entry->show();
    raiseEntries();
}

void OverlayLayer::remove(QWidget *entry)
{
    m_entries.removeIf([entry](const Entry &e) { return e.widget == entry; });
    if (entry) {
        entry->hide();
        entry->deleteLater();
    }
}

QList<QWidget *> OverlayLayer::entries() const
{
    QList<QWidget *> result;
    for (const Entry &e : m_entries) {
        if (e.widget)
            result.append(e.widget);
    }
    return result;
}

void OverlayLayer::relayout()
{
    if (!m_host)
        return;
    for (const Entry &e : m_entries) {
        // An entry without a placement keeps the geometry it has.
        if (e.widget && e.placement)
            e.widget->setGeometry(e.placement(m_host->size(), e.widget));
    }
}

void OverlayLayer::raiseEntries()
{
    m_raising = true;
    // Raising in list order leaves the newest on top: with A then B inserted, B ends above A.
    for (const Entry &e : m_entries) {
        if (e.widget)
            e.widget->raise();
    }
    m_raising = false;
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            relayout();
            break;
        case QEvent::ChildAdded:
        case QEvent::ZOrderChange:
            // Whatever the window gains later still stays beneath the layer.
            if (!m_raising && !m_entries.isEmpty())
                QMetaObject::invokeMethod(this, &OverlayLayer::raiseEntries, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace platform::ui
