#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace corvane {

// The composer focus that the chats screen owns and hands to the chat in
// its pane: the chat attaches its composer; the chats screen asks for the
// focus after it opened or reopened that chat.
class ChatFocusNode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void attach(QWidget *target) { m_target = target; }
    QWidget *target() const { return m_target; }
    bool hasFocus() const { return m_target && m_target->hasFocus(); }
    void requestFocus()
    {
        if (m_target)
            m_target->setFocus(Qt::OtherFocusReason);
    }

private:
    QPointer<QWidget> m_target;
};

} // namespace corvane
