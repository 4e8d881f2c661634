#include "app/ui/chat/conversation/chat_screen.h"

#include "app/facetkit/bubble_appear.h"
#include "app/facetkit/message_list_view.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/services/app_flags.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/chat/conversation/chat_screen_source.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/media/media_preview.h"
#include "app/ui/offers/link_talvin_sheet.h"
#include "app/ui/shared/list_selection_controller.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <QEasingCurve>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

const QString kComponent = QStringLiteral("Chat");
const QString kMessagePrefix = QStringLiteral("m-");

QList<QPointer<ChatScreen>> &live()
{
    static QList<QPointer<ChatScreen>> screens;
    return screens;
}

// A message's row: its bubble, and the companion promo under it when the
// entry carries one. The entrance animation wraps the bubble while it runs.
class MessageRow : public QWidget {
public:
    MessageRow(MessageBubble *bubble, bool appear, QWidget *parent = nullptr) : QWidget(parent), m_bubble(bubble)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        if (appear) {
            // The animation grows the bubble from its own bottom corner:
            // the outgoing side is the right one unless the list mirrors.
            const bool rightSide = bubble->fields().message.outgoing == (layoutDirection() == Qt::LeftToRight);
            m_layout->addWidget(new facetkit::BubbleAppearAnimation(
                bubble, Qt::AlignBottom | (rightSide ? Qt::AlignRight : Qt::AlignLeft)));
        } else {
            m_layout->addWidget(bubble);
        }
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    MessageBubble *bubble() const { return m_bubble; }

    void setPromo(bool shown, const std::function<void()> &onDismiss, const std::function<void()> &onTap)
    {
        if (shown == bool(m_promo))
            return;
        if (shown) {
            m_promo = new TalvinPromoPill(onDismiss, onTap, this);
            m_layout->addWidget(m_promo);
            m_promo->show();
        } else {
            // Its own close button may be what hid it.
            m_promo->hide();
            m_promo->deleteLater();
            m_promo = nullptr;
        }
        updateGeometry();
    }
    TalvinPromoPill *promo() const { return m_promo; }

private:
    MessageBubble *m_bubble;
    QVBoxLayout *m_layout;
    TalvinPromoPill *m_promo = nullptr;
};

int estimatedLines(const QString &text, int charsPerLine)
{
    // Counted in place: this runs for every message of the history.
    const int perLine = qMax(1, charsPerLine);
    int lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        lines += 1 + int(((end < 0 ? text.size() : end) - start) / perLine);
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

ChatScreen::ChatScreen(ChatScreenFields fields, QWidget *parent)
    : QWidget(parent),
      m_fields(std::move(fields)),
      m_ownAddress(m_fields.keys.address()),
      m_source(ChatScreenSource::current()),
      m_selection(new ListSelectionController(this))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_appBarSlot = new QVBoxLayout;
    m_appBarSlot->setContentsMargins(0, 0, 0, 0);
    m_appBarSlot->setSpacing(0);
    root->addLayout(m_appBarSlot);

    m_messageArea = new QWidget(this);
    auto *area = new QVBoxLayout(m_messageArea);
    area->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_messageArea);
    area->addWidget(m_stack);
    m_list = new facetkit::MessageListView(m_stack);
    m_list->setBuilder([this](const QString &key, int) { return buildEntry(key); });
    m_list->setUpdater([this](QWidget *widget, const QString &key, int) { updateEntry(widget, key); });
    m_stack->addWidget(m_list);
    m_emptyHolder = new QWidget(m_stack);
    auto *emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHolder);
    root->addWidget(m_messageArea, 1);

    m_composerSlot = new QVBoxLayout;
    m_composerSlot->setContentsMargins(0, 0, 0, 0);
    m_composerSlot->setSpacing(0);
    root->addLayout(m_composerSlot);
    m_bubbleSelection.watchPointerDowns(m_list);
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
    // Date chips, dividers, bubbles and the empty hint are made again in the
    // new language.
    followLanguage(this, [this] {
        delete m_emptyHint;
        m_emptyHint = nullptr;
        m_updateAllRows = true;
        updateEntries(true);
    });

    // Start-up: listen, bind the selection, take a waiting request, load.
    connect(&m_source.chatsRevision(), &platform::Revision::changed, this, &ChatScreen::onChatsChanged);
    connect(&m_source.contactsRevision(), &platform::Revision::changed, this,
            [this] { platform::spawn(loadContactsFrom(this), QStringLiteral("[Chat] load contacts")); });
    connect(&m_source.linkedAppsRevision(), &platform::Revision::changed, this,
            [this] { platform::spawn(refreshPromoFrom(this), QStringLiteral("[Chat] promo")); });
    platform::Observable<bool> &companion = m_source.liveCompanion();
    m_liveCompanion = companion.value();
    connect(&companion, &platform::ObservableBase::changed, this, [this, &companion] {
        m_liveCompanion = companion.value();
        updateEntries();
    });
    platform::spawn(refreshPromoFrom(this), QStringLiteral("[Chat] promo"));
    m_selection->bind(
        this,
        [this] {
            if (m_actions.confirmDeleteSelected)
                m_actions.confirmDeleteSelected();
        },
        [] {}, [this] { exitSelection(); }, [this] { toggleSelectAll(); });
    connect(&ChatHighlight::pending(), &platform::ObservableBase::changed, this, &ChatScreen::onHighlightRequest);
    live().append(this);

    updateEntries(true);
    platform::spawn(refreshFrom(this, m_fields.active), QStringLiteral("[Chat] load messages"));
    platform::spawn(loadContactsFrom(this), QStringLiteral("[Chat] load contacts"));
    onHighlightRequest();
}

ChatScreen::~ChatScreen()
{
    live().removeAll(QPointer<ChatScreen>(this));
    live().removeAll(QPointer<ChatScreen>());
    m_selection->unbind(this);
}

void ChatScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), st::messageList().background.color());
}

QList<ChatScreen *> ChatScreen::liveScreens()
{
    QList<ChatScreen *> out;
    for (const QPointer<ChatScreen> &screen : live()) {
        if (screen)
            out << screen.data();
    }
    return out;
}

void ChatScreen::setActive(bool active)
{
    const bool was = m_fields.active;
    m_fields.active = active;
    if (active && !was) {
        platform::spawn(refreshFrom(this, true), QStringLiteral("[Chat] mark read"));
        onHighlightRequest();
    }
    // Leaving the chat is having read what the divider stood over; messages
    // that arrive meanwhile get their own when the chat is back.
    if (!active && was && m_unreadAnchorId) {
        m_unreadAnchorId.reset();
        updateEntries();
    }
}

std::optional<ChatMessage> ChatScreen::messageById(const QString &id) const
{
    if (!m_messages)
        return std::nullopt;
    for (const ChatMessage &message : *m_messages) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

MessageBubble *ChatScreen::bubbleFor(const QString &messageId) const
{
    auto *row = dynamic_cast<MessageRow *>(m_list->widgetFor(kMessagePrefix + messageId));
    return row ? row->bubble() : nullptr;
}

// --- loading --------------------------------------------------------------------------

void ChatScreen::reload()
{
    platform::spawn(refreshFrom(this, m_fields.active), QStringLiteral("[Chat] load messages"));
}

void ChatScreen::onChatsChanged()
{
    reload();
}

QCoro::Task<void> ChatScreen::refreshFrom(QPointer<ChatScreen> self, bool markRead)
{
    if (markRead) {
        auto marked = markReadFrom(self);
        co_await std::move(marked);
    }
    if (!self)
        co_return;
    auto loaded = loadMessagesFrom(self);
    co_await std::move(loaded);
}

QCoro::Task<void> ChatScreen::markReadFrom(QPointer<ChatScreen> self)
{
    if (!self || !self->m_fields.active)
        co_return;
    ChatScreenSource &source = self->m_source;
    const int count = co_await source.markRead(self->m_fields.peer);
    if (!self || count <= 0)
        co_return;
    self->m_pendingUnread = count;
    self->m_pendingUnreadAfter = self->m_loadsStarted;
    self->resolveUnreadAnchor();
}

QCoro::Task<void> ChatScreen::loadMessagesFrom(QPointer<ChatScreen> self)
{
    if (!self)
        co_return;
    const quint64 ticket = ++self->m_loadsStarted;
    ChatScreenSource &source = self->m_source;
    QList<ChatMessage> messages = co_await source.messages(self->m_fields.peer);
    // A newer load was started meanwhile: its answer is the one to show.
    if (!self || ticket != self->m_loadsStarted)
        co_return;
    self->m_loadApplied = ticket;
    self->applyMessages(std::move(messages));
}

bool ChatScreen::newestRowShown() const
{
    if (!m_messages || m_messages->isEmpty())
        return false;
    const QWidget *row = m_list->widgetFor(messageEntryKey(m_messages->last().id));
    if (!row || !row->isVisible())
        return false;
    const QRect place(row->mapTo(m_list->viewport(), QPoint(0, 0)), row->size());
    return place.intersects(m_list->viewport()->rect());
}

void ChatScreen::applyMessages(QList<ChatMessage> messages)
{
    // A message arriving at the newest end is brought into view when it is
    // the user's own reply, or when the newest message was in view before
    // (a long one reached with a jump leaves the list off its newest end,
    // which would otherwise hold the new one below the view). A reply also
    // ends the unread divider: what it stood over has been answered.
    bool follow = false;
    if (m_messages && !m_messages->isEmpty() && !messages.isEmpty()
        && m_messages->last().id != messages.last().id && !messageById(messages.last().id)) {
        follow = messages.last().outgoing || newestRowShown();
        if (messages.last().outgoing)
            m_unreadAnchorId.reset();
    }
    const bool changed = !m_messages || *m_messages != messages;
    if (changed) {
        m_messages = std::move(messages);
        ++m_messagesVersion;
    }
    // The ids are looked up only for a selection or an edit to keep.
    QSet<QString> ids;
    if (m_selectionState.count() > 0 || m_editing) {
        for (const ChatMessage &message : *m_messages)
            ids.insert(message.id);
    }
    // Unlike the lists of chats and contacts, a chat whose chosen messages
    // are all gone leaves selection mode.
    if (m_selectionState.retain(ids) && m_selectionState.count() == 0)
        m_selectionState.exit();
    bool editEnded = false;
    if (m_editing && !ids.contains(m_editing->id)) {
        m_editing.reset();
        editEnded = true;
    }
    publishSelection();
    resolveUnreadAnchor();
    updateEntries(changed);
    if (follow)
        m_list->jumpTo(0);
    if (editEnded && m_actions.editEnded)
        m_actions.editEnded();
    Q_EMIT stateChanged();
}

void ChatScreen::resolveUnreadAnchor()
{
    if (m_pendingUnread == 0 || !m_messages || m_loadApplied <= m_pendingUnreadAfter ||
        m_messages->size() < m_pendingUnread)
        return;
    m_unreadAnchorId = (*m_messages)[m_messages->size() - m_pendingUnread].id;
    m_pendingUnread = 0;
    updateEntries();
}

QCoro::Task<void> ChatScreen::loadContactsFrom(QPointer<ChatScreen> self)
{
    if (!self)
        co_return;
    ChatScreenSource &source = self->m_source;
    QList<Contact> contacts = co_await source.contacts();
    if (!self)
        co_return;
    self->m_contacts = std::move(contacts);
    self->m_contactsLoaded = true;
    Q_EMIT self->stateChanged();
}

QCoro::Task<void> ChatScreen::refreshTalvinPromo()
{
    auto refreshed = refreshPromoFrom(this);
    co_await std::move(refreshed);
}

QCoro::Task<void> ChatScreen::refreshPromoFrom(QPointer<ChatScreen> self)
{
    if (!self)
        co_return;
    ChatScreenSource &source = self->m_source;
    const bool linked = co_await source.hasLinkedApps();
    // The preferences are read only when they matter.
    const bool promo = !linked && !AppFlags::talvinPromoDismissed() && AppFlags::handoffManualCount() >= 3;
    if (!self || (linked == self->m_hasLinkedApps && promo == self->m_promoVisible))
        co_return;
    self->m_updateAllRows = self->m_updateAllRows || linked != self->m_hasLinkedApps;
    self->m_hasLinkedApps = linked;
    self->m_promoVisible = promo;
    self->updateEntries();
    Q_EMIT self->stateChanged();
}

void ChatScreen::dismissTalvinPromo()
{
    AppFlags::setTalvinPromoDismissed();
    m_promoVisible = false;
    updateEntries();
}

// --- highlight ------------------------------------------------------------------------

void ChatScreen::onHighlightRequest()
{
    const std::optional<HighlightRequest> request = ChatHighlight::pending().value();
    // A hidden screen leaves the request for the one the person will see.
    if (!request || request->peer != m_fields.peer || !m_fields.active)
        return;
    // Taken, so no other screen of this peer jumps too.
    ChatHighlight::pending().set(std::nullopt);
    jumpToMessage(request->messageId);
}

void ChatScreen::jumpToMessage(const QString &messageId)
{
    platform::spawn(jump(this, messageId), QStringLiteral("[Chat] jump"));
}

// --- selection and search ---------------------------------------------------------------

void ChatScreen::enterSelection(const QString &messageId)
{
    setSearching(false);
    m_selectionState.enter(messageId);
    updateEntries();
    publishSelection();
    Q_EMIT stateChanged();
}

void ChatScreen::toggleSelected(const QString &messageId)
{
    m_selectionState.toggle(messageId);
    updateEntries();
    publishSelection();
    Q_EMIT stateChanged();
}

void ChatScreen::exitSelection()
{
    if (!m_selectionState.exit())
        return;
    updateEntries();
    publishSelection();
    Q_EMIT stateChanged();
}

void ChatScreen::toggleSelectAll()
{
    if (!m_selectionState.toggleAll(messageIds()))
        return;
    updateEntries();
    publishSelection();
    Q_EMIT stateChanged();
}

QStringList ChatScreen::messageIds() const
{
    QStringList ids;
    if (m_messages) {
        ids.reserve(m_messages->size());
        for (const ChatMessage &message : *m_messages)
            ids.append(message.id);
    }
    return ids;
}

void ChatScreen::publishSelection()
{
    // Outside selection mode nothing is chosen, so a long chat's ids need not
    // be gathered on every load.
    if (!m_selectionState.active() && m_selectionState.count() == 0) {
        m_selection->publish(false, false, 0, m_messages && !m_messages->isEmpty());
        return;
    }
    m_selection->publish(m_selectionState, messageIds());
}

void ChatScreen::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    if (!searching)
        m_searchText.clear();
    updateEntries();
    Q_EMIT stateChanged();
}

void ChatScreen::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    updateEntries();
}

void ChatScreen::setEditing(std::optional<ChatMessage> message)
{
    m_editing = std::move(message);
    Q_EMIT stateChanged();
}

// --- the list -------------------------------------------------------------------------

MessageEntryInputs ChatScreen::entryInputs() const
{
    MessageEntryInputs inputs;
    inputs.loaded = m_messages.has_value();
    inputs.searchText = m_searching ? m_searchText : QString();
    inputs.notes = isNotes();
    inputs.selecting = m_selectionState.active();
    inputs.selectedIds = QSet<QString>(m_selectionState.ids().cbegin(), m_selectionState.ids().cend());
    inputs.unreadAnchorId = m_unreadAnchorId;
    inputs.flashId = m_flashId;
    inputs.flashToken = m_flashToken;
    inputs.promoVisible = m_promoVisible;
    inputs.liveCompanion = m_liveCompanion;
    return inputs;
}

void ChatScreen::refreshBubbles()
{
    if (!m_builtInputs || *m_builtInputs != entryInputs() || m_builtVersion != m_messagesVersion) {
        m_updateAllRows = true;
        updateEntries(true);
        return;
    }
    // The entries stand: only the built rows take the new actions.
    m_list->setEntries(m_list->entries());
}

void ChatScreen::updateEntries(bool force)
{
    MessageEntryInputs inputs = entryInputs();
    if (!force && !m_updateAllRows && m_builtInputs && *m_builtInputs == inputs && m_builtVersion == m_messagesVersion)
        return;
    MessageEntryMemory memory = m_entries.memory;
    if (m_builtVersion != m_messagesVersion)
        memory.days.clear(); // worked out again for the new load
    // What every bubble shows (selection mode, the actions, the companion
    // label) changed: every built row is brought up to date.
    const bool everything = m_updateAllRows || !m_builtInputs || m_builtInputs->selecting != inputs.selecting;
    m_updateAllRows = false;
    MessageEntries previous = std::move(m_entries);
    const QHash<QString, qsizetype> previousIndex = std::move(m_entryIndex);
    const QList<ChatMessage> previousMessages = m_shownMessages;
    m_shownMessages = m_messages.value_or(QList<ChatMessage>());
    m_entries = buildEntries(m_shownMessages, inputs, platform::Clock::instance().nowMs(), memory);
    m_builtInputs = std::move(inputs);
    m_builtVersion = m_messagesVersion;

    m_entryIndex.clear();
    m_entryIndex.reserve(m_entries.entries.size());
    QList<facetkit::MessageListView::Entry> listEntries;
    listEntries.reserve(m_entries.entries.size());
    // Only entries whose content changed go through the updater and are
    // measured again; a kept key keeps its widget and its height.
    QSet<QString> changed;
    // The list counts from the newest end.
    for (qsizetype i = m_entries.entries.size() - 1; i >= 0; --i) {
        const MessageEntry &entry = m_entries.entries[i];
        m_entryIndex.insert(entry.key, i);
        listEntries.append({entry.key, estimatedHeight(entry)});
        const auto old = previousIndex.constFind(entry.key);
        if (old == previousIndex.constEnd())
            continue;
        MessageEntry before = previous.entries[old.value()];
        const bool sameMessage = entry.kind == MessageEntry::Kind::unreadDivider ||
                                 previousMessages[before.message] == m_shownMessages[entry.message];
        before.message = entry.message; // an index that moved is no change
        if (!sameMessage || before != entry)
            changed.insert(entry.key);
    }
    m_list->setEntries(std::move(listEntries),
                       everything ? std::nullopt : std::optional<QSet<QString>>(std::move(changed)));

    if (m_entries.empty == MessageEntries::Empty::none) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    if (m_entries.empty != m_shownEmpty || !m_emptyHint || m_shownEmptyLinked != m_hasLinkedApps) {
        delete m_emptyHint;
        const AppLocalizations &l10n = AppLocalizations::of(this);
        if (m_entries.empty == MessageEntries::Empty::nothingFound) {
            m_emptyHint = new ChatEmptyHint(l10n.nothingFound());
        } else {
            // Without a paired companion the hint invites to link one.
            QWidget *line = m_hasLinkedApps ? nullptr : chatEmptyTalvinLine(this, linkTalvinAction());
            m_emptyHint = new ChatEmptyHint(l10n.chatEmptyTitle(), l10n.chatEmptyOffline(), line);
        }
        m_emptyHolder->layout()->addWidget(m_emptyHint);
        m_shownEmpty = m_entries.empty;
        m_shownEmptyLinked = m_hasLinkedApps;
    }
    m_stack->setCurrentWidget(m_emptyHolder);
}

const MessageEntry *ChatScreen::entryFor(const QString &key) const
{
    const auto found = m_entryIndex.constFind(key);
    return found == m_entryIndex.constEnd() ? nullptr : &m_entries.entries[found.value()];
}

int ChatScreen::estimatedHeight(const MessageEntry &entry) const
{
    const MessageListStyle &style = st::messageList();
    switch (entry.kind) {
    case MessageEntry::Kind::dayChip:
        return style.chipHeight;
    case MessageEntry::Kind::unreadDivider:
        return style.dividerHeight;
    case MessageEntry::Kind::message:
        break;
    }
    const ChatMessage &message = m_shownMessages[entry.message];
    int height = 0;
    switch (bubbleKind(message)) {
    case BubbleKind::file:
        height = style.fileHeight + (message.text.isEmpty() ? 0 : estimatedLines(message.text, style.charsPerLine) *
                                                                      style.lineHeight);
        break;
    case BubbleKind::jumboEmoji:
        height = style.jumboHeight;
        break;
    case BubbleKind::text:
        height = style.bubbleBaseHeight + estimatedLines(message.text, style.charsPerLine) * style.lineHeight;
        break;
    }
    if (entry.handoff)
        height += style.handoffExtra;
    if (entry.promo)
        height += style.handoffExtra;
    return height;
}

MessageBubbleFields ChatScreen::bubbleFields(const MessageEntry &entry) const
{
    const ChatMessage &message = m_shownMessages[entry.message];
    const QString id = message.id;
    QPointer<ChatScreen> self(const_cast<ChatScreen *>(this));
    auto withMessage = [self, id](std::function<void(const ChatMessage &)> ChatScreen::Actions::*action) {
        return [self, id, action] {
            if (!self || !(self->m_actions.*action))
                return;
            if (const std::optional<ChatMessage> message = self->messageById(id))
                (self->m_actions.*action)(*message);
        };
    };
    MessageBubbleFields fields;
    fields.message = message;
    if (entry.handoff) {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        BubbleHandoff handoff;
        handoff.chipTitle = l10n.handoffChipTitle();
        handoff.copyLabel = l10n.copy();
        if (m_actions.handoffCopy)
            handoff.onCopy = withMessage(&Actions::handoffCopy);
        handoff.shareLabel = l10n.share();
        if (m_actions.handoffShare)
            handoff.onShare = withMessage(&Actions::handoffShare);
        handoff.companionLabel = m_hasLinkedApps ? l10n.openTalvin() : l10n.linkTalvinTitle();
        if (m_hasLinkedApps)
            handoff.onCompanion = [] { platform::spawn(openTalvinApp(), QStringLiteral("[Chat] open companion")); };
        else
            handoff.onCompanion = linkTalvinAction();
        fields.handoff = std::move(handoff);
    }
    fields.flashToken = entry.flashToken;
    fields.notes = isNotes();
    fields.peer = m_fields.peer;
    fields.keys = m_fields.keys;
    fields.onMenu = withMessage(&Actions::showMessageMenu);
    if (message.isFile() && mediaKindOfName(message.fileName) == MediaKind::other)
        fields.onTap = fields.onMenu;
    fields.selecting = m_selectionState.active();
    fields.selected = entry.selected;
    fields.onEnterSelection = [self, id] {
        if (self)
            self->enterSelection(id);
    };
    fields.onToggleSelected = [self, id] {
        if (self)
            self->toggleSelected(id);
    };
    fields.onTextSelected = [self, id](const QString &text) {
        if (self)
            self->m_bubbleSelection.onSelected(id, text);
    };
    if (entry.searchHit) {
        fields.onSearchHit = [self, id] {
            if (!self)
                return;
            if (self->m_actions.openSearchHit) {
                self->m_actions.openSearchHit(id);
                return;
            }
            self->setSearching(false);
            self->jumpToMessage(id);
        };
    }
    return fields;
}

std::function<void()> ChatScreen::dismissPromoAction()
{
    return [self = QPointer<ChatScreen>(this)] {
        if (self)
            self->dismissTalvinPromo();
    };
}

std::function<void()> ChatScreen::linkTalvinAction() const
{
    return [self = QPointer<ChatScreen>(const_cast<ChatScreen *>(this))] {
        if (self)
            platform::spawn(showLinkTalvinSheet(self), QStringLiteral("[Chat] companion link"));
    };
}

QWidget *ChatScreen::buildEntry(const QString &key)
{
    const MessageEntry *entry = entryFor(key);
    if (!entry)
        return new QWidget;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    switch (entry->kind) {
    case MessageEntry::Kind::dayChip: {
        const QDate day = entry->day;
        QPointer<ChatScreen> self(this);
        return new ChatDateChip(chatDayLabel(this, m_shownMessages[entry->message].at), [self, day] {
            if (self && self->m_actions.showDatesSheet)
                self->m_actions.showDatesSheet(day);
        });
    }
    case MessageEntry::Kind::unreadDivider:
        return new ChatUnreadDivider(l10n.unreadMessages());
    case MessageEntry::Kind::message:
        break;
    }
    auto *row = new MessageRow(new MessageBubble(bubbleFields(*entry)), entry->appear);
    row->setPromo(entry->promo, dismissPromoAction(), linkTalvinAction());
    return row;
}

void ChatScreen::updateEntry(QWidget *widget, const QString &key)
{
    const MessageEntry *entry = entryFor(key);
    if (!entry)
        return;
    switch (entry->kind) {
    case MessageEntry::Kind::dayChip:
        if (auto *chip = dynamic_cast<ChatDateChip *>(widget))
            chip->setLabel(chatDayLabel(this, m_shownMessages[entry->message].at));
        return;
    case MessageEntry::Kind::unreadDivider:
        if (auto *divider = dynamic_cast<ChatUnreadDivider *>(widget))
            divider->pill()->label()->setText(AppLocalizations::of(this).unreadMessages());
        return;
    case MessageEntry::Kind::message:
        break;
    }
    auto *row = dynamic_cast<MessageRow *>(widget);
    if (!row)
        return;
    row->bubble()->setFields(bubbleFields(*entry));
    row->setPromo(entry->promo, dismissPromoAction(), linkTalvinAction());
}

} // namespace corvane
