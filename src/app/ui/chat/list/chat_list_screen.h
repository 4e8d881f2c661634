#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/models/contact.h"
#include "app/ui/chat/list/chat_list_source.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/shell_tabs.h"
#include "platform/core/observable.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace facetkit {
class PaneDragDivider;
class PrimaryFab;
}

namespace corvane {

class ChatFocusNode;
class ChatListItem;
class ChatSearchScreen;
class ChatEmptyHint;
class FileDropTarget;

using PendingText = platform::Observable<std::optional<QString>>;

// What the main shell hands the chats page.
struct ChatListScreenFields {
    IdentityKeys keys;
    platform::Observable<bool> *active = nullptr; // the chats tab is the selected tab
    PendingText *pendingOpen = nullptr;  // a peer whose chat is to be opened
    PendingText *pendingShare = nullptr; // text shared into the program
    PendingText *pendingPaste = nullptr; // text pasted on the chats tab
    ListSelectionController *selection = nullptr;
    std::function<void()> onOpenContacts;
};

// The chats tab: the notes chat first, then the chats newest first. From
// 600 logical pixels on, the list sits in a pane of adjustable width beside
// the open chat; below that a chat is a page pushed over the list.
class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatListScreen(ChatListScreenFields fields, QWidget *parent = nullptr);
    ~ChatListScreen() override;

    bool isActive() const { return m_fields.active && m_fields.active->value(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct ChatListScreenProbe;


    bool twoPane() const;
    QString ownAddress() const { return m_ownAddress; }

    void reload();
    QCoro::Task<void> load();
    QStringList deletablePeers() const;
    void publishSelection();

    QCoro::Task<void> openChat(QString peer, std::optional<QString> initialText = std::nullopt);
    static QCoro::Task<void> openChatFrom(QPointer<ChatListScreen> self, QString peer,
                                          std::optional<QString> initialText);
    void migrateToPane(const QString &peer);

    void openSearch();
    void enterSelection(const std::optional<QString> &peer = std::nullopt);
    void toggleSelection(const QString &peer);
    void toggleSelectAll();
    void exitSelection();
    QCoro::Task<void> deleteSelected();

    void consumePendingOpen();
    void consumePendingShare();
    void consumePendingPaste();
    QCoro::Task<void> routeTextToChat(QString text, bool preferOpen);
    void onDropFiles(const QStringList &paths);

    void relayout();
    void placeFab();
    void rebuildList();
    void rebuildListBar();
    void rebuildDetail();
    void buildListPane();
    ChatEmptyHint *buildDetailPane();
    FileDropTarget *fileDropAround(QWidget *content);
    void followSources();
    void openAddMenu();
    void scanContact();
    void onRowTap(const QString &peer);
    void onRowLongPress(const ChatSummary &summary);
    void showChatItemMenu(const ChatSummary &summary);

    void onActiveChanged();
    bool paneChatActive() const;
    void syncPaneChatActive();

    ChatListScreenFields m_fields;
    QString m_ownAddress;
    bool m_wasActive = false;

    // What the screen shows.
    std::optional<QList<ChatSummary>> m_chats;
    QList<Contact> m_contacts;
    std::optional<QString> m_panePeer;
    std::optional<QString> m_pushedPeer;
    std::optional<QString> m_paneInitialText;
    int m_paneGeneration = 0;
    ChatFocusNode *m_paneFocus;
    ListSelection m_selectionState;
    bool m_searching = false;

    // Loads overlap (each store revision starts one) and may finish in any
    // order: only the newest one started is applied, so a slower, older load
    // never brings back what a newer one no longer lists.
    LatestTicket m_loads;
    // Which pushed page is the current one: a page that closes after a
    // newer one replaced it must not forget the newer one's peer.
    quint64 m_pushSerial = 0;
    std::optional<bool> m_lastWide;

    // The widgets, made once and re-parented between the layouts.
    QStackedWidget *m_listStack; // the list, or the search
    QWidget *m_listPage;
    QWidget *m_listBar = nullptr;
    QVBoxLayout *m_listPageLayout;
    QStackedWidget *m_listBody;  // progress, or the rows
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    QList<ChatListItem *> m_rows;
    facetkit::PrimaryFab *m_fab;
    QPointer<ChatSearchScreen> m_search;
    facetkit::PaneDragDivider *m_divider;
    QStackedWidget *m_detail;    // the hint, or the open chat
    QPointer<QWidget> m_paneChat;
    QString m_paneChatKey;
    FileDropTarget *m_listDrop;
    FileDropTarget *m_detailDrop;
};

} // namespace corvane
