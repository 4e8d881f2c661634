/*
 * Records which message in a list has text selected, and makes one message's text selectable while
 * its route is on top. BubbleSelectionArea listens to its text view and hands changed text to a
 * callback; BubbleTextSelection stores text together with a message id. A watcher on the
 * application reports presses on the list, so that a right press can freeze the record for a later
 * selectedTextFor.
 */
#include "app/facetkit/text_selection.h"

#include "app/facetkit/markdown/message_text_view.h"
#include "platform/ui/route.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QVBoxLayout>

namespace facetkit {

namespace {

// Sees every mouse press in the program and passes on those that land on
// the message list or inside it.
class PointerDownWatcher : public QObject {
public:
    // The list is the parent, so the watcher goes with it; the plain selection pointer stays valid
    // because ~BubbleTextSelection deletes the watcher.
    PointerDownWatcher(QWidget *list, BubbleTextSelection *selection)
        : QObject(list), m_list(list), m_selection(selection)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        // isAncestorOf is false for the list itself, hence the separate comparison.
        if (widget && m_list && (widget == m_list || m_list->isAncestorOf(widget)))
            m_selection->onPointerDown(static_cast<QMouseEvent *>(event)->buttons());
        return false;
    }

private:
    QPointer<QWidget> m_list;
    BubbleTextSelection *m_selection;
};

} // namespace

BubbleTextSelection::~BubbleTextSelection()
{
    delete m_watcher.data();
}

void BubbleTextSelection::onSelected(const QString &id, const QString &text)
{
    m_selectedText = text;
    // An empty text clears the id whichever message sent it, so an id is held only together with
    // text.
    m_bubbleId = text.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void BubbleTextSelection::onPointerDown(Qt::MouseButtons buttons)
{
    // An exact match: right pressed while left is held takes the other branch. With nothing
    // selected the copied id is empty, and selectedTextFor goes on reading the live selection.
    if (buttons == Qt::RightButton) {
        m_snapshotText = m_selectedText;
        m_snapshotId = m_bubbleId;
    } else {
        m_snapshotText.clear();
        m_snapshotId.reset();
    }
}

QString BubbleTextSelection::selectedTextFor(const QString &id) const
{
    if (!m_snapshotId)
        return m_bubbleId == id ? m_selectedText : QString();
    return m_snapshotId == id ? m_snapshotText : QString();
}

void BubbleTextSelection::watchPointerDowns(QWidget *messageList)
{
    delete m_watcher.data();
    m_watcher = new PointerDownWatcher(messageList, this);
}

BubbleSelectionArea::BubbleSelectionArea(SelectionChanged onSelectionChanged, MessageTextView *child,
                                         QWidget *parent)
    : QWidget(parent), m_onSelectionChanged(std::move(onSelectionChanged)), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // A right click goes on to the bubble, which opens the message menu.
    child->setContextMenuPolicy(Qt::NoContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(child, &QTextEdit::selectionChanged, this, &BubbleSelectionArea::reportSelection);
}

BubbleSelectionArea::~BubbleSelectionArea()
{
    // The child lets go of its document as it goes, which changes the
    // selection: nobody is listening by then.
    disconnect(m_child, nullptr, this, nullptr);
    m_onSelectionChanged = nullptr;
}

QString BubbleSelectionArea::selectedText() const
{
    QString text = m_child->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void BubbleSelectionArea::reportSelection()
{
    const QString text = selectedText();
    // The selection can change while its text stays the same. A null string equals an empty one,
    // so an empty first selection is not reported either.
    if (text == m_lastReported)
        return;
    m_lastReported = text;
    if (m_onSelectionChanged)
        m_onSelectionChanged(text);
}

bool BubbleSelectionArea::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // ParentChange reaches only the widget that was moved itself; Show catches the move of an
    // ancestor.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followRoute();
    return handled;
}

void BubbleSelectionArea::followRoute()
{
    platform::ui::Route *route = platform::ui::Route::of(this);
    if (route != m_route) {
        disconnect(m_routeConnection);
        m_route = route;
        if (route)
            m_routeConnection =
                connect(route, &platform::ui::Route::currentChanged, this, &BubbleSelectionArea::updateEnabled);
    }
    updateEnabled();
}

void BubbleSelectionArea::updateEnabled()
{
    const bool enabled = !m_route || m_route->isCurrent();
    // Without this return a second call while covered would save NoTextInteraction as the flags to
    // restore.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        // Covered by another route: the selection goes, and the pointer can
        // start no new one until the route is on top again.
        m_savedFlags = m_child->textInteractionFlags();
        QTextCursor cursor = m_child->textCursor();
        cursor.clearSelection();
        // Dropping a selection raises selectionChanged, so reportSelection passes the empty text
        // on to the callback.
        m_child->setTextCursor(cursor);
        m_child->setTextInteractionFlags(Qt::NoTextInteraction);
    } else {
        m_child->setTextInteractionFlags(m_savedFlags);
    }
}

} // namespace facetkit
