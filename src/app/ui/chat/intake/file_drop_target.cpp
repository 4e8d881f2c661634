/*
 * Routes files dragged into a top-level window to the drop area under the pointer, even when
 * something else is drawn above it, and turns a drop into a call of that area's handler. An event
 * filter on the platform window reads the mime data, looks for a hit in one list of existing
 * targets, and tells the target found about hover, leave and drop. The target shows a hint in the
 * overlay layer and keeps at most one hold on the lock's biometrics. A drop then runs as a
 * coroutine that waits for any pending relock decision, and for an unlock if locked, before the
 * handler is called.
 */
#include "app/ui/chat/intake/file_drop_target.h"

#include "app/facetkit/adaptive_shell.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/ui/chat/intake/chat_files_style.h"
#include "app/ui/chat/media/media_preview.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/relock_decision.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/overlay_layer.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace corvane {

namespace {

using platform::ui::Navigator;
using platform::ui::Route;

// Every target that exists, oldest first.
QList<FileDropTarget *> &targets()
{
    // Holds plain pointers, which stay valid because the constructor appends and the destructor
    // removes.
    static QList<FileDropTarget *> all;
    return all;
}

// The one receiver of file drags of a window. It sits on the window's
// platform window, ahead of Qt's hand-out to the widget under the pointer,
// and passes drags that carry no local file on untouched.
class WindowDropReceiver : public QObject {
public:
    static void attach(QWidget *topLevel)
    {
        // A widget has no platform window until it is created natively, so a call that comes too
        // early does nothing. A receiver found among the handle's direct children means this
        // window is already served, and a second one would report each drag twice.
        QWindow *handle = topLevel ? topLevel->windowHandle() : nullptr;
        if (!handle || handle->findChild<WindowDropReceiver *>(QString(), Qt::FindDirectChildrenOnly))
            return;
        new WindowDropReceiver(topLevel, handle);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // Returning false leaves the event to Qt, so text and other drags still reach the
            // widgets.
            if (localFilesOf(drag->mimeData()).items.isEmpty())
                return false;
            FileDropTarget *target = FileDropTarget::targetAt(m_window, drag->position().toPoint());
            moveTo(target);
            if (target) {
                target->dragOver();
                // Answered as a copy, so a source that also offers a move is not told that its
                // files were moved away.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                // Refused but still consumed: a file drag outside the targets does not go on to
                // the widgets.
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            // A leave event carries no mime data to check, so it clears the current target in any
            // case and is then passed on.
            moveTo(nullptr);
            return false;
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            DropDetails details = localFilesOf(drop->mimeData());
            if (details.items.isEmpty())
                return false;
            FileDropTarget *target = FileDropTarget::targetAt(m_window, drop->position().toPoint());
            // The drop can land on another target than the last move did; the old one then loses
            // its hint and its hold here.
            if (target != m_current)
                moveTo(target);
            // Cleared without dragLeft(), because the target of the drop keeps its biometrics hold
            // until handleDrop() has settled the lock question.
            m_current = nullptr;
            if (!target) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            target->dropped(std::move(details));
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Being a child of the platform window, the receiver goes when that window does, and a later
    // show attaches a new one.
    WindowDropReceiver(QWidget *topLevel, QWindow *handle) : QObject(handle), m_window(topLevel)
    {
        handle->installEventFilter(this);
    }

    // The drag went from the current target to `target`.
    void moveTo(FileDropTarget *target)
    {
        if (m_current == target)
            return;
        if (m_current)
            m_current->dragLeft();
        m_current = target;
    }

    QPointer<QWidget> m_window;
    // Turns null if the target is destroyed in mid-drag; its destructor has then already removed
    // the hint and released the hold.
    QPointer<FileDropTarget> m_current;
};

QString iconOfKind(MediaKind kind)
{
    switch (kind) {
    case MediaKind::image:
        return QStringLiteral("image");
    case MediaKind::audio:
        return QStringLiteral("mic");
    case MediaKind::video:
        return QStringLiteral("videocam");
    case MediaKind::other:
        break;
    }
    return QStringLiteral("description");
}

// One dropped file in the unlock question: its kind's icon and its name,
// cut with an ellipsis where it is too long.
class DroppedFileRow : public QWidget {
public:
    explicit DroppedFileRow(QString name, const DroppedFileListStyle &style = st::droppedFileList())
        : m_name(std::move(name)), m_icon(iconOfKind(mediaKindOfName(m_name))), m_style(style)
    {
        setObjectName(QStringLiteral("droppedFile"));
        setAccessibleName(m_name);
        setProperty("icon", m_icon);
        platform::ui::TextScale::setTextRole(this, style.textRole);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {m_style.iconSize + m_style.gap + metrics.horizontalAdvance(m_name),
                qMax(m_style.iconSize, metrics.height())};
    }
    // Only the icon's width is demanded, so a long name is cut inside the sheet instead of
    // widening it.
    QSize minimumSizeHint() const override { return {m_style.iconSize, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int iconTop = (height() - m_style.iconSize) / 2;
        const QRect iconBox(rtl ? width() - m_style.iconSize : 0, iconTop, m_style.iconSize, m_style.iconSize);
        painter.drawPixmap(iconBox, facetkit::iconPixmap(m_icon, m_style.iconSize, m_style.icon.color(),
                                                         layoutDirection(), devicePixelRatioF()));
        // What the icon and gap leave for the name: with an icon of 24, a gap of 8 and a width of
        // 200 it is 168. In a row narrower than icon and gap it is 0, not negative.
        const int textWidth = qMax(0, width() - m_style.iconSize - m_style.gap);
        const QRect textBox(rtl ? 0 : m_style.iconSize + m_style.gap, 0, textWidth, height());
        const QFontMetrics metrics(font());
        painter.setPen(m_style.text.color());
        // The name's own direction decides where it ends (and its ellipsis);
        // the row's direction the side it sits on, beside the icon.
        QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        option.setTextDirection(m_name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        painter.drawText(QRectF(textBox), metrics.elidedText(m_name, Qt::ElideRight, textWidth), option);
    }

private:
    QString m_name;
    QString m_icon;
    DroppedFileListStyle m_style;
};

// The list has no parent yet; the caller passes it to the sheet through its options. A path such
// as /home/docs/plan.txt shows as plan.txt.
QWidget *buildDroppedFileList(const DropDetails &details)
{
    const DroppedFileListStyle &style = st::droppedFileList();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("droppedFiles"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style.rowSpacing);
    for (const DroppedItem &item : details.items)
        layout->addWidget(new DroppedFileRow(item.path.section(QLatin1Char('/'), -1), style));
    return list;
}

} // namespace

DropDetails localFilesOf(const QMimeData *mime)
{
    DropDetails details;
    if (!mime || !mime->hasUrls())
        return details;
    // Web addresses in a mixed drag are skipped, so two files and one web link give two items.
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            details.items.append({url.toLocalFile()});
    }
    return details;
}

FileDropTarget::FileDropTarget(QWidget *child, DropHandler onDrop, QString hint, bool enabled, QWidget *parent)
    : QWidget(parent), m_child(child), m_onDrop(std::move(onDrop)), m_hint(std::move(hint)), m_dropEnabled(enabled)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes the child a child of this widget, which then owns it.
    if (m_child)
        layout->addWidget(m_child);
    // The window's receiver takes the drags; the widget path would hand
    // them to whatever lies above this area.
    setAcceptDrops(false);
    targets().append(this);
}

FileDropTarget::~FileDropTarget()
{
    targets().removeOne(this);
    // The hint lives in the overlay layer rather than under this widget, so it would outlast the
    // target if it were not taken down here. The hold is given back for the same reason: nobody
    // else knows of it.
    removeOverlay();
    releaseBioForDrag();
}

void FileDropTarget::setOnDrop(DropHandler onDrop)
{
    m_onDrop = std::move(onDrop);
}

void FileDropTarget::setHint(QString hint)
{
    // Used the next time a hint is shown; one already on screen keeps its text.
    m_hint = std::move(hint);
}

void FileDropTarget::setDropEnabled(bool enabled)
{
    m_dropEnabled = enabled;
    // A hold stays until the drag ends, the drop is handled or this goes.
    if (!enabled)
        removeOverlay();
}

void FileDropTarget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Repeated on each show because the target may have come into another window since the last
    // one.
    WindowDropReceiver::attach(window());
}

bool FileDropTarget::countsInItsPage() const
{
    // Each navigator on the way up must show the page holding the target,
    // or hide it only beneath a lock page.
    const QWidget *from = this;
    // Each round climbs from one route to the next one outside it. The answer is yes only when a
    // stretch without a route reaches a visible window.
    for (;;) {
        Route *route = nullptr;
        for (QWidget *w = from->parentWidget(); w && !route; w = w->parentWidget())
            route = qobject_cast<Route *>(w);
        if (!route) {
            const QWidget *top = from->window();
            return top->isVisible() && from->isVisibleTo(top);
        }
        // Finds anything hidden between the two but does not look at the route's own state, which
        // is judged next.
        if (!from->isVisibleTo(route))
            return false;
        if (route->isHidden()) {
            Navigator *navigator = Navigator::maybeOf(route);
            if (!navigator)
                return false;
            // With routes list, chat and lock, a target in the hidden chat counts because index 2
            // is the lock page. One in the list does not, since the chat page lies directly above
            // it.
            const qsizetype at = navigator->routes().indexOf(route);
            if (at < 0 || at + 1 >= navigator->routes().size()
                || !qobject_cast<LockScreen *>(navigator->routes().at(at + 1)->content()))
                return false;
        }
        // Above the route, its navigator must be shown in turn.
        from = route->parentWidget();
        if (!from)
            return false;
    }
}

FileDropTarget *FileDropTarget::targetAt(QWidget *window, QPoint pos)
{
    if (!window)
        return nullptr;
    QList<FileDropTarget *> hits;
    for (FileDropTarget *target : targets()) {
        if (target->window() != window || !target->m_dropEnabled || !target->countsInItsPage())
            continue;
        // Both sides are in window coordinates; a target nested in scrolled or offset parents is
        // mapped through all of them.
        if (QRect(target->mapTo(window, QPoint(0, 0)), target->size()).contains(pos))
            hits.append(target);
    }
    // A hit that contains another hit is passed over, so of an outer and an inner area under the
    // pointer the inner one wins. Between overlapping areas that do not nest, the older one does,
    // by the order of the list.
    for (FileDropTarget *hit : hits) {
        const bool holdsAnother = std::any_of(hits.cbegin(), hits.cend(), [hit](FileDropTarget *other) {
            return other != hit && hit->isAncestorOf(other);
        });
        if (!holdsAnother)
            return hit;
    }
    return nullptr;
}

void FileDropTarget::dragOver()
{
    // Asked on each move, so a lock that appears during the drag is held back too.
    holdBioForDrag();
    if (!m_overlay) {
        showOverlay();
    } else if (platform::ui::OverlayLayer *layer = platform::ui::OverlayLayer::of(this); layer && layer->host()) {
        // The lock may have come or gone since the last move.
        m_overlay->setGeometry(overlayPlacement(layer->host()->size()));
    }
}

void FileDropTarget::dragLeft()
{
    removeOverlay();
    releaseBioForDrag();
}

void FileDropTarget::dropped(DropDetails details)
{
    platform::spawn(handleDrop(std::move(details)), QStringLiteral("[FileDropTarget] drop"));
}

void FileDropTarget::holdBioForDrag()
{
    // The flag keeps it to one unit per target, however often the hover and the unlock question
    // ask for it.
    if (m_holdingBio || !LockScreen::isVisible())
        return;
    m_holdingBio = true;
    LockScreen::holdBiometrics(true);
}

void FileDropTarget::releaseBioForDrag()
{
    // Does nothing without a hold, so the leave, drop and destructor paths can each call it. It
    // does not ask whether the lock is still visible, since a hold taken must be returned either
    // way.
    if (!m_holdingBio)
        return;
    m_holdingBio = false;
    LockScreen::holdBiometrics(false);
}

QRect FileDropTarget::overlayPlacement(const QSize &area) const
{
    if (LockScreen::isVisible())
        return QRect(QPoint(0, 0), area);
    // An area without size gets an empty rectangle. Otherwise a target of 300 by 200 at (80, 40)
    // in its window gives exactly that rectangle.
    if (size().isEmpty())
        return {};
    return QRect(mapTo(window(), QPoint(0, 0)), size());
}

void FileDropTarget::showOverlay()
{
    // Without an overlay layer no hint appears, but the drag is still taken.
    platform::ui::OverlayLayer *layer = platform::ui::OverlayLayer::of(this);
    if (m_overlay || !layer)
        return;
    auto *hint = new facetkit::FileDropHintOverlay(m_hint, nullptr);
    hint->setObjectName(QStringLiteral("fileDropHint"));
    // The layer may ask for a placement after the target is gone; the guarded pointer then yields
    // an empty rectangle.
    QPointer<FileDropTarget> self(this);
    layer->insert(hint, [self](const QSize &area, QWidget *) {
        return self ? self->overlayPlacement(area) : QRect();
    });
    m_overlay = hint;
}

void FileDropTarget::removeOverlay()
{
    if (!m_overlay)
        return;
    // Looked up from the hint itself, so the layer that holds it is found whatever became of the
    // target's own place in the widget tree.
    if (platform::ui::OverlayLayer *layer = platform::ui::OverlayLayer::of(m_overlay))
        layer->remove(m_overlay);
    else
        m_overlay->deleteLater();
    m_overlay = nullptr;
}

QCoro::Task<void> FileDropTarget::handleDrop(DropDetails details)
{
    // The target can be destroyed during any wait below, so this pointer is checked after each one
    // before a member is touched.
    QPointer<FileDropTarget> self(this);
    removeOverlay();
    auto deciding = awaitPendingRelockDecision();
    // Waited for first, so that the lock state read below already reflects the decision.
    co_await std::move(deciding);
    if (!self)
        co_return;
    if (!LockScreen::isVisible()) {
        releaseBioForDrag();
        // Called through a copy, which stays alive even if the handler replaces m_onDrop or
        // destroys this target.
        if (DropHandler handler = m_onDrop)
            handler(details);
        co_return;
    }
    auto asking = confirmUnlockForDrop(details);
    const bool unlocked = co_await std::move(asking);
    // A refusal discards the files. There is no hold to release here: the question returned it, or
    // the destructor did.
    if (!unlocked || !self)
        co_return;
    if (DropHandler handler = m_onDrop)
        handler(details);
}

QCoro::Task<bool> FileDropTarget::confirmUnlockForDrop(DropDetails details)
{
    QPointer<FileDropTarget> self(this);
    // Needed when the drop came without a hover while locked; after a normal hover it changes
    // nothing.
    holdBioForDrag();
    std::optional<bool> answer;
    // An exception from the sheet must not leave the hold behind, as the lock would then keep its
    // biometric prompt back.
    try {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        facetkit::ConfirmSheetOptions options;
        options.title = l10n.dropUnlockTitle(int(details.items.size()));
        options.message = l10n.dropUnlockMessage();
        options.content = buildDroppedFileList(details);
        options.isDismissible = false;
        auto asking = facetkit::showAppConfirmBottomSheet(this, l10n.cancel(), l10n.pairUnlockAction(), options);
        answer = co_await std::move(asking);
    } catch (...) {
        if (self)
            releaseBioForDrag();
        throw;
    }
    // Gone meanwhile: its destruction gave the hold back.
    if (!self)
        co_return false;
    // Must come before the prompt is requested below, because the hold is what keeps that prompt
    // back.
    releaseBioForDrag();
    // The sheet closed without an answer: the drop goes on only if the lock has gone by now. An
    // explicit cancel refuses it even then.
    if (!answer)
        co_return !LockScreen::isVisible();
    if (!*answer)
        co_return false;
    if (LockScreen::isVisible()) {
        // Started on its own rather than awaited, so the wait below ends with the unlock itself,
        // however the user achieves it.
        if (std::optional<QCoro::Task<void>> prompt = LockScreen::tryBiometricsNow())
            platform::spawn(std::move(*prompt), QStringLiteral("[FileDropTarget] biometrics"));
        co_await LockScreen::waitUntilUnlocked();
    }
    co_return true;
}

} // namespace corvane
