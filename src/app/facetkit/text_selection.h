#pragma once

// Text selection inside message bubbles: the area that makes one bubble's
// text selectable with the pointer, and a message list's record of what is
// selected, with the snapshot taken at the last right-button press for the
// message menu.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform::ui {
class Route;
}

namespace facetkit {

class MessageTextView;

// One per message list.
class BubbleTextSelection {
public:
    BubbleTextSelection() = default;
    ~BubbleTextSelection();
    BubbleTextSelection(const BubbleTextSelection &) = delete;
    BubbleTextSelection &operator=(const BubbleTextSelection &) = delete;

    // The latest selection: `text` in the message `id` ("" when nothing).
    void onSelected(const QString &id, const QString &text);
    // A press over the message list with `buttons` held: the right button
    // alone keeps the selection as it is now for the menu it opens; any
    // other press drops that snapshot.
    void onPointerDown(Qt::MouseButtons buttons);
    // The text selected in message `id` for its menu: the snapshot when one
    // was taken, else the live selection; "" when it belongs to another.
    QString selectedTextFor(const QString &id) const;

    QString selectedText() const { return m_selectedText; }
    std::optional<QString> bubbleId() const { return m_bubbleId; }

    // Feeds onPointerDown from every mouse press on `messageList` or inside
    // it, for as long as both live.
    void watchPointerDowns(QWidget *messageList);

private:
    QString m_selectedText;
    std::optional<QString> m_bubbleId;
    QString m_snapshotText;
    std::optional<QString> m_snapshotId;
    QPointer<QObject> m_watcher;
};

// Makes a rendered message selectable with the pointer, only while its
// route is the current one (or it is on none): a sheet or dialog over the
// chat switches selection off. It opens no menu of its own, so the bubble's
// menu opens on a right click.
class BubbleSelectionArea : public QWidget {
    Q_OBJECT
public:
    using SelectionChanged = std::function<void(const QString &text)>;

    BubbleSelectionArea(SelectionChanged onSelectionChanged, MessageTextView *child, QWidget *parent = nullptr);
    ~BubbleSelectionArea() override;

    MessageTextView *child() const { return m_child; }
    bool selectionEnabled() const { return m_enabled; }
    // The selected text as reported: paragraph and line separators read "\n".
    QString selectedText() const;

protected:
    bool event(QEvent *event) override;

private:
    void followRoute();
    void updateEnabled();
    void reportSelection();

    SelectionChanged m_onSelectionChanged;
    MessageTextView *m_child;
    QPointer<platform::ui::Route> m_route;
    QMetaObject::Connection m_routeConnection;
    bool m_enabled = true;
    Qt::TextInteractionFlags m_savedFlags;
    QString m_lastReported;
};

} // namespace facetkit
