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
};

} // namespace facetkit
