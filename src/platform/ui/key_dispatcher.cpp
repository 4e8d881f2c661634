#include "platform/ui/key_dispatcher.h"

#include "platform/core/log.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform::ui {

KeyDispatcher &KeyDispatcher::instance()
{
    static KeyDispatcher *dispatcher = new KeyDispatcher();
    return *dispatcher;
}

KeyDispatcher::KeyDispatcher() = default;

KeyDispatcher::HandlerId KeyDispatcher::addHandler(Handler handler)
{
    if (!m_installed && qApp) {
        qApp->installEventFilter(this);
        m_installed = true;
    }
    const HandlerId id = m_nextId++;
    m_handlers.push_back({id, std::move(handler)});
    return id;
}

void KeyDispatcher::removeHandler(HandlerId id)
{
    std::erase_if(m_handlers, [id](const Entry &e) { return e.id == id; });
}

bool KeyDispatcher::dispatch(const KeyEvent &event)
{
    // A handler may add or remove handlers while it runs; iterate a copy of
    // the ids and skip the ones that are gone.
    std::vector<HandlerId> ids;
    ids.reserve(m_handlers.size());
    for (const Entry &e : m_handlers)
        ids.push_back(e.id);
    bool handled = false;
    for (HandlerId id : ids) {
        auto it = std::find_if(m_handlers.begin(), m_handlers.end(), [id](const Entry &e) { return e.id == id; });
        if (it == m_handlers.end())
            continue;
        Handler handler = it->handler;
        try {
            handled = handler(event) || handled;
        } catch (...) {
            platform::logFailure(QStringLiteral("[Keys] handler"), std::current_exception());
        }
    }
    return handled;
}

bool KeyDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Qt hands an unaccepted key event on to the parents of its receiver, and
    // this filter sees every step. Dispatch it at its first receiver only.
    auto *widget = static_cast<QWidget *>(watched);
    if (event == m_lastEvent && m_lastType == type && m_lastKey == keyEvent->key()
        && m_lastTimestamp == keyEvent->timestamp() && m_lastReceiver && m_lastReceiver->isWidgetType()
        && widget->isAncestorOf(static_cast<QWidget *>(m_lastReceiver)))
        return m_lastHandled;
    m_lastEvent = event;
    m_lastType = type;
    m_lastKey = keyEvent->key();
    m_lastTimestamp = keyEvent->timestamp();
    m_lastReceiver = watched;
    m_lastHandled = false;

    // The window system's own repeat sends a release before every repeated
    // press; only the presses count, as repeats.
    if (type == QEvent::KeyRelease && keyEvent->isAutoRepeat())
        return false;
    KeyEvent key{type == QEvent::KeyRelease ? KeyPhase::up
                                            : (keyEvent->isAutoRepeat() ? KeyPhase::repeat : KeyPhase::down),
                 keyEvent->key(), keyEvent->modifiers(), keyEvent->text(), keyEvent};
    m_lastHandled = dispatch(key);
    if (m_lastHandled)
        event->accept();
    return m_lastHandled;
}

bool isEditableText(const QWidget *widget)
{
    // A field counts even when it is read-only: it is still an editable
    // text with its caret and selection, and the keys belong to it. Rich
    // text shown read-only (a rendered message) is no field.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
            || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
        if (auto *rich = qobject_cast<const QTextEdit *>(w))
            return !rich->isReadOnly();
        if (auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->isEditable())
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool focusedInEditableText()
{
    return isEditableText(QApplication::focusWidget());
}

} // namespace platform::ui
