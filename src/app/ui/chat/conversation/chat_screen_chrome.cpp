/*
 * Builds the bar, message frame and composer around a chat screen and carries user actions and
 * screen state between them. State goes outward through refresh(), which runs on the screen's
 * stateChanged signal, reads the screen afresh and pushes the result into the bar, the body's
 * bottom slot and the composer. Actions come back through callbacks that call the screen or start
 * a coroutine. The constructor depends on its order: frame and composer come before the media
 * controls that point at them. The screen can go while a coroutine waits, so m_screen and most
 * captured copies of it are guarded pointers that turn null.
 */
#include "app/ui/chat/conversation/chat_screen_chrome.h"

#include "app/facetkit/markdown/message_text_view.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "app/ui/chat/conversation/message_actions.h"

#include "app/facetkit/chat_composer.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_composer.h"
#include "app/facetkit/toast.h"
#include "app/facetkit/tokens.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/lexcheck/spell_composer_engine.h"
#include "app/ui/chat/composer/chat_accessory.h"
#include "app/ui/chat/conversation/chat_actions_header.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/chat/chat_focus_node.h"
#include "app/ui/chat/conversation/chat_handoff.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_keys.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/composer/composer_action.h"
#include "app/ui/chat/composer/composer_action_media.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/offers/retyvo_promo.h"
#include "app/ui/shared/intake_step.h"
#include "platform/core/spawn.h"
#include "platform/ui/key_dispatcher.h"
#include "platform/ui/route.h"
#include "platform/ui/text_controller.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

namespace corvane {

namespace {

// The guard is taken by value so that the coroutine frame owns a copy of it across the await; a
// reference could dangle once the calling lambda is gone.
QCoro::Task<void> refreshPromoOf(QPointer<ChatScreen> screen)
{
    if (!screen)
        co_return;
    auto refreshed = screen->refreshTalvinPromo();
    co_await std::move(refreshed);
}

// With the screen gone this still yields a context, with a null screen and an empty peer. The
// refresh callback keeps the guard and not the raw pointer, so a late call ends at once in
// refreshPromoOf().
HandoffContext handoffContextOf(const QPointer<ChatScreen> &screen)
{
    HandoffContext context;
    context.screen = screen.data();
    context.peer = screen ? screen->peer() : QString();
    context.refreshPromo = [screen] { return refreshPromoOf(screen); };
    return context;
}

bool peerIsContact(const ChatScreen &screen)
{
    for (const Contact &contact : screen.contacts()) {
        if (contact.address == screen.peer())
            return true;
    }
    return false;
}

// Each dropped item in turn: a later one waits for the earlier one's sheets
// and sealing. A container the user chose to follow to another chat opens
// that chat.
QCoro::Task<void> handleDrops(QPointer<ChatScreen> screen, QStringList paths)
{
    for (const QString &path : paths) {
        if (!screen)
            co_return;
        const QString peer = screen->peer();
        const QString title = chatTitle(screen, screen->contacts(), screen->ownAddress(), peer);
        auto handling = handleDroppedFile(screen, screen->keys(), path, peer, title);
        const std::optional<QString> answer = co_await std::move(handling);
        // Only an answer naming another chat opens one: for peer A, no answer or A moves on to the
        // next path, B opens B. Should the screen go meanwhile, the check at the top of the loop
        // drops the remaining paths.
        if (!answer || *answer == peer || !screen || !screen->fields().onOpenChat)
            continue;
        auto opening = screen->fields().onOpenChat(*answer, std::nullopt);
        co_await std::move(opening);
    }
}

} // namespace

ChatScreenChrome::ChatScreenChrome(ChatScreen *screen)
    : QObject(screen), m_screen(screen), m_services(appSendServices())
{
    setObjectName(QStringLiteral("chatScreenChrome"));
    ChatBarActions bar;
    bar.openSearch = [this] { openSearch(); };
    bar.closeSearch = [this] { closeSearch(); };
    const QPointer<ChatScreen> self(screen);
    bar.previewPeer = [this, self] {
        platform::spawn(previewPeer(self, [chrome = QPointer<ChatScreenChrome>(this)] {
                            if (chrome)
                                chrome->m_composer->focusComposer();
                        }), QStringLiteral("[Chat] preview peer"));
    };
    bar.addToContacts = [self] { platform::spawn(addPeerToContacts(self), QStringLiteral("[Chat] add peer")); };
    bar.showChatMenu = [self] { platform::spawn(showChatMenu(self), QStringLiteral("[Chat] chat menu")); };
    // The frame gets a copy of the callbacks, so bar must be filled in completely before this
    // line; an action set later would not reach the buttons.
    m_frame = new ChatScreenFrame(bar, [this](const DropDetails &details) { dropFiles(details); });
    m_composer = new ChatComposerPanel;
    m_composer->setOnSend([this] { send(); });
    m_frame->body()->setBottom(m_composer);

    // The frame takes the list's place in the screen's column; the
    // screen's own slots stay empty.
    if (auto *root = qobject_cast<QBoxLayout *>(screen->layout())) {
        // The index is read before the list is taken out, as indexOf() would give -1 afterwards.
        // With the list at 1, the frame goes in at 1 and the widgets around it keep their order; a
        // list that was not in the column puts the frame at the end.
        QWidget *area = screen->messageArea();
        const int at = root->indexOf(area);
        root->removeWidget(area);
        m_frame->messageArea()->setList(area);
        root->insertWidget(at < 0 ? root->count() : at, m_frame, 1);
    }

    const ChatScreenFields &fields = screen->fields();
    if (fields.focus)
        fields.focus->attach(m_composer->composer()->field());
    QLineEdit *search = m_frame->appBar()->searchEdit();
    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_screen)
            m_screen->setSearchText(text);
    });
    search->installEventFilter(this);
    screen->installEventFilter(this);

    ChatScreen::Actions &actions = screen->actions();
    actions.handoffCopy = [self](const ChatMessage &message) {
        platform::spawn(handoffCopy(handoffContextOf(self), message), QStringLiteral("[Chat] hand-out copy"));
    };
    actions.handoffShare = [self](const ChatMessage &message) {
        platform::spawn(handoffShare(handoffContextOf(self), message), QStringLiteral("[Chat] hand-out share"));
    };
    actions.openSearchHit = [this](const QString &id) { openSearchHit(id); };
    actions.editEnded = [this] { m_composer->clear(); };
    actions.startEdit = [this](const ChatMessage &message) { startEditMessage(message); };
    installMessageActions(screen);

    setUpMedia();

    connect(screen, &ChatScreen::stateChanged, this, &ChatScreenChrome::refresh);
    // The title (Notes, a peer without a name) in the new language.
    followLanguage(this, [this] { refresh(); });
    m_keys = std::make_unique<platform::ui::KeyHandlerRegistration>(
        [this](const platform::ui::KeyEvent &event) { return onHardwareKey(event); });

    const bool primeText = fields.initialText && !fields.initialText->isEmpty();
    if (primeText)
        m_composer->setText(*fields.initialText);
    const QPointer<ChatComposerPanel> composer(m_composer);
    // Waits for the next turn of the event loop, so that the constructor and the refresh() below
    // are done before the composer takes the focus. A flag is captured in place of the text, which
    // is already in the composer.
    QTimer::singleShot(0, m_composer, [composer, primeText] {
        if (!composer)
            return;
        composer->focusComposer();
        if (primeText)
            composer->primeSpellCheck();
    });
    refresh();
}

// The key handler captures this, so its registration goes first. The controller is a child of the
// chrome and still exists here, as QObject deletes children only after this body has run.
ChatScreenChrome::~ChatScreenChrome()
{
    m_keys.reset();
    m_media->dispose();
}

// Builds the parts in the order they depend on each other: the controller, the button that shows
// it, the accessory over the message area, and last the attach and emoji handlers, which need the
// accessory.
void ChatScreenChrome::setUpMedia()
{
    const QPointer<ChatScreen> self(m_screen);
    ComposerActionCallbacks callbacks;
    callbacks.onSendVoice = [self](RecordingResult result) { return sendVoice(self, std::move(result)); };
    callbacks.onCapturePhoto = [self] { platform::spawn(capturePhoto(self), QStringLiteral("[Chat] capture photo")); };
    callbacks.onCaptureVideo = [self] { platform::spawn(captureVideo(self), QStringLiteral("[Chat] capture video")); };
    callbacks.onModeHint = [self](ComposerActionMode mode) {
        if (!self)
            return;
        const AppLocalizations &l10n = AppLocalizations::of(self);
        switch (mode) {
        case ComposerActionMode::voice: facetkit::showAppToast(self, l10n.composerActionVoiceHint()); break;
        case ComposerActionMode::photo: facetkit::showAppToast(self, l10n.composerActionPhotoHint()); break;
        case ComposerActionMode::video: facetkit::showAppToast(self, l10n.composerActionVideoHint()); break;
        }
    };
    callbacks.onTooShort = [self] {
        if (self)
            facetkit::showAppToast(self, AppLocalizations::of(self).voiceTooShort());
    };
    callbacks.onVoiceError = [self](const VoiceRecorderError &error) { showVoiceError(self, error); };
    m_media = new ComposerActionController(std::move(callbacks), this);
    m_actionButton = new ComposerActionButton(m_media, facetkit::st::chatComposer(), m_composer);
    // Hidden until ChatComposerPanel::refresh() hands it to the composer, which happens while the
    // text is blank and no send is running.
    m_actionButton->hide();
    m_composer->setActionButton(m_actionButton);
    connect(m_media, &ComposerActionController::changed, this, &ChatScreenChrome::updateVoiceOverlay);

    ComposerAccessoryHost host;
    host.context = m_screen.data();
    host.composer = m_composer;
    host.area = m_frame->messageArea();
    host.searching = [self] { return self && self->searching(); };
    host.selecting = [self] { return self && self->selecting(); };
    host.offerAfterConversion = [self] {
        // Not awaited: the offer shows on its own time, if at all.
        if (self)
            platform::spawn(RetyvoPromo::maybeOfferAfterConversion(self),
                            QStringLiteral("[Chat] keyboard offer"));
    };
    m_accessory = new ComposerAccessory(std::move(host), this);
    const QPointer<ComposerAccessory> accessory(m_accessory);
    facetkit::ChatComposer *composer = m_composer->composer();
    composer->setOnAttach([self, accessory] {
        platform::spawn(showAttachMenu(self,
                                       [accessory] {
                                           if (accessory)
                                               platform::spawn(accessory->insertTableViaWizard(),
                                                               QStringLiteral("[Chat] table"));
                                       }),
                        QStringLiteral("[Chat] attach menu"));
    });
    composer->setOnEmoji([accessory] {
        if (accessory)
            platform::spawn(accessory->pickEmoji(), QStringLiteral("[Chat] emoji"));
    });
    // The panel signals changes of text, focus and spell state; the controller adds its own. One
    // keystroke can arrive by both ways, so the accessory's refresh() has to stand repeated runs.
    connect(m_composer, &ChatComposerPanel::composerChanged, m_accessory, &ComposerAccessory::refresh);
    connect(composer->controller(), &platform::ui::TextController::changed, m_accessory, &ComposerAccessory::refresh);
}

// The overlay over the input row while a voice press runs.
void ChatScreenChrome::updateVoiceOverlay()
{
    facetkit::ChatComposer *composer = m_composer->composer();
    if (m_media->phase() == ComposerVoicePhase::idle) {
        composer->setVoiceOverlay(nullptr);
        m_overlay = nullptr;
        return;
    }
    if (!m_overlay) {
        const AppLocalizations &l10n = AppLocalizations::of(m_frame);
        m_overlay = new facetkit::VoiceRecordingOverlay();
        m_overlay->setObjectName(QStringLiteral("voiceRecordingOverlay"));
        m_overlay->setL10n({l10n.cancel(), l10n.voiceSlideHint(), l10n.voiceCancelLabel()});
        const QPointer<ComposerActionController> media(m_media);
        m_overlay->setOnCancel([media] {
            if (media)
                platform::spawn(media->cancelRecording(), QStringLiteral("[Chat] voice cancel"));
        });
        m_overlay->setOnSend([media] {
            if (media)
                platform::spawn(media->stopAndSend(), QStringLiteral("[Chat] voice send"));
        });
        m_overlay->setBorderRadius(24);
        composer->setVoiceOverlay(m_overlay);
    }
    m_overlay->setPhase(m_media->phase() == ComposerVoicePhase::locked ? facetkit::VoiceRecordingPhase::locked
                                                                       : facetkit::VoiceRecordingPhase::pressing);
    m_overlay->setElapsed(m_media->elapsed());
    m_overlay->setCancelProgress(m_media->cancelProgress());
    m_overlay->setLockProgress(m_media->lockProgress());
    if (RecordingSession *session = m_media->amplitude())
        m_overlay->setAmplitude(session, &RecordingSession::amplitude);
    else
        m_overlay->clearAmplitude();
    m_overlay->setBusy(false);
    m_overlay->setCancelling(m_media->cancelling());
}

// Looks at direct children alone, so the chrome of a chat screen nested deeper is not taken for
// this one's. A null screen gives null.
ChatScreenChrome *ChatScreenChrome::of(const ChatScreen *screen)
{
    return screen ? screen->findChild<ChatScreenChrome *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Calling it again for the same screen returns the chrome already there, so the list is not moved
// and the filters are not installed twice. The screen must not be null.
ChatScreenChrome *installChatScreenChrome(ChatScreen *screen)
{
    if (ChatScreenChrome *existing = ChatScreenChrome::of(screen))
        return existing;
    return new ChatScreenChrome(screen);
}

// Pushes the full state each time and leaves it to the receivers to skip what has not changed: the
// bar compares states, the body compares widgets, and the composer compares its sending and
// editing flags. That keeps it cheap to run on each stateChanged.
void ChatScreenChrome::refresh()
{
    if (!m_screen)
        return;
    const ChatScreen &s = *m_screen;
    ChatBarState bar;
    bar.mode = chatBarMode(s.selecting(), s.searching());
    bar.title = chatTitle(m_screen, s.contacts(), s.ownAddress(), s.peer());
    bar.isNotes = s.isNotes();
    bar.peer = s.peer();
    bar.showStrip = showAddContactStrip(s.isNotes(), s.contactsLoaded(), peerIsContact(s));
    bar.selectedCount = int(s.selectedIds().size());
    bar.selection = s.selectionController();
    m_frame->appBar()->setState(bar);
    // The selection bar is built at the first selection and kept. Swapping the bottom only hides
    // the widget that was there, so the composer keeps its text while messages are selected.
    if (bar.mode == ChatBarMode::selecting) {
        if (!m_selectionBar)
            m_selectionBar = new SelectionBottomBar(m_screen);
        m_selectionBar->refresh();
        m_frame->body()->setBottom(m_selectionBar);
    } else {
        // A search has no bottom widget at all; the composer is put back when the mode is normal
        // again.
        m_frame->body()->setBottom(bar.mode == ChatBarMode::normal ? m_composer : nullptr);
    }
    m_composer->setEditing(s.editing().has_value(), [this] { cancelEditMessage(); });
    m_composer->setSending(s.sending());
    if (m_accessory)
        m_accessory->refresh();
}

// The target is copied at the moment of sending, so it does not follow later changes of the
// screen. SendSurface is no QObject and cannot be guarded itself, so the coroutine gets a guard on
// the chrome next to the plain pointer and can tell from it whether the pointer still holds.
void ChatScreenChrome::send()
{
    if (!m_screen)
        return;
    SendTarget target{m_screen->keys(), m_screen->peer(), m_screen->isNotes()};
    platform::spawn(sendComposerText(QPointer<QObject>(this), this, std::move(target), m_services),
                    QStringLiteral("[Chat] send"));
}

void ChatScreenChrome::dropFiles(const DropDetails &details)
{
    if (!m_screen)
        return;
    QStringList paths;
    for (const DroppedItem &item : details.items)
        paths.append(item.path);
    startIntakeStep(handleDrops(m_screen, paths), QStringLiteral("[Chat] drop"), m_screen, IntakeFailure::file);
}

void ChatScreenChrome::openSearch()
{
    if (!m_screen)
        return;
    // Selection has to end first, because chatBarMode() puts it above search and the bar would
    // stay in selection mode.
    m_screen->exitSelection();
    m_screen->setSearching(true);
}

void ChatScreenChrome::closeSearch()
{
    // Does nothing when no search is open, so callers such as openSearchHit() and
    // startEditMessage() need not ask first.
    if (!m_screen || !m_screen->searching())
        return;
    // Clearing while still searching empties the screen's search text through textChanged. The
    // focus comes last because refresh() keeps the composer out of the body during a search.
    m_frame->appBar()->searchEdit()->clear();
    m_screen->setSearching(false);
    m_composer->focusComposer();
}

void ChatScreenChrome::openSearchHit(const QString &messageId)
{
    closeSearch();
    if (m_screen)
        m_screen->jumpToMessage(messageId);
}

void ChatScreenChrome::startEditMessage(const ChatMessage &message)
{
    if (!m_screen)
        return;
    // Search and selection both take the composer out of the body, so they end before it is filled
    // and focused. The message text replaces any draft, which is not kept.
    closeSearch();
    m_screen->exitSelection();
    m_screen->setEditing(message);
    m_composer->setText(message.text);
    m_composer->focusComposer();
    const QPointer<ChatComposerPanel> composer(m_composer);
    QTimer::singleShot(0, m_composer, [composer] {
        if (composer)
            composer->primeSpellCheck();
    });
}

void ChatScreenChrome::cancelEditMessage()
{
    if (!m_screen)
        return;
    // The composer is left empty; a draft written before the edit does not come back.
    m_composer->clear();
    m_screen->setEditing(std::nullopt);
    m_composer->focusComposer();
}

bool ChatScreenChrome::onHardwareKey(const platform::ui::KeyEvent &event)
{
    if (!m_screen)
        return false;
    ChatScreen &s = *m_screen;
    lexcheck::SpellComposerEngine *spell = m_composer->spell();
    ChatKeyState state;
    state.active = s.isActive();
    state.onTop = s.isVisible() && chatIsOnTop(&s);
    state.searching = s.searching();
    state.selecting = s.selecting();
    state.editing = s.editing().has_value();
    // Set only if an engine exists, the field or the engine's own group has the focus, and there
    // is a suggestion at the caret. The dismissSpellToolbar case uses spell without a check, so
    // chatKeyAction() may choose it only with this flag set.
    state.spellToolbarAtCaret = spell && (m_composer->focusNode()->hasFocus() || spell->groupNode().hasFocus())
                                && spell->suggestionAtCursor().has_value();
    switch (chatKeyAction(event, state)) {
    case ChatKeyAction::none:
        return false;
    case ChatKeyAction::openSearch:
        openSearch();
        return true;
    case ChatKeyAction::selectSearchText: {
        QLineEdit *search = m_frame->appBar()->searchEdit();
        search->selectAll();
        search->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    case ChatKeyAction::dismissSpellToolbar:
        spell->dismissToolbar();
        return true;
    case ChatKeyAction::exitSelection:
        s.exitSelection();
        return true;
    case ChatKeyAction::closeSearch:
        closeSearch();
        return true;
    case ChatKeyAction::cancelEdit:
        cancelEditMessage();
        return true;
    }
    return false;
}

bool ChatScreenChrome::eventFilter(QObject *watched, QEvent *event)
{
    // The screen's events are only observed and then passed on. Showing and a new parent are the
    // moments a route may have become available; showing and resizing are those at which the width
    // may allow two panes.
    if (m_screen && watched == m_screen.data()) {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            installBackGuard();
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            maybeMigrate();
    } else if (watched == m_frame->appBar()->searchEdit() && event->type() == QEvent::KeyPress) {
        // The search field's own Escape, repeats included.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // closeSearch() may find nothing to do, but the key is still used up, so Escape in
            // this field does not go further.
            closeSearch();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChatScreenChrome::installBackGuard()
{
    // A chat in the pane has no page of its own to guard. The flag is set only once a route is
    // found, so a call that comes too early is repeated at the next show or change of parent.
    if (m_guardInstalled || !m_screen || m_screen->fields().embedded)
        return;
    platform::ui::Route *route = platform::ui::Route::of(m_screen);
    if (!route)
        return;
    m_guardInstalled = true;
    const QPointer<ChatScreen> s(m_screen);
    const QPointer<ChatScreenChrome> self(this);
    installChatBackGuard(route, {
                                    [s] { return s && s->selecting(); },
                                    [s] { return s && s->searching(); },
                                    [s] {
                                        if (s)
                                            s->exitSelection();
                                    },
                                    [self] {
                                        if (self)
                                            self->closeSearch();
                                    },
                                });
}

void ChatScreenChrome::maybeMigrate()
{
    if (!m_screen)
        return;
    const ChatScreenFields &fields = m_screen->fields();
    if (!m_migration.shouldSchedule(fields.embedded, bool(fields.onMigrateToPane),
                                    facetkit::twoPaneLayout(m_screen.data())))
        return;
    // Put off to the event loop because this runs inside the screen's own show or resize event,
    // where popping its page could delete it under the caller.
    QTimer::singleShot(0, this, [this] {
        if (!m_screen)
            return;
        // Both are copied before the pop, which may delete the screen and this chrome with it;
        // after that nothing but these locals may be touched.
        const auto migrate = m_screen->fields().onMigrateToPane;
        const QString peer = m_screen->peer();
        if (platform::ui::Route *route = platform::ui::Route::of(m_screen))
            route->pop();
        migrate(peer);
    });
}

// ---- the send's view of the screen ----

QString ChatScreenChrome::composerText() const
{
    return m_composer->text();
}

bool ChatScreenChrome::isSending() const
{
    return m_screen && m_screen->sending();
}

void ChatScreenChrome::setSending(bool sending)
{
    if (m_screen)
        m_screen->setSending(sending);
    m_composer->setSending(sending);
}

std::optional<ChatMessage> ChatScreenChrome::editing() const
{
    return m_screen ? m_screen->editing() : std::nullopt;
}

void ChatScreenChrome::cancelEdit()
{
    cancelEditMessage();
}

void ChatScreenChrome::sendFinished()
{
    // The text goes before the sending flag: the other way round the send button would be enabled
    // for a moment with the sent text still in the field.
    m_composer->clear();
    setSending(false);
    if (m_screen)
        m_screen->setEditing(std::nullopt);
    m_composer->focusComposer();
}

void ChatScreenChrome::showEncryptionError(const QString &errorText)
{
    const AppLocalizations &l10n = AppLocalizations::of(m_frame);
    facetkit::InfoSheetOptions options;
    options.icon = QStringLiteral("error_outline");
    options.iconColor = st::chatFrame().errorIcon.color();
    platform::spawn(facetkit::showInfoBottomSheet(m_frame, l10n.close(), l10n.encryptionError(errorText), options),
                    QStringLiteral("[Chat] error sheet"));
}

bool ChatScreenChrome::dismissTextSelection()
{
    const QList<ChatScreen *> screens = ChatScreen::liveScreens();
    // Goes from the back of the list and stops at the first chat with a selection, so several
    // selections end one call at a time.
    for (auto it = screens.crbegin(); it != screens.crend(); ++it) {
        ChatScreen *screen = *it;
        // A screen counts while it lives, shown or not: a chat kept in a
        // hidden tab or under another page still holds its selection.
        const std::optional<QString> id = screen->bubbleSelection().bubbleId();
        if (!id)
            continue;
        // Losing the focus keeps a text view's selection: end it outright.
        if (MessageBubble *bubble = screen->bubbleFor(*id); bubble && bubble->textView()) {
            // textCursor() returns a copy, so the change counts only after it is set back on the
            // view.
            QTextCursor cursor = bubble->textView()->textCursor();
            cursor.clearSelection();
            bubble->textView()->setTextCursor(cursor);
        }
        // An empty text reports the selection as gone even when the bubble has no widget at
        // present; otherwise the next call would find the same id again.
        screen->bubbleSelection().onSelected(*id, QString());
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        if (ChatScreenChrome *chrome = of(screen))
            chrome->composer()->focusComposer();
        return true;
    }
    return false;
}

} // namespace corvane
