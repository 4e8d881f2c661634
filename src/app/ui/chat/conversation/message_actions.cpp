/*
 * Builds the message menu, the metadata and date sheets and the bar of a selection, and carries
 * out what the user picks in them. A pure function lists the menu's entries; the sheet turns each
 * into a button, and the button's callback leads to the matching action. Most actions are
 * coroutines that wait on a sheet, and the screen can close during that wait, so they hold it by
 * QPointer and check it again before touching it. Deletions go through the current
 * ChatScreenSource, so a test source receives them too.
 */
#include "app/ui/chat/conversation/message_actions.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/choice_sheet.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/ui/blocking/blocking.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/chat/conversation/chat_handoff.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_style.h"
#include "app/ui/chat/conversation/chat_screen_source.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/chat/media/media_viewers.h"
#include "app/ui/chat/media/media_preview.h"
#include "app/ui/shared/confirm_destructive.h"
#include "app/ui/shared/screen_bar.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/bidi_text.h"
#include "platform/core/errors.h"
#include "platform/core/json_depth.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Metadata nested deeper than this is shown as it is stored: writing JSON
// out recurses per level, and the text is a peer's.
constexpr int kMaxShownMetaDepth = 64;

// Both pointers are to string literals, so the struct can be copied and kept freely.
struct MenuEntryLook {
    const char *icon;
    const char *objectName;
};

// The switch has no default, which lets a compiler warn when a new action lacks a case; the line
// after it serves only a value outside the enumeration. The object names identify the entries to
// whoever looks the widgets up.
MenuEntryLook lookOf(MessageMenuAction action)
{
    switch (action) {
    case MessageMenuAction::copySelectedText: return {"content_copy", "menuCopySelected"};
    case MessageMenuAction::openMedia: return {"visibility", "menuOpen"};
    case MessageMenuAction::playMedia: return {"play_circle", "menuPlay"};
    case MessageMenuAction::decryptAndSave: return {"lock_open", "menuSave"};
    case MessageMenuAction::sendFile: return {"share", "menuSendFile"};
    case MessageMenuAction::revealFile: return {"folder_open", "menuReveal"};
    case MessageMenuAction::copyText: return {"content_copy", "menuCopyText"};
    case MessageMenuAction::edit: return {"edit", "menuEdit"};
    case MessageMenuAction::copySecret: return {"lock", "menuCopySecret"};
    case MessageMenuAction::sendSecret: return {"share", "menuSendSecret"};
    case MessageMenuAction::metadata: return {"data_object", "menuMeta"};
    case MessageMenuAction::report: return {"outlined_flag", "menuReport"};
    case MessageMenuAction::remove: return {"delete", "menuDelete"};
    }
    return {"info", "menuEntry"};
}

// Kept in step with lookOf(): a new action needs a case in both, or its entry gets an empty label.
QString labelOf(const AppLocalizations &l10n, MessageMenuAction action)
{
    switch (action) {
    case MessageMenuAction::copySelectedText: return l10n.copySelectedText();
    case MessageMenuAction::openMedia: return l10n.mediaOpenAction();
    case MessageMenuAction::playMedia: return l10n.mediaPlayAction();
    case MessageMenuAction::decryptAndSave: return l10n.decryptAndSaveAction();
    case MessageMenuAction::sendFile: return l10n.sendFileAction();
    case MessageMenuAction::revealFile: return l10n.revealInFinderAction();
    case MessageMenuAction::copyText: return l10n.copyTextAction();
    case MessageMenuAction::edit: return l10n.edit();
    case MessageMenuAction::copySecret: return l10n.copySecretMessage();
    case MessageMenuAction::sendSecret: return l10n.sendSecretMessage();
    case MessageMenuAction::metadata: return l10n.messageMeta();
    case MessageMenuAction::report: return l10n.reportAbuseAction();
    case MessageMenuAction::remove: return l10n.delete_();
    }
    return {};
}

// Runs `action` of the menu of `message`, after the menu closed.
void runMenuAction(const QPointer<ChatScreen> &screen, const ChatMessage &message, MessageMenuAction action,
                   const QString &selectedText)
{
    // The menu may outlive the screen, so an entry chosen after the screen closed does nothing.
    if (!screen)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    // Copied out of the screen, so these two values do not depend on its life once an action is
    // under way.
    const QString peer = screen->peer();
    const IdentityKeys keys = screen->keys();
    switch (action) {
    case MessageMenuAction::copySelectedText:
        copyToClipboard(screen, selectedText, l10n.messageCopied());
        return;
    // Two entries with different words and icons but one path: both hand the message to
    // openMediaMessage().
    case MessageMenuAction::openMedia:
    case MessageMenuAction::playMedia:
        platform::spawn(openMediaMessage(screen, keys, message, peer), QStringLiteral("[Chat] open media"));
        return;
    case MessageMenuAction::decryptAndSave:
        platform::spawn(saveDecryptedFile(screen, keys, message, peer), QStringLiteral("[Chat] save file"));
        return;
    case MessageMenuAction::sendFile:
        platform::spawn(shareDecryptedFile(screen, keys, message, peer), QStringLiteral("[Chat] share file"));
        return;
    case MessageMenuAction::revealFile:
        platform::spawn(revealCvf(screen, message, peer), QStringLiteral("[Chat] reveal file"));
        return;
    case MessageMenuAction::copyText:
        copyToClipboard(screen, message.text, l10n.messageCopied());
        return;
    case MessageMenuAction::edit:
        // The callback may be unset; the entry then does nothing, as with the two hand-off entries
        // below.
        if (screen->actions().startEdit)
            screen->actions().startEdit(message);
        return;
    case MessageMenuAction::copySecret:
        if (screen->actions().handoffCopy)
            screen->actions().handoffCopy(message);
        return;
    case MessageMenuAction::sendSecret:
        if (screen->actions().handoffShare)
            screen->actions().handoffShare(message);
        return;
    case MessageMenuAction::metadata:
        platform::spawn(showMessageMeta(screen, message.meta.value_or(QString())), QStringLiteral("[Chat] metadata"));
        return;
    case MessageMenuAction::report:
        // A file is reported by its name, or by an empty string when it has none, and a text
        // message by its text.
        platform::spawn(reportAbuse(screen, peer, message.isFile() ? message.fileName.value_or(QString()) : message.text),
                        QStringLiteral("[Chat] report"));
        return;
    case MessageMenuAction::remove:
        // Does not delete at once: the confirmation sheet comes first.
        platform::spawn(confirmDeleteMessage(screen, message), QStringLiteral("[Chat] delete message"));
        return;
    }
}

// Colour, layout direction and pixel ratio are baked into the pixmap, so a change of one of them
// needs a new icon.
QIcon tintedIcon(const char *name, int size, const QColor &color, const QWidget *widget)
{
    return QIcon(facetkit::iconPixmap(QString::fromLatin1(name), size, color, widget->layoutDirection(),
                                      widget->devicePixelRatioF()));
}

QFont monospaceFont(int size, const QWidget *scope)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    // The size follows the text scale: 13 at a scale of 1.3 is 16.9, set as 17. The lower bound of
    // 1 is there because Qt accepts only pixel sizes above zero.
    mono.setPixelSize(qMax(1, qRound(size * platform::ui::TextScale::resolve(scope))));
    return mono;
}

// The framed, scrolling, selectable metadata text.
class MetaText : public QPlainTextEdit {
public:
    MetaText(const QString &text, int maxHeight, const MessageMetaStyle &style) : m_style(style)
    {
        setObjectName(QStringLiteral("metaText"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        // Without wrapping, each line of the text stays one line on screen and long ones scroll
        // sideways. sizeHint() relies on this when it counts blocks as lines.
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setPlainText(text);
        setViewportMargins(style.textPadding);
        // At least two lines of text stay allowed, however low the window is.
        setMaximumHeight(qMax(fontMetrics().height() * 2, maxHeight));
        applyLook();
    }

    QSize sizeHint() const override
    {
        // The height that shows the whole text, up to the maximum set in the constructor. Five
        // lines at a spacing of 16 with a document margin of 4 give 80 + 10 + 10 + 8 + 2 = 110; a
        // longer text stops at the maximum and scrolls.
        const int lines = document()->blockCount();
        const int content = lines * fontMetrics().lineSpacing() + m_style.textPadding.top() +
                            m_style.textPadding.bottom() + 2 * int(document()->documentMargin()) + 2 * m_style.border;
        return {320, qMin(maximumHeight(), content)};
    }

protected:
    // Built before it is placed: the text scale of the window it lands in.
    void showEvent(QShowEvent *event) override
    {
        QPlainTextEdit::showEvent(event);
        applyLook();
    }

private:
    void applyLook()
    {
        setFont(monospaceFont(m_style.textSize, this));
        QPalette pal = palette();
        pal.setColor(QPalette::Text, m_style.text.color());
        // The field paints no ground of its own, so the sheet's colour shows inside the frame.
        pal.setColor(QPalette::Base, Qt::transparent);
        setPalette(pal);
    }

    MessageMetaStyle m_style;
};

// The frame around the metadata text: its border in the outline colour.
class MetaFrame : public QWidget {
public:
    MetaFrame(QWidget *child, const MessageMetaStyle &style) : m_style(style)
    {
        auto *layout = new QVBoxLayout(this);
        // The child is inset by the border's width, or it would cover the line painted under it.
        layout->setContentsMargins(style.border, style.border, style.border, style.border);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_style.frame.color(), m_style.border));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle moves in by half the border: with a
        // border of 1 by 0.5, which keeps the whole line inside the widget.
        const qreal half = m_style.border / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_style.radius, m_style.radius);
    }

private:
    MessageMetaStyle m_style;
};

// Puts the title, the framed text and the copy button in one column. The metadata takes two ways
// from here: a formatted form with visible direction controls for reading, and the untouched
// string for the clipboard.
QWidget *buildMetaSheet(QWidget *context, const QString &meta, const MessageMetaStyle &style = st::messageMeta())
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("messageMetaSheet"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style.gap);
    QLabel *title = facetkit::sheetLabel(l10n.messageMeta(), style.titleRole, style.titleWeight, style.title);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    // Without a window the height is taken as 600, which at a share of 0.4 limits the text to 240.
    const int windowHeight = context && context->window() ? context->window()->height() : 600;
    // A peer's text, read as data: its direction controls show where they
    // stand rather than reorder the lines (Copy still gives it as it came).
    auto *text = new MetaText(platform::withBidiControlsShown(prettyMessageMeta(meta)),
                              int(windowHeight * style.maxHeightShare), style);
    layout->addWidget(new MetaFrame(text, style));
    auto *copy = new facetkit::SecondaryButton(l10n.copy());
    copy->setObjectName(QStringLiteral("metaCopy"));
    copy->setMargin({});
    // The callback is held by the button itself and may run when the sheet or the page under it is
    // going away, so both are watched rather than held as plain pointers.
    QPointer<QWidget> anchor(copy);
    QPointer<QWidget> toastContext(context);
    // The message about the copy is shown over the page that opened the sheet, because the
    // button's own sheet is being closed by then.
    copy->setAction([anchor, toastContext, meta] {
        if (anchor)
            facetkit::closeSheet(anchor.data());
        if (toastContext)
            copyToClipboard(toastContext, meta, AppLocalizations::of(toastContext).metaCopied());
    });
    layout->addWidget(copy);
    return new facetkit::AppBottomSheetBody(column);
}

} // namespace

// The order of the list is the order of the menu. An incoming text with an envelope and no
// metadata, outside the notes chat and with nothing selected, gives copyText, copySecret,
// sendSecret, report, remove.
QList<MessageMenuAction> messageMenuEntries(const ChatMessage &message, bool isNotes, const QString &selectedText)
{
    using A = MessageMenuAction;
    QList<A> entries;
    if (!selectedText.isEmpty())
        entries.append(A::copySelectedText);
    if (message.isFile()) {
        // The kind is judged by the file's name alone. A kind that can be neither viewed nor
        // played gets no entry here, just the three that follow for every file.
        switch (mediaKindOfName(message.fileName)) {
        case MediaKind::image:
            entries.append(A::openMedia);
            break;
        case MediaKind::audio:
        case MediaKind::video:
            entries.append(A::playMedia);
            break;
        case MediaKind::other:
            break;
        }
        entries.append({A::decryptAndSave, A::sendFile, A::revealFile});
    } else {
        entries.append(A::copyText);
        // Only the user's own text messages can be edited; files never reach this branch.
        if (message.outgoing)
            entries.append(A::edit);
    }
    if (!message.armored.isEmpty())
        entries.append({A::copySecret, A::sendSecret});
    // Tests whether metadata is present, not whether it has content: an empty string still gets
    // the entry.
    if (message.meta)
        entries.append(A::metadata);
    // Reporting needs another person as the sender, so it is left out for outgoing messages and
    // throughout the notes chat.
    if (!message.outgoing && !isNotes)
        entries.append(A::report);
    entries.append(A::remove);
    return entries;
}

// Joins messages in the order given. One message yields its bare text or file name; several yield
// blocks of a "name, date:" line and the body, with an empty line between blocks. An empty list
// yields an empty string.
QString selectionTranscript(const QList<ChatMessage> &messages, const QString &ownName, const QString &peerName,
                            const QTimeZone &zone)
{
    const auto bodyOf = [](const ChatMessage &message) {
        return message.isFile() ? message.fileName.value_or(QString()) : message.text;
    };
    if (messages.size() == 1)
        return bodyOf(messages.first());
    QStringList blocks;
    blocks.reserve(messages.size());
    for (const ChatMessage &message : messages) {
        // The sender's time wins where the message carries one; otherwise the message's own `at`
        // is used.
        const QDateTime time = message.sentAt.value_or(message.at);
        blocks.append((message.outgoing ? ownName : peerName) + QStringLiteral(", ") +
                      intakeDateText(time, zone, u" ") + QStringLiteral(":\n") + bodyOf(message));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString prettyMessageMeta(const QString &meta)
{
    // Text that is not JSON is a normal case, not an error, and comes back unchanged. Valid JSON
    // is indented by two, so {"a":1} becomes three lines.
    try {
        const platform::Json parsed = platform::parseJson(meta.toUtf8());
        // Has to come before dump(), whose recursion this limit bounds.
        if (platform::nestsDeeperThan(parsed, kMaxShownMetaDepth))
            return meta;
        return QString::fromStdString(parsed.dump(2));
    } catch (const platform::FormatException &) {
        return meta;
    }
}

// ---- the selection's bar ----

SelectionBottomBar::SelectionBottomBar(ChatScreen *screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("selectionBottomBar"));
    const MessageSelectionBarStyle &style = st::messageSelectionBar();
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The least height is the button row plus the padding above and below it: 48 + 8 + 8 = 64.
    setMinimumHeight(style.height + style.padding.top() + style.padding.bottom());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(style.padding);
    row->setSpacing(style.spacing);
    m_copy = new facetkit::SecondaryButton(l10n.copy());
    m_copy->setObjectName(QStringLiteral("selectionCopy"));
    m_copy->setMargin({});
    m_delete = new facetkit::SecondaryButton(l10n.delete_());
    m_delete->setObjectName(QStringLiteral("selectionDelete"));
    m_delete->setMargin({});
    // Equal stretch shares the spare width evenly between the two buttons.
    row->addWidget(m_copy, 1);
    row->addWidget(m_delete, 1);
    // One animation runs from 0 to 1 and drives both buttons: each step blends both colour pairs
    // at the same position, so they change together.
    m_change = new QVariantAnimation(this);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setDuration(style.changeMs);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        showColors(facetkit::lerpColor(m_fromCopy, m_toCopy, t), facetkit::lerpColor(m_fromDelete, m_toDelete, t));
    });
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, &SelectionBottomBar::refresh);
    // Comes last because it uses both buttons and the animation. The bar is not visible yet, so it
    // takes its colours at once.
    refresh();
}

bool SelectionBottomBar::changing() const
{
    return m_change->state() == QAbstractAnimation::Running;
}

// Remembers what is on screen at this moment, which refresh() uses as the starting point of the
// next change. The icons are made anew at each step, since their tint is part of the pixmap.
void SelectionBottomBar::showColors(const QColor &copy, const QColor &remove)
{
    const MessageSelectionBarStyle &style = st::messageSelectionBar();
    m_shownCopy = copy;
    m_shownDelete = remove;
    m_copy->setColor(copy);
    m_delete->setColor(remove);
    m_copy->setIcon(tintedIcon("content_copy", style.iconSize, copy, this));
    m_delete->setIcon(tintedIcon("delete", style.iconSize, remove, this));
}

// Brings the buttons in line with the selection and the theme: first whether they act, then which
// colours they head for. Calling it again with nothing changed is harmless.
void SelectionBottomBar::refresh()
{
    update(); // the bar paints its own background in the theme's colour
    const MessageSelectionBarStyle &style = st::messageSelectionBar();
    // A screen that is gone counts as an empty selection.
    const bool any = m_screen && !m_screen->selectedIds().isEmpty();
    const QPointer<ChatScreen> screen = m_screen;
    if (any) {
        // The ids are not captured: the coroutine reads the selection when the button is pressed,
        // so the action stays right as the selection grows or shrinks.
        m_copy->setAction([screen] {
            platform::spawn(copySelectedMessages(screen), QStringLiteral("[Chat] copy selected"));
        });
        m_delete->setAction([screen] {
            platform::spawn(confirmDeleteSelected(screen), QStringLiteral("[Chat] delete selected"));
        });
    } else {
        m_copy->clearAction();
        m_delete->clearAction();
    }
    const QColor content = style.content.color();
    const QColor red = style.destructive.color();
    const QColor idle = facetkit::faded(content, style.disabledAlpha);
    const QColor copy = any ? content : idle;
    const QColor remove = any ? red : idle;
    // With the same targets as before, a running change goes on undisturbed instead of starting
    // over.
    if (copy == m_toCopy && remove == m_toDelete && m_shownCopy.isValid())
        return;
    // Stopped before the end colours are replaced, or a step in between would blend towards the
    // new targets from the old start.
    m_change->stop();
    m_toCopy = copy;
    m_toDelete = remove;
    // A bar that is not shown yet starts in its colours; a shown one moves
    // to them.
    if (!isVisible() || !m_shownCopy.isValid()) {
        showColors(copy, remove);
        return;
    }
    // Starts from the colours on screen, which may lie halfway through a stopped change, so the
    // buttons do not jump.
    m_fromCopy = m_shownCopy;
    m_fromDelete = m_shownDelete;
    m_change->start();
}

void SelectionBottomBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), st::messageSelectionBar().background.color());
}

void SelectionBottomBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        refresh();
}

// ---- the actions ----

QCoro::Task<void> showMessageMenu(QPointer<ChatScreen> screen, ChatMessage message)
{
    if (!screen)
        co_return;
    // Taken now: the press that opened the menu may end the selection.
    const QString selected = screen->bubbleSelection().selectedTextFor(message.id);
    const QList<MessageMenuAction> entries = messageMenuEntries(message, screen->isNotes(), selected);
    // The builder and each entry's callback hold copies of the message and the selected text, so
    // the menu acts on what was pressed even if the chat changes while it is open.
    auto builder = [screen, message, entries, selected](QWidget *) -> QWidget * {
        const AppLocalizations &l10n = AppLocalizations::of(screen);
        QList<QWidget *> items;
        for (const MessageMenuAction action : entries) {
            const MenuEntryLook look = lookOf(action);
            items.append(closingMenuEntry(
                QString::fromLatin1(look.icon), labelOf(l10n, action), look.objectName,
                [screen, message, action, selected] { runMenuAction(screen, message, action, selected); },
                action == MessageMenuAction::remove));
        }
        auto *menu = new facetkit::AppBottomSheetMenu(QString(), items);
        menu->setObjectName(QStringLiteral("messageMenu"));
        return menu;
    };
    // The sheet's own result is not used: the chosen entry does its work through its callback.
    auto showing = facetkit::showAppBottomSheet<bool>(screen, builder);
    co_await std::move(showing);
}

QCoro::Task<void> confirmDeleteMessage(QPointer<ChatScreen> screen, ChatMessage message)
{
    if (!screen)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    auto asking = confirmDestructive(screen, l10n.deleteMessageQuestion(), QString(), l10n.delete_());
    const std::optional<bool> answer = co_await std::move(asking);
    // A sheet closed without an answer yields no value and counts as a refusal. The screen is
    // checked again because it may have closed during the question, and its peer is needed next.
    if (!answer.value_or(false) || !screen)
        co_return;
    QSet<QString> ids;
    ids.insert(message.id);
    auto deleting = ChatScreenSource::current().deleteMessages(screen->peer(), ids);
    co_await std::move(deleting);
}

QCoro::Task<void> confirmDeleteSelected(QPointer<ChatScreen> screen)
{
    if (!screen)
        co_return;
    // The ids asked about, whatever the selection becomes meanwhile.
    const QStringList ids = screen->selectedIds();
    if (ids.isEmpty())
        co_return;
    // Taken along with the ids before the question, so both belong to the same chat.
    const QString peer = screen->peer();
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    auto asking = confirmDestructive(
        screen, ids.size() == 1 ? l10n.deleteMessageQuestion() : l10n.deleteMessagesQuestion(int(ids.size())),
        QString(), l10n.delete_());
    const std::optional<bool> answer = co_await std::move(asking);
    if (!answer.value_or(false) || !screen)
        co_return;
    // Selection mode ends before the messages go, so the screen does not keep ids of deleted
    // messages selected.
    screen->exitSelection();
    auto deleting = ChatScreenSource::current().deleteMessages(peer, QSet<QString>(ids.cbegin(), ids.cend()));
    co_await std::move(deleting);
}

QCoro::Task<void> copySelectedMessages(QPointer<ChatScreen> screen)
{
    if (!screen || !screen->messages())
        co_return;
    const QSet<QString> ids(screen->selectedIds().cbegin(), screen->selectedIds().cend());
    QList<ChatMessage> chosen;
    // Walking the chat's messages puts the transcript in the order of the chat, not in the order
    // of picking, and drops ids whose message is no longer loaded.
    for (const ChatMessage &message : *screen->messages()) {
        if (ids.contains(message.id))
            chosen.append(message);
    }
    if (chosen.isEmpty())
        co_return;
    // A display name that is missing or blank gives way to the shortened address, so the user's
    // own blocks still have a heading.
    QString ownName = AppFlags::displayName().value_or(QString()).trimmed();
    if (ownName.isEmpty())
        ownName = shortAddress(screen->ownAddress());
    const QString peerName = chatTitle(screen, screen->contacts(), screen->ownAddress(), screen->peer());
    const QString transcript = selectionTranscript(chosen, ownName, peerName);
    // The transcript is complete by now, so ending the selection cannot change what is copied.
    screen->exitSelection();
    copyToClipboard(screen, transcript, AppLocalizations::of(screen).messageCopied(),
                    CopyOptions{.toastCenterOver = chatToastArea(screen)});
    // Nothing above waits, so the check at the top covers the whole body; the co_return makes this
    // a coroutine like its neighbours.
    co_return;
}

QCoro::Task<void> showMessageMeta(QWidget *context, QString meta)
{
    if (!context)
        co_return;
    // The builder holds its own copy of the text, so it does not depend on the caller's string.
    auto showing = facetkit::showAppBottomSheet<bool>(
        context, [meta](QWidget *from) { return buildMetaSheet(from, meta); });
    co_await std::move(showing);
}

QCoro::Task<void> showDatesSheet(QPointer<ChatScreen> screen)
{
    if (!screen || !screen->messages() || screen->messages()->isEmpty())
        co_return;
    QList<facetkit::ChoiceOption<QDate>> options;
    // Noon stands for the day: in some time zones a clock change skips midnight, and noon keeps
    // clear of that edge.
    for (const QDate &day : screen->chatDays())
        options.append({chatDayLabel(screen, QDateTime(day, QTime(12, 0))), day});
    auto choosing =
        facetkit::showSingleChoiceSheet<QDate>(screen, options, AppLocalizations::of(screen).chatJumpToDate());
    const std::optional<QDate> day = co_await std::move(choosing);
    // Closing the sheet without a choice leaves the list where it is.
    if (!day || !screen)
        co_return;
    auto jumping = ChatScreen::jumpToDay(screen, *day);
    co_await std::move(jumping);
}

// Connects the screen's callbacks to the coroutines above; until it runs, these three are not set
// by this code. It must be given a live screen, since the pointer is used without a check.
void installMessageActions(ChatScreen *screen)
{
    // The callbacks are stored in the screen itself, and the coroutines they start can outlast it,
    // so they carry a QPointer instead of the raw pointer.
    const QPointer<ChatScreen> self(screen);
    ChatScreen::Actions &actions = screen->actions();
    actions.showMessageMenu = [self](const ChatMessage &message) {
        platform::spawn(showMessageMenu(self, message), QStringLiteral("[Chat] message menu"));
    };
    actions.confirmDeleteSelected = [self] {
        platform::spawn(confirmDeleteSelected(self), QStringLiteral("[Chat] delete selected"));
    };
    // The day passed in is ignored: the sheet offers all days of the chat whichever one was
    // pressed.
    actions.showDatesSheet = [self](const QDate &) {
        platform::spawn(showDatesSheet(self), QStringLiteral("[Chat] dates"));
    };
    // Comes after the callbacks are in place, so the refreshed bubbles find them set.
    screen->refreshBubbles();
}

} // namespace corvane
