#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/models/contact.h"
#include "app/ui/chat/list/chat_list_source.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/shell_tabs.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace facetkit {
class AppBarSearchField;
}

namespace corvane {

class ChatListItem;

// The pure rules of the chat search and the recipient picker.
namespace chat_search {

// The chats of the MRU addresses first (newest first, each once, those
// without a chat skipped), then the rest in their previous order.
QList<ChatSummary> mruFirst(const QList<ChatSummary> &chats, const QStringList &mru);

// The chats whose title or last text contains the trimmed query, both in
// lower case; a blank query keeps them all. The address counts only through
// the title (its shortened form when nobody named it).
QList<ChatSummary> filtered(const QList<ChatSummary> &chats, const QString &query,
                            const std::function<QString(const ChatSummary &)> &titleFor);

// The active row after Arrow Down (+1) or Arrow Up (-1), wrapping around.
int stepActive(int active, int rows, int step);
// The active row where it is used: within 0..rows-1.
int clampActive(int active, int rows);

} // namespace chat_search

struct ChatSearchScreenOptions {
    IdentityKeys keys;
    // Inside the chats screen's list pane: picks and closing go to the
    // callbacks. Otherwise the screen's route is popped with the peer, or
    // with nothing.
    bool embedded = false;
    // The recipient picker: remembered recipients first, and each pick
    // remembered.
    bool picker = false;
    std::function<void(const QString &peer)> onPicked;
    std::function<void()> onClose;
};

// Filters the chats by title and last message and picks one, from the
// keyboard too: Up and Down move the active row (wrapping), Enter picks it,
// Escape closes.
class ChatSearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatSearchScreen(ChatSearchScreenOptions options, QWidget *parent = nullptr);
    ~ChatSearchScreen() override;

    QLineEdit *searchEdit() const;
    // The rows shown now, in order.
    QList<ChatListItem *> rows() const { return m_rows; }
    int activeRow() const;
    bool showsNothingFound() const;
    // The newest load has been applied at least once.
    bool isLoaded() const { return m_loaded; }

    // Reloads the chats and contacts (also on every store revision).
    void reload();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> load();
    QString titleFor(const ChatSummary &summary) const;
    void rebuildRows();
    void pick(const QString &peer);
    void close();
    void onTextChanged(const QString &text);
    bool handleSearchKey(QKeyEvent *event);
    void ensureActiveVisible();

    ChatSearchScreenOptions m_options;
    QString m_ownAddress;
    facetkit::AppBarSearchField *m_field = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_nothingFound = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPointer<QVariantAnimation> m_scrollAnimation;
    QString m_query;
    QList<ChatSummary> m_chats;
    QList<Contact> m_contacts;
    QList<ChatSummary> m_shown;
    QList<ChatListItem *> m_rows;
    int m_active = 0;
    bool m_loaded = false;
    bool m_focusedOnce = false;
    // Loads overlap (each store revision starts one) and may finish in any
    // order: only the newest one started is applied, so a slower, older load
    // never brings back what a newer one no longer lists.
    LatestTicket m_loads;
    bool m_closed = false;
};

// Asks which chat to send something to: a centred card in a window at
// least 600 wide, else a full-screen page, on the root navigator. The
// picked peer, or nothing when the picker was closed.
QCoro::Task<std::optional<QString>> showChatRecipientPicker(QWidget *context, IdentityKeys keys);

// The chat search as a pushed page on the navigator around `context`; the
// picked peer, or nothing.
QCoro::Task<std::optional<QString>> pushChatSearch(QWidget *context, IdentityKeys keys);

} // namespace corvane
