/*
 * Checks the logic of a PIN entry without any widget: digits collect up to a set length, the full
 * entry goes to the owner's check, and a wrong or failing check shows an error for a while before
 * digits are taken again. PinPadStateTest plays the owner with a coroutine that records the PIN,
 * waits delayMs on a FakeClock and then accepts, rejects or throws. Tests choose delayMs and
 * outcome before typing the last digit, then advance the clock and call settle() so that the
 * waiting steps run. Log messages are collected in g_log, where the tests look for the failure
 * text and for leaked digits.
 */
#include "app/facetkit/pin_pad_state.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

using namespace facetkit;
using platform::Clock;
using platform::FakeClock;

namespace {

// Global because a Qt message handler is a plain function and cannot carry the fixture along.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

void settle()
{
    // One queued step may queue the next, so several rounds are run and not just one.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

enum class Outcome { accept, reject, fail };

// A panel's logic on a fake clock, with an owner's check that answers (or
// throws) after a set time.
class PinPadStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before reset() creates the state, so that no timing starts on another clock.
        Clock::setInstance(&clock);
        previousHandler = qInstallMessageHandler(captureLog);
        reset();
    }
    // Gives a fresh four-digit state within one test. The clock's time, delayMs and outcome stay
    // as they are, so a test with several cases sets the last two itself.
    void reset()
    {
        g_log.clear();
        received.clear();
        state = std::make_unique<PinPadPanelState>(4, [this](QString pin) { return check(std::move(pin)); });
    }
    void TearDown() override
    {
        // The state goes first, while the fake clock is still installed.
        state.reset();
        qInstallMessageHandler(previousHandler);
        Clock::setInstance(nullptr);
    }

    // The PIN is taken by value, so it lives in the coroutine and outlasts the wait.
    QCoro::Task<bool> check(QString pin)
    {
        // Recorded before the wait, so received counts the checks that were started, not those
        // that were answered.
        received.append(pin);
        if (delayMs > 0) {
            auto wait = Clock::instance().sleep(std::chrono::milliseconds(delayMs));
            co_await std::move(wait);
        }
        if (outcome == Outcome::fail)
            throw platform::PlatformException(QStringLiteral("keychain"), QStringLiteral("the keychain is locked"));
        co_return outcome == Outcome::accept;
    }

    void type(const QString &digits)
    {
        // No events run between the digits; the check gets its chance to start only in settle().
        for (QChar c : digits)
            state->append(QString(c));
        settle();
    }

    static QKeyEvent key(int key, const QString &text = {}, bool repeat = false,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QKeyEvent(QEvent::KeyPress, key, modifiers, text, repeat);
    }

    // Declared before state and therefore destroyed after it.
    FakeClock clock;
    QtMessageHandler previousHandler = nullptr;
    std::unique_ptr<PinPadPanelState> state;
    QStringList received;
    int delayMs = 0;
    Outcome outcome = Outcome::accept;
};

// Times are fake milliseconds, counted from the moment the fourth digit was typed and settled.
struct OutcomeCase {
    const char *name;
    int delayMs;
    Outcome outcome;
    int spinnerFromMs; // -1: never
    int errorFromMs;   // -1: never
    int enteringAtMs;  // the entry is empty and takes digits again
};

} // namespace

TEST_F(PinPadStateTest, EveryOutcomeOfTheCheckEndsInAnEmptyWorkingEntry)
{
    // The spinner appears once a check has run for 200 ms, and the error look lasts 500 ms: a
    // rejection at 150 frees the entry at 650, one at 1000 at 1500.
    const OutcomeCase cases[] = {
        {"true at once", 0, Outcome::accept, -1, -1, 0},
        {"false within 200 ms", 150, Outcome::reject, -1, 150, 650},
        {"true after 1 s", 1000, Outcome::accept, 200, -1, 1000},
        {"false after 1 s", 1000, Outcome::reject, 200, 1000, 1500},
        {"throws at once", 0, Outcome::fail, -1, 0, 500},
        {"throws after 1 s", 1000, Outcome::fail, 200, 1000, 1500},
    };
    for (const OutcomeCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        delayMs = c.delayMs;
        outcome = c.outcome;
        type(QStringLiteral("1234"));
        ASSERT_EQ(received, QStringList{QStringLiteral("1234")});

        int spinnerFrom = -1;
        int errorFrom = -1;
        int enteringAt = -1;
        // Samples every 10 ms and keeps the first time each state is seen. The sample at t = 0
        // comes before the clock moves, so immediate answers read as 0. The limit of 2000 lies
        // beyond the longest case.
        for (int t = 0; t <= 2000 && enteringAt < 0; t += 10) {
            if (t > 0) {
                clock.advance(std::chrono::milliseconds(10));
                settle();
            }
            if (state->showsSpinner() && spinnerFrom < 0)
                spinnerFrom = t;
            if (state->hasError() && errorFrom < 0) {
                errorFrom = t;
                // The error look: no spinner, no digit shown.
                EXPECT_FALSE(state->showsSpinner());
                EXPECT_EQ(state->enteredCount(), 0);
            }
            // Busy covers the error look as well as the check, which is why a rejected PIN frees
            // the entry later than its answer.
            if (!state->isBusy())
                enteringAt = t;
        }
        EXPECT_EQ(spinnerFrom, c.spinnerFromMs);
        EXPECT_EQ(errorFrom, c.errorFromMs);
        EXPECT_EQ(enteringAt, c.enteringAtMs);
        EXPECT_FALSE(state->hasError());
        EXPECT_FALSE(state->showsSpinner());
        EXPECT_EQ(state->enteredCount(), 0);
        // Shows that the entry really takes digits again and does not just look idle.
        state->append(QStringLiteral("7"));
        EXPECT_EQ(state->enteredCount(), 1);

        const bool failed = c.outcome == Outcome::fail;
        EXPECT_EQ(g_log.contains(QStringLiteral("[PinPad] check failed: the keychain is locked")), failed) << g_log.join('\n').toStdString();
        // The PIN must stay out of the log whatever the outcome, so each captured line is
        // searched.
        for (const QString &line : g_log)
            EXPECT_FALSE(line.contains(QStringLiteral("1234")));
    }
}

TEST_F(PinPadStateTest, EditsDuringACheckChangeNothing)
{
    // The clock is not advanced in this test, so the check stays pending to the end.
    delayMs = 1000;
    outcome = Outcome::reject;
    type(QStringLiteral("1234"));
    ASSERT_TRUE(state->isBusy());
    int changes = 0;
    // Connected after the typing, so only changes made during the check are counted.
    QObject::connect(state.get(), &PinPadPanelState::changed, [&] { ++changes; });
    // Still the panel's keys while busy, so they reach nothing else.
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_5, QStringLiteral("5"))));
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_Backspace)));
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_Escape)));
    state->append(QStringLiteral("5"));
    state->backspace();
    state->clear();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(state->enteredCount(), 4);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(PinPadStateTest, KeysOfTheKeyboard)
{
    delayMs = 1000;
    // A held key repeats its digit up to the length, and then starts the check once.
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_8, QStringLiteral("8"))));
    // With the first press that makes six events: four fill the entry, and the last two are still
    // taken by the panel without adding a digit.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_8, QStringLiteral("8"), true)));
    settle();
    EXPECT_EQ(received, QStringList{QStringLiteral("8888")});
    // The default outcome accepts, so the entry is free as soon as the delay is over, with no
    // error time added.
    clock.advance(std::chrono::milliseconds(1000));
    settle();
    ASSERT_FALSE(state->isBusy());

    // Keypad digits count like the main row; Backspace drops one; Escape empties.
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_1, QStringLiteral("1"), false, Qt::KeypadModifier)));
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_2, QStringLiteral("2"))));
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_3, QStringLiteral("3"))));
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_Backspace)));
    EXPECT_EQ(state->enteredCount(), 2);
    EXPECT_TRUE(state->onKeyEvent(key(Qt::Key_Escape)));
    EXPECT_EQ(state->enteredCount(), 0);

    // Everything else goes on: releases, letters, digits of other scripts,
    // and shortcuts that hold Ctrl or Alt.
    const QKeyEvent others[] = {
        QKeyEvent(QEvent::KeyRelease, Qt::Key_4, Qt::NoModifier, QStringLiteral("4")),
        key(Qt::Key_A, QStringLiteral("a")),
        key(0x0664, QString(QChar(0x0664))), // ARABIC-INDIC DIGIT FOUR
        key(0x06F4, QString(QChar(0x06F4))), // EXTENDED ARABIC-INDIC DIGIT FOUR
        key(Qt::Key_1, QStringLiteral("1"), false, Qt::ControlModifier),
        key(Qt::Key_Escape, {}, false, Qt::AltModifier),
        key(Qt::Key_Return, QStringLiteral("\r")),
    };
    // QChar::isDigit() is also true for the two Arabic-script digits, so only a comparison with 0
    // to 9 passes here. A result of false leaves the event to others.
    for (const QKeyEvent &event : others)
        EXPECT_FALSE(state->onKeyEvent(event)) << event.key();
    EXPECT_EQ(state->enteredCount(), 0);
}

TEST_F(PinPadStateTest, ANewLengthEmptiesTheEntry)
{
    type(QStringLiteral("12"));
    state->setLength(5);
    EXPECT_EQ(state->enteredCount(), 0);
    // Four digits would start a check if the old length still held, and five would be reached if
    // the earlier 12 had stayed.
    type(QStringLiteral("1234"));
    EXPECT_TRUE(received.isEmpty());
    type(QStringLiteral("5"));
    EXPECT_EQ(received, QStringList{QStringLiteral("12345")});
}

TEST_F(PinPadStateTest, APanelGoneDuringTheCheckIgnoresTheAnswer)
{
    delayMs = 1000;
    outcome = Outcome::reject;
    type(QStringLiteral("1234"));
    state.reset();
    // Passes the 1000 ms of the check, so its coroutine resumes and answers when the state no
    // longer exists.
    clock.advance(std::chrono::milliseconds(2000));
    settle();
    EXPECT_EQ(received.size(), 1);
}
