#pragma once

#include "app/crypto/identity_keys.h"
#include "app/ui/chat/chat_focus_node.h"
#include "app/ui/chat/chat_screen_fields.h"

#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace corvane {

// The conversation's place until the message list arrives: the chat's
// title, a way back or closed, and a composer that takes the handed-in
// text and the pane's focus. A page left open when the window widens to
// two panes hands its chat to the pane.
class StandInChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit StandInChatScreen(ChatScreenFields fields, QWidget *parent = nullptr);

    const ChatScreenFields &fields() const { return m_fields; }
    QPlainTextEdit *composer() const { return m_composer; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void migrateToPane();

    ChatScreenFields m_fields;
    QPlainTextEdit *m_composer;
    bool m_migrating = false;
};

} // namespace corvane
