// The steps of the PIN change and duress PIN pages, headless on the
// in-memory keychain.
#include "app/ui/lock/change_pin_screen.h"
#include "app/ui/lock/duress_pin_screen.h"
#include "lock_test_support.h"
#include "platform/core/log.h"

using corvane::ChangePinSteps;
using corvane::DuressPinSteps;
using corvane::PinAttemptResult;
using corvane::PinStep;
using corvane::PinStepResult;
using Kind = corvane::PinStepResult::Kind;
using vault_test::run;

namespace {

// Feeds whole PINs to the steps objects and checks each outcome twice: in the returned result and
// in what the store holds afterwards.
class PinStepsTest : public vault_test::VaultTest {
protected:
    // Takes the base class, so the PIN change and the duress PIN steps go through the same call,
    // and waits for the result before the test goes on.
    static PinStepResult enter(corvane::PinSteps &steps, const QString &pin) { return run(steps.enter(pin)); }

    // Proves the current PIN; the steps then stand at fresh.
    static void prove(corvane::PinSteps &steps, const QString &pin)
    {
        // The ASSERT macros need a function returning void and end only this helper. After a
        // failure here the calling test still runs its next lines.
        const PinStepResult result = enter(steps, pin);
        ASSERT_EQ(result.kind, Kind::judged);
        ASSERT_EQ(result.attempt, PinAttemptResult::ok);
        ASSERT_EQ(steps.step(), PinStep::fresh);
    }
};

// Which PIN change takes the duress PIN with it, and what the user is told.
TEST_F(PinStepsTest, AChangeOfLengthTakesTheDuressPinWithIt)
{
    // The duress PIN goes only when one is stored and the length changes: 4 to 6 with a duress PIN
    // clears it, 4 to 4 keeps it, and 4 to 6 without one has nothing to clear.
    const struct {
        int currentLength;
        int newLength;
        bool duressStored;
        bool duressCleared; // and so the toast "duress PIN code disabled"
    } cases[] = {
        {4, 4, true, false}, {4, 6, true, true}, {6, 4, true, true},
        {6, 6, true, false}, {4, 6, false, false}, {6, 4, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.currentLength << " -> " << c.newLength << " duress " << c.duressStored);
        // Each row needs a new fixture. The 6 to 6 row ends with its duress PIN still stored,
        // which would break the next row, where none may exist.
        TearDown();
        SetUp();
        // One digit per role, repeated to the length, keeps the three PINs different in every row,
        // so the new PIN is never refused for matching the duress PIN.
        const QString current = QString(c.currentLength, QLatin1Char('1'));
        const QString duress = QString(c.currentLength, QLatin1Char('9'));
        const QString fresh = QString(c.newLength, QLatin1Char('7'));
        run(store().savePin(current));
        if (c.duressStored)
            run(store().saveDuressPin(duress));

        const auto steps = ChangePinSteps::create();
        run(steps->load());
        EXPECT_EQ(steps->currentLength(), c.currentLength);
        // The number of slots follows the PIN being asked for: the stored length while the current
        // PIN is proved, the chosen length after that.
        EXPECT_EQ(steps->slots(), c.currentLength);
        prove(*steps, current);
        // The new length starts at 4 whatever the current one is.
        EXPECT_EQ(steps->newLength(), 4);
        // The length is chosen after the proof, at the fresh step, and before the first entry of
        // the new PIN.
        steps->setNewLength(c.newLength);
        EXPECT_EQ(steps->slots(), c.newLength);
        EXPECT_EQ(enter(*steps, fresh).kind, Kind::accepted);
        EXPECT_TRUE(steps->holdsFirstEntry());
        // The new PIN is entered twice. The first entry is only held for comparison; the second,
        // equal one stores it and drops the held copy.
        const PinStepResult saved = enter(*steps, fresh);
        EXPECT_EQ(saved.kind, Kind::saved);
        EXPECT_TRUE(saved.padAnswer());
        EXPECT_EQ(saved.duressCleared, c.duressCleared);
        EXPECT_FALSE(steps->holdsFirstEntry());
        EXPECT_TRUE(run(store().verifyPin(fresh)));
        EXPECT_EQ(run(store().pinLength()), c.newLength);
        // The store must agree with the reported flag: after 6 to 6 the duress PIN is still there,
        // after 4 to 6 it is gone.
        EXPECT_EQ(run(store().hasDuressPin()), c.duressStored && !c.duressCleared);
    }
}

TEST_F(PinStepsTest, TheNewPinMayEqualTheOldOneButNotTheDuressPin)
{
    run(store().savePin(QStringLiteral("1234")));
    run(store().saveDuressPin(QStringLiteral("9999")));
    const auto steps = ChangePinSteps::create();
    prove(*steps, QStringLiteral("1234"));

    // The clash with the duress PIN is found on the first entry, so the step stays at fresh and
    // nothing is held for a confirmation.
    const PinStepResult refused = enter(*steps, QStringLiteral("9999"));
    EXPECT_EQ(refused.kind, Kind::refused);
    EXPECT_FALSE(refused.padAnswer());
    EXPECT_EQ(steps->step(), PinStep::fresh);
    EXPECT_FALSE(steps->holdsFirstEntry());

    // The same steps object carries on after the refusal; the current PIN need not be proved
    // again.
    EXPECT_EQ(enter(*steps, QStringLiteral("1234")).kind, Kind::accepted);
    EXPECT_EQ(enter(*steps, QStringLiteral("1234")).kind, Kind::saved);
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("1234"))));
    // The length stayed at 4, so this save leaves the duress PIN alone.
    EXPECT_TRUE(run(store().verifyDuressPin(QStringLiteral("9999"))));
}

TEST_F(PinStepsTest, AMismatchGoesBackToFreshWithTheChosenLength)
{
    run(store().savePin(QStringLiteral("1234")));
    // Taken after the current PIN is saved, so the comparison at the end shows that neither the
    // entries nor the mismatch wrote to the keychain.
    const QMap<QString, QString> before = keychain->items();
    const auto steps = ChangePinSteps::create();
    prove(*steps, QStringLiteral("1234"));
    steps->setNewLength(6);
    EXPECT_EQ(enter(*steps, QStringLiteral("135791")).kind, Kind::accepted);
    EXPECT_EQ(steps->step(), PinStep::confirm);
    // Differs from the first entry in the last digit only.
    const PinStepResult mismatch = enter(*steps, QStringLiteral("135790"));
    EXPECT_EQ(mismatch.kind, Kind::mismatch);
    EXPECT_FALSE(mismatch.padAnswer());
    EXPECT_EQ(steps->step(), PinStep::fresh);
    // The chosen length outlives the mismatch but the first entry does not, so the user types both
    // entries again at 6 digits.
    EXPECT_EQ(steps->newLength(), 6);
    EXPECT_FALSE(steps->holdsFirstEntry());
    EXPECT_EQ(keychain->items(), before);
}

TEST_F(PinStepsTest, TheDuressPinDiffersFromTheMainPinAndHasItsLength)
{
    run(store().savePin(QStringLiteral("123456")));
    const auto steps = DuressPinSteps::create();
    run(steps->load());
    // No length is chosen here: the six slots come from the stored main PIN.
    EXPECT_EQ(steps->slots(), 6);
    prove(*steps, QStringLiteral("123456"));

    EXPECT_EQ(enter(*steps, QStringLiteral("123456")).kind, Kind::refused);
    EXPECT_EQ(steps->step(), PinStep::fresh);

    EXPECT_EQ(enter(*steps, QStringLiteral("987654")).kind, Kind::accepted);
    // A mismatch drops the first entry and stores nothing, which is why 987654 has to be entered
    // twice again below.
    EXPECT_EQ(enter(*steps, QStringLiteral("987655")).kind, Kind::mismatch);
    EXPECT_EQ(steps->step(), PinStep::fresh);
    EXPECT_FALSE(run(store().hasDuressPin()));

    EXPECT_EQ(enter(*steps, QStringLiteral("987654")).kind, Kind::accepted);
    EXPECT_EQ(enter(*steps, QStringLiteral("987654")).kind, Kind::saved);
    EXPECT_TRUE(run(store().verifyDuressPin(QStringLiteral("987654"))));
    EXPECT_EQ(run(store().pinLength()), 6);
}

// A wrong current PIN counts like one on the lock screen and keeps the step.
TEST_F(PinStepsTest, AWrongCurrentPinCountsAndKeepsTheStep)
{
    run(store().savePin(QStringLiteral("1234")));
    // Starting at 1 shows that a wrong PIN adds to the count already there. Both kinds of steps
    // share it, so it goes from 1 to 2 and then to 3.
    corvane::AppFlags::setPinFailedCount(1);
    const std::shared_ptr<corvane::PinSteps> all[] = {ChangePinSteps::create(), DuressPinSteps::create()};
    for (const auto &steps : all) {
        const qint64 failed = corvane::AppFlags::pinFailedCount();
        const PinStepResult result = enter(*steps, QStringLiteral("0000"));
        EXPECT_EQ(result.kind, Kind::judged);
        EXPECT_EQ(result.attempt, PinAttemptResult::wrong);
        EXPECT_FALSE(result.padAnswer());
        EXPECT_EQ(steps->step(), PinStep::current);
        EXPECT_EQ(corvane::AppFlags::pinFailedCount(), failed + 1);
    }
}

// When the duress PIN cannot be deleted after the new PIN was stored, the new
// PIN stands and the result says why.
TEST_F(PinStepsTest, ADuressPinThatCannotGoLeavesTheNewPinStanding)
{
    // Put in place before any PIN is saved, so that both PINs land in the keychain whose removals
    // can be made to fail.
    auto flaky = std::make_shared<lock_test::FlakyKeychain>();
    platform::Keychain::setInstance(flaky);
    run(store().savePin(QStringLiteral("1234")));
    run(store().saveDuressPin(QStringLiteral("9999")));
    const auto steps = ChangePinSteps::create();
    run(steps->load());
    prove(*steps, QStringLiteral("1234"));
    // Going from 4 to 5 digits is what makes the save try to remove the duress PIN.
    steps->setNewLength(5);
    EXPECT_EQ(enter(*steps, QStringLiteral("24680")).kind, Kind::accepted);
    // Switched on just before the confirming entry, so the failure falls into the save itself.
    flaky->failRemoves = true;
    const PinStepResult result = enter(*steps, QStringLiteral("24680"));
    EXPECT_EQ(result.kind, Kind::savedDuressKept);
    EXPECT_TRUE(result.padAnswer());
    EXPECT_EQ(platform::describe(result.error), QStringLiteral("Keyring locked"));
    // The new PIN and its length are both in force although the old duress PIN, still four digits
    // long, remains.
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("24680"))));
    EXPECT_EQ(run(store().pinLength()), 5);
    EXPECT_TRUE(run(store().hasDuressPin()));
}

} // namespace
