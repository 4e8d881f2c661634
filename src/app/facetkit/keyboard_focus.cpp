/*
 * Watches the events of the whole application to decide when the focused control wears a ring, and
 * lets Enter click a focused button. One filter weighs the reason of each focus move against the
 * last key pressed, then moves or hides a single ring widget that is re-parented from control to
 * control. Controls adjust or refuse the ring through dynamic properties on themselves, so they
 * need no link to the filter.
 */
#include "app/facetkit/keyboard_focus.h"

#include "app/facetkit/control_styles.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace facetkit {

namespace {

const char *const kRingMargins = "facetkitFocusRingMargins";
const char *const kOwnRing = "facetkitOwnFocusRing";
// The instance is a child of the application and goes with it; the guarded pointer then reads
// null.
QPointer<KeyboardFocus> g_instance;

bool isEnterKey(const QKeyEvent *key)
{
    // The keypad's Enter carries KeypadModifier, so that flag is dropped before asking for no
    // modifiers; Shift+Enter still fails the test.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

} // namespace

// Installed on each button that takes the focus: Enter clicks a focused,
// enabled push button (a check box or switch keeps Space alone).
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // Repeats of a held key are not turned into clicks, so holding Enter clicks once.
        if (!button || !button->hasFocus() || key->isAutoRepeat() || !isEnterKey(key) || button->isCheckable() ||
            !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

// Drawn as a child of the focused control, over its whole rectangle, so
// it moves, scrolls and clips with it and never takes a click.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *target) : QWidget(target)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this,
                qOverload<>(&QWidget::update));
    }

    void follow(QWidget *target)
    {
        // setParent() hides the widget it moves, so show() has to follow it; raise() puts the ring
        // above the control's other children.
        if (parentWidget() != target)
            setParent(target);
        setGeometry(target->rect());
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const FocusRingStyle &st = st::focusRing();
        const QMargins margins = parentWidget() ? parentWidget()->property(kRingMargins).value<QMargins>() : QMargins();
        // A pen straddles its path, so the path moves in by half the pen's width to keep the
        // stroke inside: a width of 2 insets by 1.
        const qreal half = st.width / 2;
        const QRectF ring = QRectF(rect().marginsRemoved(margins)).adjusted(half, half, -half, -half);
        if (ring.width() <= 0 || ring.height() <= 0)
            return;
        // Low controls get round ends: with a maxRadius of 8, a ring 12 high takes 6.
        const qreal radius = qMin(st.maxRadius, ring.height() / 2);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(st.color.color(), st.width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, radius, radius);
    }
};

// One EnterPresses serves all the buttons. Installing it again at each focus does not stack, since
// Qt keeps a filter object once per watched object.
KeyboardFocus::KeyboardFocus(QObject *parent) : QObject(parent), m_enterPresses(new EnterPresses(this)) {}

void KeyboardFocus::install(QApplication &app)
{
    if (g_instance)
        return;
    g_instance = new KeyboardFocus(&app);
    app.installEventFilter(g_instance);
}

void KeyboardFocus::uninstall()
{
    if (!g_instance)
        return;
    // The ring is a child of the control it stands on, not of the instance, so it needs a delete
    // of its own.
    if (g_instance->m_ring)
        delete g_instance->m_ring.data();
    delete g_instance.data();
}

void KeyboardFocus::setRingMargins(QWidget *widget, const QMargins &margins)
{
    widget->setProperty(kRingMargins, QVariant::fromValue(margins));
}

void KeyboardFocus::setOwnRing(QWidget *widget)
{
    widget->setProperty(kOwnRing, true);
}

bool KeyboardFocus::marksOwnFocus(const QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->property(kOwnRing).toBool())
        return true;
    // Editable text: the field's focused border and its caret say where
    // typing goes.
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const QWidget *editor = widget;
    // The viewport of a text edit takes the focus events of the edit.
    if (widget->parentWidget() && (qobject_cast<const QTextEdit *>(widget->parentWidget()) ||
                                   qobject_cast<const QPlainTextEdit *>(widget->parentWidget())))
        editor = widget->parentWidget();
    // A read-only text wears the ring, unless the keyboard can reach its links.
    if (const auto *text = qobject_cast<const QTextEdit *>(editor))
        return !text->isReadOnly() || text->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard);
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(editor))
        return !plain->isReadOnly();
    // Qt outlines the focused link of a text with links itself.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard);
    return false;
}

QWidget *KeyboardFocus::ringTarget()
{
    if (!g_instance || !g_instance->m_ring || !g_instance->m_ring->isVisible())
        return nullptr;
    return g_instance->m_ring->parentWidget();
}

void KeyboardFocus::showRing(QWidget *target)
{
    // Moving on to such a control also takes the ring off the one before it.
    if (marksOwnFocus(target)) {
        hideRing();
        return;
    }
    // Null at first, and again once a control was destroyed together with the ring it wore.
    if (!m_ring)
        m_ring = new FocusRing(target);
    m_ring->follow(target);
}

void KeyboardFocus::hideRing()
{
    if (m_ring)
        m_ring->hide();
}

// Sees events before their receivers do and takes none of them: the base class answers false, so
// each goes on its way.
bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->isWindow() || widget == m_ring)
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool byTab = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && m_tabbing;
        // Tab and shortcuts show the ring, other reasons such as a click hide it. A window coming
        // back or a popup closing says nothing about how the user moves, so a visible ring stays
        // and at most changes to the newly focused control.
        if (byTab || reason == Qt::ShortcutFocusReason) {
            showRing(widget);
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            hideRing();
        } else if (m_ring && m_ring->isVisible() && m_ring->parentWidget() != widget) {
            showRing(widget);
        }
        // On the button itself, so the application's own key handlers
        // (which see every key first) keep Enter when they bind it.
        if (qobject_cast<QAbstractButton *>(widget))
            widget->installEventFilter(m_enterPresses);
        break;
    }
    case QEvent::FocusOut:
        if (m_ring && watched == m_ring->parentWidget()) {
            // Focus lost to another window or a popup is expected back, so the ring stays. On a
            // move by Tab this hides it just before the next control's FocusIn shows it again.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                hideRing();
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Recorded before the key's receiver can move the focus, so the FocusIn that follows finds
        // it up to date.
        m_tabbing = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        break;
    }
    case QEvent::MouseButtonPress:
        m_tabbing = false;
        break;
    case QEvent::Resize:
        // Moves need no handling, as a child moves with its parent; a hidden ring gets its size in
        // follow().
        if (m_ring && watched == m_ring->parentWidget() && m_ring->isVisible())
            m_ring->setGeometry(m_ring->parentWidget()->rect());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace facetkit
