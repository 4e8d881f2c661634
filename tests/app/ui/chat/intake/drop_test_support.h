#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace drop_test {

// Sends one drag event to `window`'s platform window, as a desktop drag
// arrives, carrying `paths` (local files, or a link where one starts with
// "http"). Answers whether the window took it.
inline bool sendDrag(QWidget *window, QEvent::Type type, QPoint at, const QStringList &paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(path.startsWith(QLatin1String("http")) ? QUrl(path) : QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    QWindow *handle = window->windowHandle();
    if (!handle)
        return false;
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return true;
    }
    if (type == QEvent::Drop) {
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &drop);
        return drop.isAccepted();
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &enter);
        return enter.isAccepted();
    }
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &move);
    return move.isAccepted();
}

// A whole drag of `paths` onto the middle of `area`: in, over, dropped.
inline bool dropOnto(QWidget *area, const QStringList &paths)
{
    QWidget *window = area->window();
    const QPoint at = area->mapTo(window, area->rect().center());
    sendDrag(window, QEvent::DragEnter, at, paths);
    return sendDrag(window, QEvent::Drop, at, paths);
}

} // namespace drop_test
