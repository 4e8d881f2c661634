#pragma once

#include "app/crypto/identity_keys.h"
#include "app/facetkit/text_selection.h"
#include "app/models/chat_message.h"
#include "app/models/contact.h"
#include "app/ui/chat/conversation/message_entries.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "app/ui/chat/conversation/chat_screen_fields.h"
#include "app/ui/shared/list_selection_controller.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace facetkit {
class MessageListView;
}

namespace corvane {

class ChatFocusNode;
class ChatScreenSource;

// One conversation: its messages from the oldest at the top to the newest
// at the bottom, with day chips, the unread divider and the hand-out bar,
// kept up to date with the chat store. The frame around the list (app bar,
// composer) is placed into appBarSlot() and composerSlot().
//
// Loads are numbered and only the newest one started is applied. On every
// change of the chat store an active screen first marks the chat read and
// then loads; the unread count it got is turned into the divider only by a
// list loaded after that, so the divider never lands one message early.
class ChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatScreen(ChatScreenFields fields, QWidget *parent = nullptr);
    ~ChatScreen() override;

    // The screens alive, in the order they started.
    static QList<ChatScreen *> liveScreens();

    const ChatScreenFields &fields() const { return m_fields; }
    const IdentityKeys &keys() const { return m_fields.keys; }
    const QString &peer() const { return m_fields.peer; }
    const QString &ownAddress() const { return m_ownAddress; }
    bool isNotes() const { return m_fields.peer == m_ownAddress; }
    bool isActive() const { return m_fields.active; }
    // Only an active screen (shown, on the selected tab) marks the chat read
    // and takes a go-to-message request; becoming active does both.
    void setActive(bool active);

    // The messages as last loaded, oldest first; none before the first load.
    const std::optional<QList<ChatMessage>> &messages() const { return m_messages; }
    std::optional<ChatMessage> messageById(const QString &id) const;
    const QList<Contact> &contacts() const { return m_contacts; }
    bool contactsLoaded() const { return m_contactsLoaded; }
    bool hasLinkedApps() const { return m_hasLinkedApps; }
    bool promoVisible() const { return m_promoVisible; }
    std::optional<QString> unreadAnchorId() const { return m_unreadAnchorId; }
    const MessageEntries &entries() const { return m_entries; }

    // The frame's places: the app bar above the list, the composer (or the
    // selection bar) below it, and the list's area, over which the frame
    // may lay its accessory row.
    QVBoxLayout *appBarSlot() const { return m_appBarSlot; }
    QVBoxLayout *composerSlot() const { return m_composerSlot; }
    QWidget *messageArea() const { return m_messageArea; }
    facetkit::MessageListView *listView() const { return m_list; }
    ListSelectionController *selectionController() const { return m_selection; }
    facetkit::BubbleTextSelection &bubbleSelection() { return m_bubbleSelection; }
    // The bubble of a message, when its row is built.
    MessageBubble *bubbleFor(const QString &messageId) const;

    // Search: the frame owns the field; the list follows its text.
    bool searching() const { return m_searching; }
    const QString &searchText() const { return m_searchText; }
    void setSearching(bool searching);
    void setSearchText(const QString &text);

    // The outgoing message being edited.
    const std::optional<ChatMessage> &editing() const { return m_editing; }
    void setEditing(std::optional<ChatMessage> message);
    bool sending() const { return m_sending; }
    void setSending(bool sending) { m_sending = sending; }

    // Selection.
    bool selecting() const { return m_selectionState.active(); }
    const QStringList &selectedIds() const { return m_selectionState.ids(); }
    void enterSelection(const QString &messageId);
    void toggleSelected(const QString &messageId);
    void exitSelection();
    void toggleSelectAll();
    void publishSelection();

    // Reloads the messages (and marks read when active) as a store change
    // would.
    void reload();
    QCoro::Task<void> refreshTalvinPromo();
    void dismissTalvinPromo();
    // Brings a message into the middle of the view, however far up, once it
    // is loaded, and flashes it; an id not in the list ends at the oldest
    // end without a flash. jump() completes when the scrolling is done.
    void jumpToMessage(const QString &messageId);
    static QCoro::Task<void> jump(QPointer<ChatScreen> self, QString messageId);
    // Scrolls until the day's chip is at the top edge of the view; a day
    // not in the list ends at the oldest end.
    static QCoro::Task<void> jumpToDay(QPointer<ChatScreen> self, QDate day);
    // Every local day with a loaded message (not only those a search
    // shows), newest first.
    QList<QDate> chatDays() const;
    // The message flashing after a jump, and the token its bubble runs on.
    const std::optional<QString> &flashId() const { return m_flashId; }
    int flashToken() const { return m_flashToken; }

    // What the bubbles' actions run; each may be left empty.
    struct Actions {
        std::function<void(const ChatMessage &)> handoffCopy;
        std::function<void(const ChatMessage &)> handoffShare;
        std::function<void(const ChatMessage &)> showMessageMenu;
        std::function<void()> confirmDeleteSelected;
        std::function<void(const QDate &)> showDatesSheet;
        // A tapped search hit; without one the search closes and the list
        // jumps to the message.
        std::function<void(const QString &messageId)> openSearchHit;
        // After a load that ended the edit (its message is gone).
        std::function<void()> editEnded;
        // The message menu's Edit: the composer takes the message.
        std::function<void(const ChatMessage &)> startEdit;
    };
    Actions &actions() { return m_actions; }
    // Rebuilds the bubbles after a change of the actions.
    void refreshBubbles();

protected:
    void paintEvent(QPaintEvent *event) override;

Q_SIGNALS:
    // Any state the frame shows changed: selection, search, editing,
    // contacts, the loaded messages.
    void stateChanged();

private:
    friend struct ChatScreenProbe;

    static QCoro::Task<void> refreshFrom(QPointer<ChatScreen> self, bool markRead);
    static QCoro::Task<void> loadMessagesFrom(QPointer<ChatScreen> self);
    static QCoro::Task<void> markReadFrom(QPointer<ChatScreen> self);
    static QCoro::Task<void> loadContactsFrom(QPointer<ChatScreen> self);
    static QCoro::Task<void> refreshPromoFrom(QPointer<ChatScreen> self);
    static QCoro::Task<bool> waitForMessage(QPointer<ChatScreen> self, QString messageId);
    static QCoro::Task<void> scrollIntoView(QPointer<ChatScreen> self, QString key, qreal alignment);
    static QCoro::Task<void> clearFlashLater(QPointer<ChatScreen> self, int token);

    void onChatsChanged();
    void onHighlightRequest();
    void applyMessages(QList<ChatMessage> messages);
    // Every loaded message can be chosen in selection mode.
    QStringList messageIds() const;
    // Whether the row of the newest loaded message is in the view now.
    bool newestRowShown() const;
    void resolveUnreadAnchor();
    MessageEntryInputs entryInputs() const;
    // Recomputes the entries when an input changed; `force` after a load.
    void updateEntries(bool force = false);
    QWidget *buildEntry(const QString &key);
    // The promo pill's close and tap, acting on this screen while it lives.
    std::function<void()> dismissPromoAction();
    std::function<void()> linkTalvinAction() const;
    void updateEntry(QWidget *widget, const QString &key);
    MessageBubbleFields bubbleFields(const MessageEntry &entry) const;
    int estimatedHeight(const MessageEntry &entry) const;
    const MessageEntry *entryFor(const QString &key) const;

    ChatScreenFields m_fields;
    QString m_ownAddress;
    ChatScreenSource &m_source;
    Actions m_actions;

    std::optional<QList<ChatMessage>> m_messages;
    quint64 m_messagesVersion = 0;
    QList<Contact> m_contacts;
    bool m_contactsLoaded = false;
    bool m_sending = false;
    int m_pendingUnread = 0;
    // The number of loads started when the pending count arrived: only a
    // later one holds the messages it counts.
    quint64 m_pendingUnreadAfter = 0;
    std::optional<QString> m_unreadAnchorId;
    std::optional<QString> m_flashId;
    int m_flashToken = 0;
    ListSelection m_selectionState;
    facetkit::BubbleTextSelection m_bubbleSelection;
    bool m_searching = false;
    QString m_searchText;
    std::optional<ChatMessage> m_editing;
    bool m_promoVisible = false;
    bool m_hasLinkedApps = false;
    bool m_liveCompanion = false;

    quint64 m_loadsStarted = 0;
    quint64 m_loadApplied = 0; // the number of the load shown

    MessageEntries m_entries;
    QList<ChatMessage> m_shownMessages; // what m_entries was built from
    std::optional<MessageEntryInputs> m_builtInputs;
    bool m_updateAllRows = false;
    quint64 m_builtVersion = 0;
    QHash<QString, qsizetype> m_entryIndex; // key -> index in m_entries.entries

    QVBoxLayout *m_appBarSlot;
    QVBoxLayout *m_composerSlot;
    QWidget *m_messageArea;
    QStackedWidget *m_stack;
    facetkit::MessageListView *m_list;
    QWidget *m_emptyHolder;
    QWidget *m_emptyHint = nullptr;
    MessageEntries::Empty m_shownEmpty = MessageEntries::Empty::none;
    bool m_shownEmptyLinked = false; // the empty hint was built knowing a linked app
    bool m_hintHasCompanionLine = false;
    ListSelectionController *m_selection;
};

} // namespace corvane
