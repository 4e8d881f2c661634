/*
 * Sends real and hand-made key events to a small active window and checks what registered key
 * handlers see and which keys still reach the widgets. A handler runs for as long as its
 * KeyHandlerRegistration lives, and its return value decides whether the key is swallowed. The
 * tests cover handler order, telling press, repeat and release apart, and seeing a key once
 * although Qt passes it from widget to parent. The last test covers focusedInEditableText(), which
 * depends on the focus widget alone.
 */
#include "platform/ui/key_dispatcher.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform::ui;
using testing_support::waitUntil;

namespace {

class KeyDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        field = new QLineEdit;
        button = new QPushButton(QStringLiteral("b"));
        layout->addWidget(field);
        layout->addWidget(button);
        window->show();
        window->activateWindow();
        // Focus reaches a widget only once its window is active, so both waits are needed before
        // keys are sent. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    }

    // QTest's key clicks do not set the auto-repeat mark, so the event is built by hand.
    // sendEvent() delivers before it returns, which lets the event live on the stack and the
    // caller check results at once.
    void send(QWidget *to, QEvent::Type type, int key, bool repeat, const QString &text = {})
    {
        QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
        QApplication::sendEvent(to, &event);
    }

    // Owns the field and the button, which the layout makes its children; the raw pointers below
    // are valid only while it lives.
    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
};

} // namespace

TEST_F(KeyDispatcherTest, HandlersRunInOrderAndAHandledKeyIsSwallowed)
{
    QStringList calls;
    KeyHandlerRegistration first([&](const KeyEvent &e) {
        // A click is a press and a release and handlers are called for both; the filter leaves one
        // entry per click.
        if (e.phase == KeyPhase::down)
            calls << QStringLiteral("first");
        return false;
    });
    KeyHandlerRegistration second([&](const KeyEvent &e) {
        if (e.phase == KeyPhase::down)
            calls << QStringLiteral("second");
        // Claims X in either phase. That keeps the key from the field but does not stop the third
        // handler from being called.
        return e.key == Qt::Key_X;
    });
    KeyHandlerRegistration third([&](const KeyEvent &e) {
        if (e.phase == KeyPhase::down)
            calls << QStringLiteral("third");
        return false;
    });

    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_X);
    // Every handler sees every key, in the order they were added.
    EXPECT_EQ(calls, (QStringList{"first", "second", "third", "first", "second", "third"}));
    // The handled key never reached the field; the other one did.
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    // Ends the registration early. With nobody claiming X, the next click reaches the field and
    // "a" becomes "ax".
    second.reset();
    calls.clear();
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(calls, (QStringList{"first", "third"}));
    EXPECT_EQ(field->text(), QStringLiteral("ax"));
}

TEST_F(KeyDispatcherTest, DownRepeatAndUpAreToldApart)
{
    QList<KeyPhase> phases;
    KeyHandlerRegistration handler([&](const KeyEvent &e) {
        if (e.key == Qt::Key_Return)
            phases << e.phase;
        return false;
    });
    send(field, QEvent::KeyPress, Qt::Key_Return, false);
    // The window system's repeat: a release and a press, both marked.
    send(field, QEvent::KeyRelease, Qt::Key_Return, true);
    send(field, QEvent::KeyPress, Qt::Key_Return, true);
    send(field, QEvent::KeyRelease, Qt::Key_Return, false);
    // Four events give three phases: the plain press is down, the marked release is dropped, the
    // marked press is repeat and the plain release is up.
    EXPECT_EQ(phases, (QList<KeyPhase>{KeyPhase::down, KeyPhase::repeat, KeyPhase::up}));
}

TEST_F(KeyDispatcherTest, AKeyPassedOnToParentsIsDispatchedOnce)
{
    int seen = 0;
    KeyHandlerRegistration handler([&](const KeyEvent &e) {
        if (e.key == Qt::Key_F5 && e.phase == KeyPhase::down)
            ++seen;
        return false;
    });
    // The button ignores F5, so Qt hands the event on to the window.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_F5);
    // The same press visits the button and then the window, so counting visits would give 2.
    EXPECT_EQ(seen, 1);
    QTest::keyClick(button, Qt::Key_F5);
    // A second click is a new press and must count again; ignoring passed-on events must not hide
    // it.
    EXPECT_EQ(seen, 2);
    // Through the window, as the window system delivers keys.
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    EXPECT_EQ(seen, 3);
}

TEST_F(KeyDispatcherTest, FocusInEditableTextIsRecognised)
{
    auto *plain = new QPlainTextEdit(window.get());
    auto *readOnly = new QLineEdit(window.get());
    readOnly->setReadOnly(true);
    auto *combo = new QComboBox(window.get());
    combo->setEditable(true);
    auto *shown = new QTextBrowser(window.get()); // rendered text, read-only
    window->layout()->addWidget(plain);
    window->layout()->addWidget(readOnly);
    window->layout()->addWidget(combo);
    window->layout()->addWidget(shown);

    // A read-only field is still a field: Enter belongs to it.
    struct Case {
        QWidget *focus;
        bool editable;
    } cases[] = {{field, true}, {plain, true}, {combo, true}, {readOnly, true}, {shown, false}, {button, false}};
    for (const Case &c : cases) {
        c.focus->setFocus();
        // An editable combo box hands its focus to the line edit inside it, so for that case a
        // focused descendant is accepted as well.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c.focus
                                           || (c.focus == combo && combo->isAncestorOf(QApplication::focusWidget())); }));
        EXPECT_EQ(focusedInEditableText(), c.editable) << c.focus->metaObject()->className();
    }
    // The last case left the button focused, so focusWidget() is not null here. Afterwards nothing
    // has focus, and the answer must be false.
    QApplication::focusWidget()->clearFocus();
    EXPECT_FALSE(focusedInEditableText());
}
