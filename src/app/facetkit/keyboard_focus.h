#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

class QApplication;
class QWidget;

namespace facetkit {

class EnterPresses;
class FocusRing;

// Keyboard use of every control of the program: a ring around the control
// that Tab (or Shift+Tab, or a shortcut) moved the focus to, in both themes,
// and Enter pressing a focused push button as Space does. Content that binds
// Enter to its primary action sees the key first: the press reaches the
// button only when nothing above it took the key.
class KeyboardFocus : public QObject {
    Q_OBJECT
public:
    // Once per application; later calls do nothing.
    static void install(QApplication &app);
    // Takes the filter and the ring away again (tests).
    static void uninstall();

    // The ring's rectangle inside `widget` is its rectangle less these
    // margins (a button whose face lies within a margin).
    static void setRingMargins(QWidget *widget, const QMargins &margins);

    // `widget` shows its own focus (the focused link of a paragraph): the
    // ring stays away from it, so it never wears two.
    static void setOwnRing(QWidget *widget);
    // Whether the ring stays away from `widget`: it marks its own focus, as a
    // text field does with its focused border and caret, or a text with
    // links does around the focused link.
    static bool marksOwnFocus(const QWidget *widget);

    // The control the ring stands around now, or null when none is shown.
    static QWidget *ringTarget();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardFocus(QObject *parent);
    void showRing(QWidget *target);
    void hideRing();

    EnterPresses *m_enterPresses;
    QPointer<FocusRing> m_ring;
    // The last key pressed was Tab or Shift+Tab, and no click came since:
    // a move "by Tab" that Qt makes itself (the focused control was hidden,
    // a closing sheet took it along) then shows no ring.
    bool m_tabbing = false;
};

} // namespace facetkit
