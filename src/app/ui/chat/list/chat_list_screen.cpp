/*
 * Shows the chats as a list, with the chosen chat beside it when there is room for two panes and
 * on a pushed page when there is not. Store revisions start a load, whose result replaces the
 * chats and contacts and rebuilds the rows; taps, searches, scans, drops and pending requests end
 * in openChat, which picks the pane or the page. The peer in the pane, the pushed peer and the
 * selection are the shared state: change them first, then call the rebuild methods, which read
 * them afresh. Coroutines hold the screen through a QPointer and check it after a wait, since the
 * screen may be deleted meanwhile.
 */
#include "app/ui/shared/intake_step.h"

#include "app/ui/shared/confirm_destructive.h"
#include "platform/ui/fill_background.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/chat/list/chat_list_screen.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/fab.h"
#include "app/facetkit/matrix_wallpaper.h"
#include "app/facetkit/pane_width.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_indicators.h"
#include "app/facetkit/tokens.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/services/chat_store.h"
#include "app/services/peer_purge.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/chat_focus_node.h"
#include "app/ui/chat/conversation/chat_actions.h"
#include "app/ui/chat/list/chat_list_item.h"
#include "app/ui/shared/chat_pills.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/screen_bar.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

// A chat's request to open another one; the chats screen may be gone by then.
QCoro::Task<void> ChatListScreen::openChatFrom(QPointer<ChatListScreen> self, QString peer,
                                            std::optional<QString> initialText)
{
    // The check comes before the first use of the screen, as the chat that holds this callback can
    // outlive the list that gave it.
    if (!self)
        co_return;
    auto opening = self->openChat(std::move(peer), std::move(initialText));
    co_await std::move(opening);
}

// The own address is read from m_fields, not from the parameter, which has been moved from by
// then. Both panes must be built before followSources and the first rebuilds, as those work on the
// widgets made here.
ChatListScreen::ChatListScreen(ChatListScreenFields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_ownAddress(m_fields.keys.address()),
      m_paneFocus(new ChatFocusNode(this))
{
    buildListPane();
    m_divider = new facetkit::PaneDragDivider(facetkit::PaneListWidth::maxFor(width()));
    ChatEmptyHint *hint = buildDetailPane();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_listDrop);
    layout->addWidget(m_divider);
    // The stretch gives the detail pane whatever width the list leaves, while relayout fixes the
    // width of the list.
    layout->addWidget(m_detail, 1);

    followSources();

    if (m_fields.active) {
        // Start from the current value, so that the first change is compared with the real earlier
        // state and not taken for an activation.
        m_wasActive = m_fields.active->value();
        connect(m_fields.active, &platform::ObservableBase::changed, this, [this] { onActiveChanged(); });
    }
    if (m_fields.selection) {
        // The controller calls back into this screen for deleting, entering, leaving and selecting
        // all. The destructor unbinds with the same owner, so these callbacks must not be used
        // after that.
        m_fields.selection->bind(
            this, [this] { platform::spawn(deleteSelected(), QStringLiteral("[Chat] delete chats")); },
            [this] { enterSelection(); }, [this] { exitSelection(); }, [this] { toggleSelectAll(); });
    }

    facetkit::PaneListWidth::load();
    // The list width is a shared value, so relayout reads it again on a change and clamps it to
    // this window.
    connect(&facetkit::PaneListWidth::value(), &platform::ObservableBase::changed, this, [this] { relayout(); });

    // Texts handed to widgets when they were built do not change by themselves. The lasting
    // widgets get the new wording here, while the bar and the rows are simply built again.
    followLanguage(this, [this, hint] {
        const AppLocalizations &now = AppLocalizations::of(this);
        platform::ui::setPlainToolTip(m_fab, now.addContact());
        m_fab->setAccessibleName(now.addContact());
        m_listDrop->setHint(now.dropFileHint());
        m_detailDrop->setHint(now.dropFileHint());
        if (auto *pill = qobject_cast<ChatPill *>(hint->content()))
            pill->label()->setText(now.selectChatHint());
        // The new wording may need another size, so the layout has to ask the hint for its size
        // again.
        hint->updateGeometry();
        rebuildListBar();
        rebuildList();
    });

    // No chats are loaded at this point, so rebuildList shows the progress page; rows appear when
    // the load started by reload delivers its data.
    rebuildListBar();
    rebuildList();
    rebuildDetail();
    relayout();
    reload();

    // What was waiting before the screen existed: a chat to open, then a
    // shared text. A paste waits for its next change.
    QTimer::singleShot(0, this, [this] {
        consumePendingOpen();
        consumePendingShare();
    });
}

// The list pane: the list bar (two panes only) above the list, or the
// search in its place.
void ChatListScreen::buildListPane()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::ChatListStyle &style = facetkit::st::chatList();
    m_listPage = new QWidget;
    m_listPageLayout = new QVBoxLayout(m_listPage);
    m_listPageLayout->setContentsMargins(0, 0, 0, 0);
    m_listPageLayout->setSpacing(0);

    m_listBody = new QStackedWidget;
    auto *progressHost = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressHost);
    facetkit::ProgressRingStyle ring = facetkit::st::progressRing();
    ring.color = style.progress;
    progressLayout->addWidget(new facetkit::ProgressRing(nullptr, ring), 0, Qt::AlignCenter);
    // The progress page must be added first: rebuildList selects it by index 0 while no load has
    // succeeded.
    m_listBody->addWidget(progressHost);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget;
    platform::ui::fillBackground(m_rowsHost, style.listBackground.color());
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays the last item for good. It keeps a short list at the top, and rebuildList
    // counts on it when it clears and inserts rows.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    m_listBody->addWidget(m_scroll);
    m_listPageLayout->addWidget(m_listBody, 1);

    // The button floats over the list as a child of the page outside its layout, so placeFab has
    // to position it; the event filter below repeats that when the page resizes or changes
    // direction.
    m_fab = new facetkit::PrimaryFab([this] { openAddMenu(); }, l10n.addContact(), QIcon(), QString(), m_listPage);
    m_fab->setObjectName(QStringLiteral("chatsAddFab"));
    m_listPage->installEventFilter(this);

    m_listStack = new QStackedWidget;
    m_listStack->addWidget(m_listPage);
    // The drop target wraps the whole stack, so files can be dropped on the search as well as on
    // the list.
    m_listDrop = fileDropAround(m_listStack);
}

// The detail pane, with the hint to pick a chat until one opens; answers the
// hint, whose text follows the language.
ChatEmptyHint *ChatListScreen::buildDetailPane()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_detail = new QStackedWidget;
    auto *empty = new QWidget;
    auto *emptyLayout = new QStackedLayout(empty);
    // StackAll keeps both layers visible, the hint over the wallpaper; the default mode would show
    // just one of them. The raise below puts the hint on top although the wallpaper is added after
    // it.
    emptyLayout->setStackingMode(QStackedLayout::StackAll);
    auto *hint = new ChatEmptyHint(l10n.selectChatHint());
    hint->setObjectName(QStringLiteral("selectChatHint"));
    emptyLayout->addWidget(hint);
    emptyLayout->addWidget(new facetkit::MatrixWallpaper);
    hint->raise();
    m_detailDrop = fileDropAround(empty);
    m_detail->addWidget(m_detailDrop);
    return hint;
}

FileDropTarget *ChatListScreen::fileDropAround(QWidget *content)
{
    // Reduces the dropped items to their paths and passes them on as one batch, in the order they
    // came, so a drop of three files leads to one call of onDropFiles.
    const auto onDrop = [this](const DropDetails &details) {
        QStringList paths;
        for (const DroppedItem &item : details.items)
            paths.append(item.path);
        onDropFiles(paths);
    };
    return new FileDropTarget(content, onDrop, AppLocalizations::of(this).dropFileHint());
}

// The stores, the requests waiting from outside and the theme the screen
// follows.
void ChatListScreen::followSources()
{
    // Rows depend on both stores: the chats give their content and the contacts feed their titles,
    // so a change in either loads everything again.
    connect(&ChatStore::instance().revision(), &platform::Revision::changed, this, [this] { reload(); });
    connect(&SecureStore::instance().contactsRevision(), &platform::Revision::changed, this, [this] { reload(); });
    if (m_fields.pendingOpen)
        connect(m_fields.pendingOpen, &platform::ObservableBase::changed, this, [this] { consumePendingOpen(); });
    if (m_fields.pendingShare)
        connect(m_fields.pendingShare, &platform::ObservableBase::changed, this, [this] { consumePendingShare(); });
    if (m_fields.pendingPaste)
        connect(m_fields.pendingPaste, &platform::ObservableBase::changed, this, [this] { consumePendingPaste(); });
    // Rows and separators take their style when they are built, so a theme change needs new ones;
    // the host behind them lasts and is just filled again.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] {
        platform::ui::fillBackground(m_rowsHost, facetkit::st::chatList().listBackground.color());
        rebuildList();
    });
}

ChatListScreen::~ChatListScreen()
{
    // The controller holds callbacks that capture this screen, so they must be released before it
    // goes.
    if (m_fields.selection)
        m_fields.selection->unbind(this);
}

bool ChatListScreen::twoPane() const
{
    return facetkit::twoPaneLayout(this);
}

bool ChatListScreen::paneChatActive() const
{
    // A narrow window hides the pane but keeps its chat: hidden, it must
    // neither mark read nor take requests meant for a page opened later.
    return isActive() && twoPane();
}

void ChatListScreen::syncPaneChatActive()
{
    // The pane may be empty or its chat already deleted; the cast then gives null and there is
    // nothing to update.
    if (auto *chat = qobject_cast<ChatScreen *>(m_paneChat.data()))
        chat->setActive(paneChatActive());
}

void ChatListScreen::onActiveChanged()
{
    const bool active = isActive();
    const bool was = m_wasActive;
    m_wasActive = active;
    syncPaneChatActive();
    // Focus moves just on the step from inactive to active. The request waits for the event loop
    // and checks again, as the screen may have turned inactive or the pane may have closed by
    // then.
    if (!was && active) {
        QTimer::singleShot(0, this, [this] {
            if (isActive() && m_panePeer)
                m_paneFocus->requestFocus();
        });
    }
}

// ---- loading ----

void ChatListScreen::reload()
{
    platform::spawn(load(), QStringLiteral("[Chat] chats load"));
}

// Loads may overlap when revisions follow each other quickly. Each takes a ticket and just the
// latest may publish: if loads 1 and 2 run together and 1 finishes last, its older data is
// dropped.
QCoro::Task<void> ChatListScreen::load()
{
    QPointer<ChatListScreen> self(this);
    const quint64 ticket = m_loads.next();
    auto loading = loadChatListOrLog(m_ownAddress);
    std::optional<ChatListData> data = co_await std::move(loading);
    // After a failure the list keeps its previous data; the next revision tries again.
    if (!data || !self || !self->m_loads.isLatest(ticket))
        co_return;
    QSet<QString> listed;
    for (const ChatSummary &chat : std::as_const(data->chats))
        listed.insert(chat.peer);
    self->m_chats = std::move(data->chats);
    self->m_contacts = std::move(data->contacts);
    // Peers that are no longer listed leave the selection before the rows are rebuilt, so the
    // count and a later delete do not include chats the user cannot see.
    self->m_selectionState.retain(listed);
    self->rebuildList();
    self->publishSelection();
}

// The notes chat, whose peer is the own address, is left out, so neither select all nor the delete
// entry of the overflow menu counts it. Before the first load the answer is empty.
QStringList ChatListScreen::deletablePeers() const
{
    QStringList peers;
    if (!m_chats)
        return peers;
    for (const ChatSummary &chat : *m_chats) {
        if (chat.peer != m_ownAddress)
            peers.append(chat.peer);
    }
    return peers;
}

// Call this after a change of the selection or of the chats: it tells the controller which peers
// can be selected and redraws the count in the bar.
void ChatListScreen::publishSelection()
{
    if (m_fields.selection)
        m_fields.selection->publish(m_selectionState, deletablePeers());
    rebuildListBar();
}

// ---- opening chats ----

QCoro::Task<void> ChatListScreen::openChat(QString peer, std::optional<QString> initialText)
{
    QPointer<ChatListScreen> self(this);
    if (twoPane()) {
        m_panePeer = peer;
        m_paneInitialText = initialText;
        // An initial text has to reach a newly built chat. Raising the generation changes the key
        // in rebuildDetail, so the chat is replaced even when the same peer is already open.
        if (initialText)
            ++m_paneGeneration;
        rebuildList();
        rebuildDetail();
        QTimer::singleShot(0, this, [this] { m_paneFocus->requestFocus(); });
        co_return;
    }
    // The page already shows this chat and there is no text to bring in, so it stays as it is.
    // With a text the page is replaced.
    if (m_pushedPeer == peer && !initialText)
        co_return;
    platform::ui::Navigator *navigator = platform::ui::Navigator::of(this);
    const QList<platform::ui::Route *> routes = navigator->routes();
    // Goes from the top down and stops above index 0, the page at the bottom: of three routes, 2
    // and then 1 are removed. The list is a copy, so removing routes does not disturb the loop.
    for (qsizetype i = routes.size() - 1; i >= 1; --i)
        navigator->removeRoute(routes[i]);

    ChatScreenFields fields{m_fields.keys};
    fields.peer = peer;
    fields.initialText = initialText;
    fields.embedded = false;
    fields.active = true;
    fields.onMigrateToPane = [self](const QString &migrated) {
        if (self)
            self->migrateToPane(migrated);
    };
    fields.onOpenChat = [self](const QString &other, std::optional<QString> text) {
        return openChatFrom(self, other, std::move(text));
    };
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page);
    auto *chat = new ChatScreen(std::move(fields), route);
    ChatScreenChrome *chrome = installChatScreenChrome(chat);
    route->setContent(chat);
    route->setInitialFocus(chrome->composer()->composer()->field());

    // Set before the wait, because routeTextToChat and a repeated openChat need to know the open
    // page while this coroutine is suspended.
    m_pushedPeer = peer;
    const quint64 serial = ++m_pushSerial;
    auto closing = navigator->push(route);
    co_await std::move(closing);
    // Just the latest push may clear the peer. If chat A was pushed with serial 1 and B replaced
    // it with serial 2, the end of A's wait finds 2 and leaves B recorded.
    if (self && self->m_pushSerial == serial)
        self->m_pushedPeer.reset();
}

void ChatListScreen::migrateToPane(const QString &peer)
{
    // Raising the serial makes the openChat still waiting for that page leave m_pushedPeer alone,
    // as this method has cleared it already.
    ++m_pushSerial; // the page that asked has closed itself
    m_pushedPeer.reset();
    m_panePeer = peer;
    rebuildList();
    rebuildDetail();
}

// ---- search ----

void ChatListScreen::openSearch()
{
    if (twoPane()) {
        // One embedded search at a time: a second request would overwrite m_search and leave the
        // earlier widget in the stack.
        if (m_searching)
            return;
        m_searching = true;
        ChatSearchScreenOptions options{m_fields.keys};
        options.embedded = true;
        QPointer<ChatListScreen> self(this);
        options.onPicked = [self](const QString &peer) {
            if (!self)
                return;
            // Runs after the search's own callback has returned, because relayout retires the
            // search. The flag must be cleared before relayout, which otherwise keeps showing it.
            QTimer::singleShot(0, self, [self, peer] {
                if (!self)
                    return;
                self->m_searching = false;
                self->rebuildListBar();
                self->relayout();
                platform::spawn(self->openChat(peer), QStringLiteral("[Chat] open chat"));
            });
        };
        options.onClose = [self] {
            if (!self)
                return;
            QTimer::singleShot(0, self, [self] {
                if (!self)
                    return;
                self->m_searching = false;
                self->relayout();
            });
        };
        m_search = new ChatSearchScreen(std::move(options));
        m_listStack->addWidget(m_search);
        relayout();
        return;
    }
    QPointer<ChatListScreen> self(this);
    // The screen and the keys are passed as parameters, not captured. A coroutine copies its
    // parameters into its frame, but captures live in the lambda object, which is gone once this
    // statement ends.
    platform::spawn(
        [](QPointer<ChatListScreen> self, IdentityKeys keys) -> QCoro::Task<void> {
            std::optional<QString> peer = co_await pushChatSearch(self, std::move(keys));
            // No peer means that nothing was picked, and the list stays as it was.
            if (self && peer) {
                auto opening = self->openChat(*peer);
                co_await std::move(opening);
            }
        }(self, m_fields.keys),
        QStringLiteral("[Chat] search"));
}

// ---- selection ----

void ChatListScreen::enterSelection(const std::optional<QString> &peer)
{
    // A long press names the chat to start with; the overflow menu and the controller start
    // without one.
    m_selectionState.enter(peer);
    rebuildList();
    publishSelection();
}

void ChatListScreen::toggleSelection(const QString &peer)
{
    m_selectionState.toggle(peer);
    rebuildList();
    publishSelection();
}

void ChatListScreen::toggleSelectAll()
{
    // A false answer ends it here, without rebuilding rows or publishing.
    if (!m_selectionState.toggleAll(deletablePeers()))
        return;
    rebuildList();
    publishSelection();
}

void ChatListScreen::exitSelection()
{
    if (!m_selectionState.exit())
        return;
    rebuildList();
    publishSelection();
}

QCoro::Task<void> ChatListScreen::deleteSelected()
{
    if (m_selectionState.count() == 0)
        co_return;
    QPointer<ChatListScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The wording depends on the count when the question is asked: one selected chat gets the
    // singular texts, two or more the plural ones.
    const bool one = m_selectionState.count() == 1;
    auto asking = confirmDestructive(this, one ? l10n.deleteChatQuestion() : l10n.deleteChatsQuestion(),
                                     one ? l10n.deletePeerMessage() : l10n.deletePeersMessage(), l10n.delete_());
    const std::optional<bool> answer = co_await std::move(asking);
    // The answer is optional, so a dialog closed without a choice compares unequal to true and
    // counts as a refusal, just like false.
    if (!self || answer != true)
        co_return;
    // Read after the question, since a load may have dropped peers from the selection while it was
    // open. The copy also keeps the list steady during the purge.
    const QStringList peers = self->m_selectionState.ids();
    // The pane lets go of a chat before its data is purged, so it is not left showing a peer that
    // is being deleted.
    if (self->m_panePeer && peers.contains(*self->m_panePeer)) {
        self->m_panePeer.reset();
        self->rebuildDetail();
    }
    auto purging = purgePeers(peers);
    co_await std::move(purging);
    if (self)
        self->exitSelection();
}

// ---- pending values ----

void ChatListScreen::consumePendingOpen()
{
    if (!m_fields.pendingOpen)
        return;
    // The value is taken out of the holder, and the chat opens in a task of its own because
    // openChat may wait for its page to close.
    if (const std::optional<QString> peer = takePendingValue(*m_fields.pendingOpen))
        platform::spawn(openChat(*peer), QStringLiteral("[Chat] open chat"));
}

void ChatListScreen::consumePendingShare()
{
    if (!m_fields.pendingShare || !m_fields.pendingShare->value() || m_fields.pendingShare->value()->isEmpty())
        return;
    const QString text = *m_fields.pendingShare->value();
    // The text is copied first, then the holder is cleared before routing. Should clearing it
    // signal a change, the handler finds no value and returns, so the text is not routed twice.
    m_fields.pendingShare->set(std::nullopt);
    platform::spawn(routeTextToChat(text, false), QStringLiteral("[Chat] shared text"));
}

void ChatListScreen::consumePendingPaste()
{
    if (!m_fields.pendingPaste || !m_fields.pendingPaste->value() || m_fields.pendingPaste->value()->isEmpty())
        return;
    const QString text = *m_fields.pendingPaste->value();
    m_fields.pendingPaste->set(std::nullopt);
    // A paste prefers the chat that is already open, unlike a shared text, which asks for a
    // recipient.
    platform::spawn(routeTextToChat(text, true), QStringLiteral("[Chat] pasted text"));
}

QCoro::Task<void> ChatListScreen::routeTextToChat(QString text, bool preferOpen)
{
    QPointer<ChatListScreen> self(this);
    // The open chat is recorded in a different place for each layout. A peer left in the pane of a
    // narrow window does not count, as it is hidden there.
    const std::optional<QString> open = twoPane() ? m_panePeer : m_pushedPeer;
    if (preferOpen && open) {
        auto opening = openChat(*open, text);
        co_await std::move(opening);
        co_return;
    }
    // Reached when the text is a share or when no chat is open. Closing the picker without a
    // choice drops the text, which has already left its holder.
    auto picking = showChatRecipientPicker(this, m_fields.keys);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    auto opening = self->openChat(*picked, text);
    co_await std::move(opening);
}

void ChatListScreen::onDropFiles(const QStringList &paths)
{
    QPointer<ChatListScreen> self(this);
    // Opening a chat in one pane completes only when its page is closed
    // again; the batch goes on as soon as the chat shows.
    OpenChatCallback open = [self](QString peer) -> QCoro::Task<void> {
        if (self)
            platform::spawn(openChatFrom(self, std::move(peer), std::nullopt), QStringLiteral("[Chat] open chat"));
        co_return;
    };
    startIntakeStep(routeDroppedFilesOutsideChat(this, m_fields.keys, std::move(open), paths),
                    QStringLiteral("[Chat] drop"), this, IntakeFailure::file);
}

// ---- building ----

void ChatListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ChatListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
}

// Brings the widgets in line with the width, the search flag and the selection. It runs on resize,
// show and width changes and at the end of rebuildList, so it has to bear being repeated.
void ChatListScreen::relayout()
{
    const bool wide = twoPane();
    if (wide) {
        const double upper = facetkit::PaneListWidth::maxFor(width());
        // The stored width is clamped for display and not written back here, so a list squeezed by
        // a small window gets its width back when the window grows.
        const double listWidth = qBound(facetkit::PaneListWidth::kMin, facetkit::PaneListWidth::value().value(), upper);
        m_listDrop->setFixedWidth(int(listWidth));
        m_divider->setMaxWidth(upper);
        m_divider->show();
        m_detail->show();
    } else {
        // Undoes the fixed width of the two-pane layout, which would otherwise keep the list from
        // filling the window.
        m_listDrop->setMinimumWidth(0);
        m_listDrop->setMaximumWidth(QWIDGETSIZE_MAX);
        m_divider->hide();
        m_detail->hide();
    }
    if (m_listBar)
        m_listBar->setVisible(wide);
    // In a narrow window a running search is hidden but kept, since m_searching stays set, and it
    // returns when the window is wide again.
    m_listStack->setCurrentWidget(wide && m_searching && m_search ? static_cast<QWidget *>(m_search) : m_listPage);
    // The stack has switched to the list page above, so the search can go; deleteLater lets any of
    // its handlers still running finish first.
    if (!m_searching && m_search) {
        m_search->deleteLater();
        m_search = nullptr;
    }
    m_fab->setVisible(!m_selectionState.active());
    placeFab();
    syncPaneChatActive();
    if (m_lastWide != wide) {
        // Which row is highlighted depends on the layout.
        m_lastWide = wide;
        rebuildList();
    }
}

void ChatListScreen::placeFab()
{
    const facetkit::ChatListStyle &style = facetkit::st::chatList();
    const QSize fab = m_fab->sizeHint();
    // Keeps to the trailing edge, which is the left one in right-to-left layouts. For example, a
    // page 400 wide with a margin of 16 and a button 56 wide gives x = 400 - 16 - 56 = 328, or 16
    // from right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? style.fabMargin
                                                       : m_listPage->width() - style.fabMargin - fab.width();
    m_fab->setGeometry(x, m_listPage->height() - style.fabMargin - fab.height(), fab.width(), fab.height());
    m_fab->raise();
}

bool ChatListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listPage && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        placeFab();
    // The events are just observed: the answer comes from the base class, so the page still
    // handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ChatListScreen::rebuildListBar()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    delete m_listBar;
    facetkit::ScreenBarOptions options;
    options.automaticallyImplyLeading = false;
    QString title = l10n.tabChats();
    // The selection bar needs the controller for its buttons, so without one the normal bar stays
    // even while chats are selected.
    if (m_selectionState.active() && m_fields.selection) {
        title = l10n.selectedCount(m_selectionState.count());
        options.leading = selectionBarLeading(this, m_fields.selection);
        options.actions = selectionBarActions(this, m_fields.selection);
    } else {
        // Left empty where scanning is not supported, and passed to the bar's actions in that
        // state.
        std::function<void()> scan;
        if (contactFlowCalls().scanSupported())
            scan = [this] { scanContact(); };
        // The overflow menu: the contacts, and deleting chats while there
        // is one besides the notes.
        QPointer<ChatListScreen> self(this);
        const auto overflow = [self] {
            if (!self)
                return;
            std::function<void()> onDelete;
            // Checked when the menu opens, not when the bar is built, so the entry follows the
            // chats listed at that moment.
            if (!self->deletablePeers().isEmpty()) {
                onDelete = [self] {
                    if (self)
                        self->enterSelection();
                };
            }
            platform::spawn(showShellOverflowMenu(self, self->m_fields.onOpenContacts, std::move(onDelete)),
                            QStringLiteral("[Chat] overflow"));
        };
        options.actions = screenBarActions(this, overflow, scan, std::function<void()>([this] { openSearch(); }));
    }
    m_listBar = facetkit::appScreenBar(title, options);
    // Index 0 puts the new bar above the list body, which is already in the layout.
    m_listPageLayout->insertWidget(0, m_listBar);
    m_listBar->setVisible(twoPane());
}

void ChatListScreen::rebuildList()
{
    const facetkit::ChatListStyle &style = facetkit::st::chatList();
    // Out of sight at once; deleted later, as a row's tap may be what
    // rebuilds the list.
    m_rows.clear();
    // Takes items from the front until one is left, the closing stretch. Rows and separators go
    // the same way.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem *item = m_rowsLayout->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_chats) {
        m_listBody->setCurrentIndex(0);
        return;
    }
    m_listBody->setCurrentWidget(m_scroll);
    const bool paneMode = twoPane();
    bool first = true;
    for (const ChatSummary &summary : std::as_const(*m_chats)) {
        const bool isSelf = summary.peer == m_ownAddress;
        // The notes chat cannot be deleted, so it disappears from the list while chats are being
        // selected.
        if (m_selectionState.active() && isSelf)
            continue;
        ChatListItemOptions options;
        options.summary = summary;
        options.title = chatTitle(this, m_contacts, m_ownAddress, summary.peer);
        options.isSelf = isSelf;
        // A row is highlighted just while its chat stands beside the list; in one pane no row is,
        // even if the pane still keeps a peer.
        options.highlighted = paneMode && m_panePeer == summary.peer;
        options.selecting = m_selectionState.active();
        options.selected = m_selectionState.contains(summary.peer);
        // The callbacks hold copies, since a finished load replaces m_chats and the loop's
        // reference would no longer be valid when a row is tapped.
        const QString peer = summary.peer;
        options.onTap = [this, peer] { onRowTap(peer); };
        options.onLongPress = [this, summary] { onRowLongPress(summary); };
        auto *row = new ChatListItem(std::move(options), m_rowsHost);
        row->setObjectName(QStringLiteral("chatRow:") + peer);
        // Turns false with the first row built, not the first chat seen, so a skipped notes chat
        // leaves no separator at the top.
        if (!first) {
            auto *separator = new QWidget(m_rowsHost);
            separator->setFixedHeight(style.separatorHeight);
            platform::ui::fillBackground(separator, style.separator.color());
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, separator);
        }
        first = false;
        // Inserts before the stretch. With the stretch alone the count is 1 and the first row goes
        // to 0; the next separator goes to 1 and its row to 2.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows.append(row);
    }
    relayout();
}

void ChatListScreen::rebuildDetail()
{
    if (!m_panePeer) {
        if (m_paneChat) {
            m_paneChat->deleteLater();
            m_paneChat = nullptr;
            m_paneChatKey.clear();
        }
        m_detail->setCurrentWidget(m_detailDrop);
        return;
    }
    // The key names the peer and the generation. For a peer p it goes from chat-p-0 to chat-p-1
    // when a text is brought in, and stays the same on a plain reopen.
    const QString key = QStringLiteral("chat-") + *m_panePeer + QLatin1Char('-') + QString::number(m_paneGeneration);
    // An unchanged key keeps the existing widget, so rebuilding the detail does not throw away the
    // state of the open chat.
    if (m_paneChat && key == m_paneChatKey) {
        m_detail->setCurrentWidget(m_paneChat);
        return;
    }
    if (m_paneChat)
        m_paneChat->deleteLater();
    QPointer<ChatListScreen> self(this);
    ChatScreenFields fields{m_fields.keys};
    fields.peer = *m_panePeer;
    fields.initialText = m_paneInitialText;
    // Pane chats are given the same focus node in turn, so a focus request from this screen need
    // not know which chat is showing.
    fields.focus = m_paneFocus;
    fields.embedded = true;
    fields.active = paneChatActive();
    fields.onClose = [self] {
        if (!self)
            return;
        // The peer is cleared before both rebuilds: the list then drops its highlight, and the
        // detail retires the chat and returns to the hint.
        self->m_panePeer.reset();
        self->rebuildList();
        self->rebuildDetail();
    };
    fields.onOpenChat = [self](const QString &other, std::optional<QString> text) {
        return openChatFrom(self, other, std::move(text));
    };
    auto *paneChat = new ChatScreen(std::move(fields));
    installChatScreenChrome(paneChat);
    m_paneChat = paneChat;
    m_paneChat->setObjectName(key);
    m_paneChatKey = key;
    m_detail->addWidget(m_paneChat);
    m_detail->setCurrentWidget(m_paneChat);
}

// ---- adding contacts ----

void ChatListScreen::openAddMenu()
{
    QPointer<ChatListScreen> self(this);
    // The menu can end with a bare peer or with a contact. Both ways lead to openChat, through the
    // address in the case of a contact.
    platform::spawn(showAddContactMenu(
                        this, m_fields.keys,
                        [self](const QString &peer) {
                            if (self)
                                platform::spawn(self->openChat(peer), QStringLiteral("[Chat] open chat"));
                        },
                        [self](const Contact &contact) {
                            if (self)
                                platform::spawn(self->openChat(contact.address), QStringLiteral("[Chat] open chat"));
                        }),
                    QStringLiteral("[Chat] add contact"));
}

void ChatListScreen::scanContact()
{
    QPointer<ChatListScreen> self(this);
    platform::spawn(addContactFromQr(this, m_fields.keys,
                                     [self](const Contact &contact) {
                                         if (self)
                                             platform::spawn(self->openChat(contact.address),
                                                             QStringLiteral("[Chat] open chat"));
                                     }),
                    QStringLiteral("[Chat] scan contact"));
}

void ChatListScreen::onRowTap(const QString &peer)
{
    if (m_selectionState.active()) {
        toggleSelection(peer);
        return;
    }
    // The chat opens in a task of its own, so the tap handler returns even though a pushed page
    // keeps openChat waiting until it closes.
    platform::spawn(openChat(peer), QStringLiteral("[Chat] open chat"));
}

void ChatListScreen::onRowLongPress(const ChatSummary &summary)
{
    // The notes chat cannot be selected, so a long press opens its menu instead of starting a
    // selection.
    if (summary.peer == m_ownAddress) {
        showChatItemMenu(summary);
        return;
    }
    if (m_selectionState.active())
        toggleSelection(summary.peer);
    else
        enterSelection(summary.peer);
}

// Only Notes reaches it, so the menu offers only clearing its history.
void ChatListScreen::showChatItemMenu(const ChatSummary &summary)
{
    const QPointer<ChatListScreen> self(this);
    const QString peer = summary.peer;
    auto onGone = [self, peer] {
        // The pane may have moved to another chat while the menu was open; it is closed just when
        // it still shows the one concerned. An empty pane also compares unequal and ends here.
        if (!self || self->m_panePeer != peer)
            return;
        self->m_panePeer.reset();
        self->rebuildList();
        self->rebuildDetail();
    };
    platform::spawn(showChatMenu(this, peer == m_ownAddress, onGone, peer), QStringLiteral("[Chat] chat menu"));
}

} // namespace corvane
