/*
 * Tests the chat input box, from the rule that decides what a key does up to the whole widget with
 * its field, side buttons, send circle, header and voice overlay. The first test calls the key
 * rule directly with each combination in its table; most others share a fixture that shows a
 * composer with a focused field and counts its callbacks. Text and selection are set and read
 * through the composer's controller, while keys and clicks go to the real widgets. Row heights
 * settle through the event loop, so the tests wait for them.
 */
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/style_composer.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "test_support.h"

#include "platform/ui/text_controller.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace facetkit;
using platform::ui::KeyPhase;
using testing_support::waitUntil;

namespace {

TEST(ComposerKeyRule, EnterSendsOrBreaksTheLineAndEveryOtherKeyGoesToTheHook)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Modifier {
        Qt::KeyboardModifiers modifiers;
        bool newline;
    };
    // Shift, Control and Meta each ask for a line break, whatever else is held with them; Alt and
    // the keypad flag alone change nothing.
    const Modifier modifiers[] = {
        {none, false},
        {Qt::ShiftModifier, true},
        {Qt::ControlModifier, true},
        {Qt::MetaModifier, true},
        {Qt::AltModifier, false},   // Alt is no modifier here: Alt+Enter sends
        {Qt::KeypadModifier, false},
        {Qt::ShiftModifier | Qt::KeypadModifier, true},
        {Qt::AltModifier | Qt::ShiftModifier, true},
    };
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        for (const Modifier &m : modifiers) {
            for (KeyPhase phase : {KeyPhase::down, KeyPhase::repeat, KeyPhase::up}) {
                for (bool busy : {false, true}) {
                    // Swallowing is the base case: repeats and releases of Enter end here whatever
                    // the modifiers. For a press, busy blocks only the sending, so Shift+Enter
                    // still gives a line break while busy and plain Enter gives nothing.
                    ComposerKeyAction expected = ComposerKeyAction::swallow;
                    if (phase == KeyPhase::down)
                        expected = m.newline ? ComposerKeyAction::newline
                                             : (busy ? ComposerKeyAction::swallow : ComposerKeyAction::send);
                    EXPECT_EQ(composerKeyAction(key, m.modifiers, phase, busy), expected)
                        << "key " << key << " modifiers " << int(m.modifiers) << " phase " << int(phase)
                        << " busy " << busy;
                }
            }
        }
    }
    // Tested with Control held and busy set, the two inputs that change what Enter does, to show
    // that neither matters for other keys.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Tab), int(Qt::Key_Z), int(Qt::Key_A)}) {
        for (KeyPhase phase : {KeyPhase::down, KeyPhase::repeat, KeyPhase::up})
            EXPECT_EQ(composerKeyAction(key, Qt::ControlModifier, phase, true), ComposerKeyAction::hook);
    }
}

// Shows a composer in a window and counts how often each callback fires. The window owns the
// composer, and the callbacks capture the fixture, which outlives both.
struct ComposerFixture : ::testing::Test {
    void SetUp() override
    {
        window.resize(480, 400);
        composer = new ChatComposer(st::chatComposer(), &window);
        composer->setGeometry(0, 100, 480, 300);
        composer->setOnSend([this] { ++sends; });
        composer->setOnEmoji([this] { ++emojis; });
        composer->setOnAttach([this] { ++attaches; });
        window.show();
        composer->field()->setFocus();
        // Keys and the focus border depend on real focus, which arrives with the window's
        // activation and not with setFocus() itself.
        ASSERT_TRUE(waitUntil([this] { return composer->field()->hasFocus(); }));
    }

    QWidget window;
    ChatComposer *composer = nullptr;
    int sends = 0;
    int emojis = 0;
    int attaches = 0;
};

TEST_F(ComposerFixture, EnterSendsShiftEnterBreaksTheLineInOneUndoStepAndBusySwallowsEnter)
{
    auto *field = composer->field();
    auto *controller = composer->controller();
    // The range from 1 to 3 selects "bc", so the line break replaces it: "abcd" becomes "a\nd"
    // with the caret at 2, after the break.
    controller->setValue({QStringLiteral("abcd"), platform::ui::TextSelection::range(1, 3)});

    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(controller->text(), QStringLiteral("a\nd"));
    EXPECT_EQ(controller->selection(), platform::ui::TextSelection::collapsed(2));
    // A single undo must bring back the removed "bc" as well as take out the break.
    field->undo();
    EXPECT_EQ(controller->text(), QStringLiteral("abcd"));

    // The keypad's Enter arrives with KeypadModifier set and must send all the same, without
    // leaving a break in the text.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(controller->text(), QStringLiteral("abcd"));

    // A key the hook declines reaches the field; one it takes does not.
    QList<int> hooked;
    // Returning true takes the key away from the field. A click on a key also sends a release, so
    // only the down phase is recorded, or each key would be listed twice.
    composer->setKeyHook([&](QWidget *f, const platform::ui::KeyEvent &event) {
        EXPECT_EQ(f, field);
        if (event.phase == KeyPhase::down)
            hooked.append(event.key);
        return event.key == Qt::Key_Escape;
    });
    controller->setValue({QString(), platform::ui::TextSelection::collapsed(0)});
    QTest::keyClick(field, Qt::Key_X);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(hooked, (QList<int>{Qt::Key_X, Qt::Key_Escape}));
    EXPECT_EQ(controller->text(), QStringLiteral("x"));

    // Busy must not lose what is typed: Enter neither sends, so sends stays at 1, nor breaks the
    // line, so the text stays "x".
    composer->setBusy(true);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(controller->text(), QStringLiteral("x"));
    EXPECT_FALSE(composer->emojiButton()->isEnabled());
    EXPECT_FALSE(composer->attachButton()->isEnabled());
    EXPECT_TRUE(composer->sendShowsSpinner());
}

TEST_F(ComposerFixture, TheSendCircleActsOnlyWhenItMaySendAndNothingRuns)
{
    auto *send = composer->sendButton();
    struct Case {
        bool canSend;
        bool busy;
        int sends;
        qreal fillAlpha;
    };
    // Only the first row may send. The fill fades to 0.3 when there is nothing to send and nothing
    // runs; while busy it stays full even if canSend is false.
    const Case cases[] = {{true, false, 1, 1.0}, {false, false, 0, 0.3}, {true, true, 0, 1.0}, {false, true, 0, 1.0}};
    for (const Case &c : cases) {
        sends = 0;
        composer->setCanSend(c.canSend);
        composer->setBusy(c.busy);
        QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(2, 2)); // the square's corner is tap area too
        EXPECT_EQ(sends, c.sends) << c.canSend << c.busy;
        EXPECT_NEAR(composer->sendFillColor().alphaF(), c.fillAlpha, 0.01) << c.canSend << c.busy;
        EXPECT_TRUE(composer->field()->hasFocus()) << "a button press keeps the field's focus";
    }
    // canSend is still false from the last row, so these clicks also show that the emoji and
    // attach buttons do not depend on it.
    composer->setBusy(false);
    QTest::mouseClick(composer->emojiButton(), Qt::LeftButton);
    QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
    EXPECT_EQ(emojis, 1);
    EXPECT_EQ(attaches, 1);

    auto *action = new QLabel(QStringLiteral("mic"));
    composer->setActionButton(action);
    EXPECT_FALSE(send->isVisible());
    EXPECT_TRUE(action->isVisible());
    // action is read again after its removal, so the composer must hide it here and not delete it
    // on the spot.
    composer->setActionButton(nullptr);
    EXPECT_TRUE(send->isVisible());
    EXPECT_FALSE(action->isVisible());
}

TEST_F(ComposerFixture, FocusTurnsTheBorderAndARangeGetsNoMenu)
{
    EXPECT_TRUE(composer->showsFocusBorder());
    // Any other focusable widget will do; it only has to take the focus away from the field.
    auto *other = new QPlainTextEdit(&window);
    other->setGeometry(0, 0, 100, 40);
    other->show();
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(composer->showsFocusBorder());
    composer->field()->setFocus();

    // A context menu is a window of its own, so it is looked for among the top-level widgets.
    auto menus = [] {
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            count += qobject_cast<QMenu *>(w) && w->isVisible();
        return count;
    };
    composer->controller()->setValue({QStringLiteral("hello"), platform::ui::TextSelection::range(0, 5)});
    // The signal is emitted directly to stand for a right click. With "hello" selected no menu may
    // open; with a bare caret exactly one does.
    Q_EMIT composer->field()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(menus(), 0);
    composer->controller()->setSelection(platform::ui::TextSelection::collapsed(2));
    Q_EMIT composer->field()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(menus(), 1);
    // An open popup keeps grabbing mouse and keyboard input, so it is closed before the test ends.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(w))
            menu->close();
    }
}

// The row has two limits: 48 for an empty field and 200 for long text. Between them it follows the
// number of lines, and only at the upper limit does scrolling begin.
TEST_F(ComposerFixture, TheRowGrowsWithTheTextUpTo200AndThenScrolls)
{
    auto *row = composer->inputRow();
    EXPECT_EQ(row->height(), 48);
    composer->controller()->setText(QStringLiteral("one\ntwo\nthree"));
    ASSERT_TRUE(waitUntil([&] { return row->height() > 48; }));
    const int threeLines = row->height();
    EXPECT_LT(threeLines, 200);

    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    composer->controller()->setText(lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(waitUntil([&] { return row->height() == 200; }));
    EXPECT_GT(composer->field()->verticalScrollBar()->maximum(), 0);
    // The side buttons stay at the row's bottom edge.
    const QPoint emojiBottom = composer->emojiButton()->mapTo(row, QPoint(0, composer->emojiButton()->height()));
    // The mapped point lies just below the button's last pixel row, so it equals the row's height
    // exactly when the two bottoms meet.
    EXPECT_EQ(emojiBottom.y(), row->height());
    // The kit's thin bar scrolls it, against the box's end edge rather
    // than between the text and the attach button.
    auto *bar = composer->findChild<QScrollBar *>(QStringLiteral("composer_scroll_bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // The field's own scroll bar stays hidden but still holds the range and the position; the thin
    // bar drives it, which the last check in this part confirms by moving one and reading the
    // other.
    EXPECT_FALSE(composer->field()->verticalScrollBar()->isVisible());
    EXPECT_GT(bar->geometry().left(), composer->attachButton()->mapTo(composer, QPoint()).x());
    EXPECT_LE(bar->geometry().right(), composer->width() - st::chatComposer().margin.right());
    EXPECT_LT(bar->width(), 16);
    bar->setValue(bar->maximum());
    EXPECT_EQ(composer->field()->verticalScrollBar()->value(), composer->field()->verticalScrollBar()->maximum());

    // The way back matters as well: clearing the text must shrink the row and hide the bar.
    composer->controller()->clear();
    ASSERT_TRUE(waitUntil([&] { return row->height() == 48; }));
    EXPECT_FALSE(bar->isVisible());
}

// In right to left an empty field's caret stands at the right, with the
// hint; typed Latin text runs from the left, Persian from the right.
TEST_F(ComposerFixture, TheEmptyCaretStandsWhereTheReadingDirectionStarts)
{
    QPlainTextEdit *field = composer->field();
    composer->setHint(QStringLiteral("پیام"));
    // The direction is set on the window and has to reach the field through its parents.
    window.setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    EXPECT_GT(field->cursorRect().center().x(), field->viewport()->width() / 2);
    composer->controller()->setText(QStringLiteral("hello"));
    QCoreApplication::processEvents();
    // The text is short compared with the viewport, so wherever the caret stands in it, it falls
    // into the half where that text begins.
    EXPECT_LT(field->cursorRect().center().x(), field->viewport()->width() / 2);
    composer->controller()->setText(QStringLiteral("سلام"));
    QCoreApplication::processEvents();
    EXPECT_GT(field->cursorRect().center().x(), field->viewport()->width() / 2);
    composer->controller()->clear();
    window.setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    EXPECT_LT(field->cursorRect().center().x(), field->viewport()->width() / 2);
}

TEST_F(ComposerFixture, HeaderAndOverlaySitInTheSameBox)
{
    auto *header = new QLabel(QStringLiteral("Editing"));
    composer->setHeader(header);
    auto *overlay = new VoiceRecordingOverlay();
    composer->setVoiceOverlay(overlay);
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible() && header->isVisible(); }));
    // Lets posted layout events run first, since being visible does not yet mean having the final
    // geometry.
    QTest::qWait(0);
    EXPECT_LT(header->geometry().bottom(), composer->inputRow()->geometry().top());
    // The overlay must cover the input row exactly, while the header keeps its own place above it.
    EXPECT_EQ(overlay->geometry(), composer->inputRow()->geometry());

    composer->setVoiceOverlay(nullptr);
    // A QPointer turns null when its object is deleted, so the two show whether the composer
    // disposed of the removed widgets. overlay is still used after its removal, so the deletion
    // has to be a deferred one, carried out when the events are sent below.
    QPointer<QLabel> header2 = header;
    composer->setHeader(nullptr);
    QPointer<VoiceRecordingOverlay> gone = overlay;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(header2);
}

TEST(ChatComposer, RemovesOnlyItsOwnFilterFromTheField)
{
    // Another filter on the field (the chat screen's) outlives the composer's.
    struct Counter : QObject {
        int keys = 0;
        // Returns false so that the key goes on to the field; only presses are counted, not
        // releases.
        bool eventFilter(QObject *, QEvent *event) override
        {
            keys += event->type() == QEvent::KeyPress;
            return false;
        }
    } counter;
    auto *composer = new ChatComposer();
    QPlainTextEdit *field = composer->field();
    field->installEventFilter(&counter);
    // Taken out of the composer first, or it would be deleted along with it. From here on the test
    // owns the field and deletes it at the end.
    field->setParent(nullptr);
    delete composer;
    // With the composer's rule gone Enter is an ordinary key again and puts a line break into the
    // text, while the other filter still sees the press.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter.keys, 1);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("\n")) << "no composer rule is left on the field";
    delete field;
}

} // namespace

namespace {

TEST(ChatComposer, TheRowFollowsTheTextScale)
{
    QWidget window;
    window.resize(480, 400);
    auto *composer = new ChatComposer();
    composer->controller()->setText(QStringLiteral("one\ntwo\nthree"));
    // The scale is applied to the window before the composer joins it, so the composer has to pick
    // it up on being given its parent and not just on a later change.
    facetkit::applyInterfaceTextScale(&window, 1.4);
    composer->setParent(&window);
    composer->setGeometry(0, 0, 480, 300);
    window.show();
    const qreal line = QFontMetricsF(composer->field()->font()).lineSpacing();
    EXPECT_GT(line, 24);
    // Three scaled lines and 24 pixels of space around them must fit: lines of 28 need 3 × 28 + 24
    // = 108, well below the limit of 200.
    EXPECT_TRUE(waitUntil([&] { return composer->inputRow()->height() >= 3 * line + 24; }))
        << composer->inputRow()->height() << " for lines of " << line;
    EXPECT_EQ(composer->field()->verticalScrollBar()->maximum(), 0) << "three lines fit without scrolling";
}

} // namespace
