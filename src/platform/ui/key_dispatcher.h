#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace platform::ui {

enum class KeyPhase { down, repeat, up };

// One hardware key event as the handlers see it.
struct KeyEvent {
    KeyPhase phase;
    int key;                          // Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text;
    const QKeyEvent *raw = nullptr;   // valid only during the call
};

// Sees every key event of the application before any widget does. Handlers
// run in the order they were registered; when one answers true the event is
// handled and no widget receives it (the remaining handlers still see it, as
// every registered handler sees every key).
class KeyDispatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(const KeyEvent &)>;
    using HandlerId = quint64;

    static KeyDispatcher &instance();

    HandlerId addHandler(Handler handler);
    void removeHandler(HandlerId id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyDispatcher();
    bool dispatch(const KeyEvent &event);

    struct Entry {
        HandlerId id;
        Handler handler;
    };
    std::vector<Entry> m_handlers;
    HandlerId m_nextId = 1;
    bool m_installed = false;
    // The event being propagated from a widget to its parents: the filter
    // sees it once per step and must dispatch it only once.
    const QEvent *m_lastEvent = nullptr;
    QObject *m_lastReceiver = nullptr;
    qulonglong m_lastTimestamp = 0;
    int m_lastKey = 0;
    int m_lastType = 0;
    bool m_lastHandled = false;
};

// Registers a handler for its own lifetime.
class KeyHandlerRegistration {
public:
    KeyHandlerRegistration() = default;
    explicit KeyHandlerRegistration(KeyDispatcher::Handler handler)
        : m_id(KeyDispatcher::instance().addHandler(std::move(handler))) {}
    ~KeyHandlerRegistration() { reset(); }
    KeyHandlerRegistration(const KeyHandlerRegistration &) = delete;
    KeyHandlerRegistration &operator=(const KeyHandlerRegistration &) = delete;
    KeyHandlerRegistration(KeyHandlerRegistration &&other) noexcept : m_id(other.m_id) { other.m_id = 0; }
    KeyHandlerRegistration &operator=(KeyHandlerRegistration &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_id = other.m_id;
            other.m_id = 0;
        }
        return *this;
    }
    void reset()
    {
        if (m_id)
            KeyDispatcher::instance().removeHandler(m_id);
        m_id = 0;
    }

private:
    KeyDispatcher::HandlerId m_id = 0;
};

// True while the keyboard focus is in a text field the user can type in (a
// line edit, a text editor, an editable spin box or combo box, or anything
// inside one).
bool focusedInEditableText();
bool isEditableText(const QWidget *widget);

} // namespace platform::ui
