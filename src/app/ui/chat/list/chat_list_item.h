#pragma once

#include "app/ui/chat/list/chat_list_style.h"
#include "app/models/chat_message.h"

#include <QWidget>

#include <functional>

namespace facetkit {
class HighlightedText;
class PressGesture;
}

class QLabel;

namespace corvane {

// The unread count of a chat: a pill in the accent with the count in full.
class UnreadBadge : public QWidget {
    Q_OBJECT
public:
    explicit UnreadBadge(int count, QWidget *parent = nullptr,
                         const facetkit::UnreadBadgeStyle &style = facetkit::st::unreadBadge());

    int count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont badgeFont() const;

    int m_count;
    facetkit::UnreadBadgeStyle m_st;
};

struct ChatListItemOptions {
    ChatSummary summary;
    QString title;          // chatTitle of the row's peer
    QString query;          // the search text; blank outside a search
    bool isSelf = false;    // the notes chat
    std::function<void()> onTap;
    std::function<void()> onLongPress; // also a secondary click
    bool highlighted = false;
    bool selecting = false;
    bool selected = false;
};

// One row of the chats list and of the chat search: avatar, title, the
// time of the last message, a one-line preview without markdown markers
// and the unread count. Titles and previews are data: painted as plain text.
class ChatListItem : public QWidget {
    Q_OBJECT
public:
    explicit ChatListItem(ChatListItemOptions options, QWidget *parent = nullptr,
                          const facetkit::ChatListItemStyle &style = facetkit::st::chatListItem());

    const ChatListItemOptions &options() const { return m_options; }
    // The keyboard's active row of the search moves without a rebuild.
    void setHighlighted(bool highlighted);
    // What the two lines show, for tests and accessibility.
    QString timeText() const;
    QString previewText() const;
    bool previewItalic() const;
    facetkit::HighlightedText *titleView() const { return m_title; }
    facetkit::HighlightedText *previewView() const { return m_preview; }
    UnreadBadge *badge() const { return m_badge; }
    QWidget *checkIndicator() const { return m_check; }
    QWidget *avatar() const { return m_avatar; }

    // The row's own fill: the highlight over the list-item colour, the
    // list-item colour in the light theme, none in the dark one.
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void relayout();

    ChatListItemOptions m_options;
    facetkit::ChatListItemStyle m_st;
    QWidget *m_check = nullptr;
    QWidget *m_avatar = nullptr;
    facetkit::HighlightedText *m_title = nullptr;
    QLabel *m_time = nullptr;
    facetkit::HighlightedText *m_preview = nullptr;
    UnreadBadge *m_badge = nullptr;
    facetkit::PressGesture *m_press;
    bool m_hovered = false;
    qreal m_builtScale = -1;
};

} // namespace corvane
