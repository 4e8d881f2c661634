// The PIN change, duress PIN and owner confirmation pages on a navigator,
// typed into as a person types: into whatever holds the focus.
#include "app/facetkit/bars.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/facetkit/toast.h"
#include "app/ui/lock/change_pin_screen.h"
#include "app/ui/lock/confirm_owner.h"
#include "app/ui/lock/duress_pin_screen.h"
#include "app/ui/shared/warning_hint_card.h"
#include "lock_test_support.h"

#include <QApplication>
#include <QTest>

using corvane::AppFlags;
using corvane::ChangePinScreen;
using corvane::DuressPinScreen;
using corvane::PinStep;
using corvane::PinStepsPage;
using vault_test::run;

namespace {

using PushTask = QCoro::Task<std::optional<bool>>;

// Keeps the unfinished tasks of the pages under test, so a test can act on a page first and read
// its result later. The main PIN is 1234 unless a test saves another.
class PinPagesTest : public lock_test::LockTest {
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        // Without an active window no widget has the keyboard focus, and the tests type into
        // whatever has it. The base class must have shown the navigator first.
        QApplication::setActiveWindow(root);
        run(store().savePin(QStringLiteral("1234")));
    }
    void TearDown() override
    {
        // Drops tasks that may still wait on a route before the base class deletes the navigator.
        pushed.reset();
        confirmed.reset();
        LockTest::TearDown();
    }

    // Pushes the page's route as the security settings do and keeps the
    // push, whose value the page pops with.
    template <typename Page>
    Page *open()
    {
        platform::ui::Route *route = Page::route();
        // Forgets the result of an earlier page, so popped() cannot answer with it for the new
        // one.
        poppedWith.reset();
        pushed.emplace(root->push<bool>(route));
        settle();
        return qobject_cast<Page *>(route->content());
    }
    // What the page popped with; nothing while it is open.
    std::optional<std::optional<bool>> popped()
    {
        // The outer optional says whether the page has closed, the inner one whether it closed
        // with a value. A task can be read only once, so its result is kept for later calls.
        if (pushed && pushed->isReady()) {
            poppedWith = testing_support::runSync(std::move(*pushed));
            pushed.reset();
        }
        return poppedWith;
    }

    // Types `pin` where the keys go and waits for the pad's answer; a
    // rejection's hold is waited out.
    [[nodiscard]] bool type(facetkit::PinPadPanel *panel, const QString &pin)
    {
        // The right PIN may close the page and delete the pad during the wait, so each later look
        // goes through this guard.
        QPointer<facetkit::PinPadPanel> pad(panel);
        // A pad that never gets the focus would leave the keys to another widget. The result says
        // so, and callers must check it.
        if (!testing_support::waitUntil([&] { return pad && pad->hasFocus(); }))
            return false;
        QTest::keyClicks(QApplication::focusWidget(), pin);
        testing_support::waitUntil(
            [&] { return !pad || !pad->state()->isBusy() || pad->state()->hasError(); }, 15000);
        if (pad && pad->state()->hasError())
            advance(600);
        settle();
        return true;
    }

    // Lists each pill still in the tree, so a message from an earlier step can be among them.
    QStringList toasts() const
    {
        QStringList shown;
        for (auto *pill : root->findChildren<facetkit::AppToastPill *>())
            shown << pill->message();
        return shown;
    }
    // Recognised by the start of its text; the rest is the message of the exception.
    QLabel *storageSheet() const
    {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Storage access error: ")))
                return label;
        }
        return nullptr;
    }
    // Returns void because ASSERT needs that; a failed one ends this helper, not the test that
    // called it.
    void closeStorageSheet()
    {
        ASSERT_TRUE(storageSheet());
        // The key goes to the sheet's own route, found from its label, and not to the page below.
        QTest::keyClick(platform::ui::Route::of(storageSheet()), Qt::Key_Escape);
        ASSERT_TRUE(testing_support::waitUntil([&] { return storageSheet() == nullptr; }));
    }
    bool welcomeShown() const
    {
        return root->currentRoute() && root->currentRoute()->findChild<QWidget *>(QStringLiteral("welcomePage"));
    }
    // Opens the change page and walks it to its last step: the current PIN
    // 1234, the length of `fresh` picked and `fresh` typed once.
    ChangePinScreen *changeUpToConfirm(const QString &fresh)
    {
        ChangePinScreen *page = open<ChangePinScreen>();
        facetkit::PinPadPanel *pad = page->panel();
        if (!type(pad, QStringLiteral("1234")))
            return nullptr;
        // The pad starts at the length of the current PIN and each plus adds one: for six digits
        // it goes from 4 to 5 to 6 in two clicks. The key is fetched anew each time, after the pad
        // has settled.
        while (pad->length() < fresh.size()) {
            QTest::mouseClick(pad->dots()->plusKey(), Qt::LeftButton);
            settle();
        }
        // Typing can succeed and the code still be refused, so the step is checked as well.
        if (!type(pad, fresh) || page->step() != PinStep::confirm)
            return nullptr;
        return page;
    }
    // Outside the step that lets the user choose a length, the dots have no plus key.
    static bool hasPicker(PinStepsPage *page) { return page->panel()->dots()->plusKey() != nullptr; }
    static QString barTitle(QWidget *page) { return page->findChild<facetkit::ScreenBar *>()->title(); }

    // The confirmation as the security settings start it, over the page below.
    void startConfirm(const QString &reason = QStringLiteral("Delete profile"))
    {
        answered.reset();
        // The task runs at once up to its first wait, so after settle() it has either answered or
        // opened its page.
        confirmed.emplace(corvane::confirmOwner(shellPage, reason));
        settle();
    }
    // Looks only in the topmost route, so null means that the PIN page is not in front.
    facetkit::PinPadPanel *confirmPad() const
    {
        return root->currentRoute() ? root->currentRoute()->findChild<facetkit::PinPadPanel *>(QStringLiteral("confirmPinPad"))
                                    : nullptr;
    }
    std::optional<bool> confirmAnswer()
    {
        // Read once and kept, in the same way as popped().
        if (confirmed && confirmed->isReady()) {
            answered = testing_support::runSync(std::move(*confirmed));
            confirmed.reset();
        }
        return answered;
    }

    std::optional<PushTask> pushed;
    std::optional<std::optional<bool>> poppedWith;
    std::optional<QCoro::Task<bool>> confirmed;
    std::optional<bool> answered;
};

TEST_F(PinPagesTest, TheChangePageWalksItsStepsAndPopsWithoutAValue)
{
    // Same length as the main PIN, so it is valid until the test picks a longer code.
    run(store().saveDuressPin(QStringLiteral("9999")));
    ChangePinScreen *page = open<ChangePinScreen>();
    ASSERT_TRUE(page);
    facetkit::PinPadPanel *pad = page->panel();
    EXPECT_EQ(barTitle(page), QStringLiteral("Change PIN code"));
    EXPECT_EQ(pad->prompt(), QStringLiteral("Enter your current PIN code"));
    EXPECT_FALSE(hasPicker(page));
    EXPECT_TRUE(pad->numPad()->sideKey()->accessibleName().isEmpty()) << "the clear key, no fingerprint";

    ASSERT_TRUE(type(pad, QStringLiteral("1234")));
    EXPECT_EQ(page->step(), PinStep::fresh);
    EXPECT_EQ(pad->prompt(), QStringLiteral("Create a new PIN code"));
    ASSERT_TRUE(hasPicker(page));
    EXPECT_EQ(pad->length(), 4);

    // The duress PIN is refused with a toast; the step stays.
    ASSERT_TRUE(type(pad, QStringLiteral("9999")));
    EXPECT_EQ(page->step(), PinStep::fresh);
    EXPECT_TRUE(toasts().contains(QStringLiteral("The code must differ from the duress PIN code")));

    QTest::mouseClick(pad->dots()->plusKey(), Qt::LeftButton);
    settle();
    EXPECT_EQ(pad->length(), 5);
    // Five digits, the length just picked. The pad gives its answer when the last one is in.
    ASSERT_TRUE(type(pad, QStringLiteral("13579")));
    EXPECT_EQ(pad->prompt(), QStringLiteral("Repeat the new PIN code"));
    EXPECT_FALSE(hasPicker(page));
    EXPECT_EQ(pad->length(), 5);

    // A mismatch starts the new code again at the chosen length.
    ASSERT_TRUE(type(pad, QStringLiteral("13578")));
    EXPECT_EQ(page->step(), PinStep::fresh);
    EXPECT_EQ(pad->length(), 5);
    EXPECT_TRUE(hasPicker(page));

    // Typed twice, since the mismatch has thrown the first entry away too.
    ASSERT_TRUE(type(pad, QStringLiteral("13579")));
    ASSERT_TRUE(type(pad, QStringLiteral("13579")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return popped().has_value(); }));
    EXPECT_EQ(root->routes().size(), 1);
    // The new PIN has five digits and the duress PIN four, so the duress PIN is removed and the
    // toast tells the user.
    EXPECT_TRUE(toasts().contains(QStringLiteral("PIN code changed, duress PIN code disabled: its length must match the main one")));
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("13579"))));
    EXPECT_FALSE(run(store().hasDuressPin()));
}

TEST_F(PinPagesTest, TheDuressPageShowsTheCardAfterTheCurrentPinAndPopsWithTrue)
{
    // Replaces the PIN from SetUp(), so that a length other than 4 shows whether the page really
    // reads it.
    run(store().savePin(QStringLiteral("123456")));
    DuressPinScreen *page = open<DuressPinScreen>();
    ASSERT_TRUE(page);
    facetkit::PinPadPanel *pad = page->panel();
    ASSERT_TRUE(testing_support::waitUntil([&] { return pad->length() == 6; }));
    EXPECT_EQ(barTitle(page), QStringLiteral("Duress PIN code"));
    EXPECT_TRUE(page->logo()->isVisible());
    EXPECT_FALSE(page->card()->isVisible());
    EXPECT_FALSE(hasPicker(page));

    ASSERT_TRUE(type(pad, QStringLiteral("123456")));
    EXPECT_EQ(pad->prompt(), QStringLiteral("Create a duress PIN code"));
    EXPECT_FALSE(page->logo()->isVisible());
    ASSERT_TRUE(page->card()->isVisible());
    EXPECT_EQ(page->card()->titleLabel()->text(), QStringLiteral("Duress PIN code"));
    EXPECT_TRUE(page->card()->textLabel()->text().startsWith(QStringLiteral("Entering this code on the lock screen")));
    // Set in by 12 on each side of its column.
    const QRect card = page->card()->geometry();
    EXPECT_EQ(card.left(), 12);
    // QRect::right() is the last column inside, hence the extra 1. In a column of 400 a card 376
    // wide at 12 ends at 387, and 400 - 387 - 1 is 12.
    EXPECT_EQ(page->card()->parentWidget()->width() - card.right() - 1, 12);
    // The duress PIN must be as long as the main one, so there is no length to pick.
    EXPECT_FALSE(hasPicker(page));
    EXPECT_EQ(pad->length(), 6);

    // The main PIN itself is refused as a duress PIN, and the page stays on the same step.
    ASSERT_TRUE(type(pad, QStringLiteral("123456")));
    EXPECT_TRUE(toasts().contains(QStringLiteral("The code must differ from the main PIN code")));
    EXPECT_EQ(page->step(), PinStep::fresh);

    ASSERT_TRUE(type(pad, QStringLiteral("246802")));
    EXPECT_EQ(pad->prompt(), QStringLiteral("Repeat the duress PIN code"));
    EXPECT_TRUE(page->card()->isVisible());
    ASSERT_TRUE(type(pad, QStringLiteral("246801")));
    EXPECT_EQ(page->step(), PinStep::fresh);
    ASSERT_TRUE(type(pad, QStringLiteral("246802")));
    ASSERT_TRUE(type(pad, QStringLiteral("246802")));
    // Unlike the change page, this one pops with a value, so the inner optional is compared too.
    ASSERT_TRUE(testing_support::waitUntil([&] { return popped() == std::optional<std::optional<bool>>(true); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Duress PIN code enabled")));
    EXPECT_TRUE(run(store().verifyDuressPin(QStringLiteral("246802"))));
}

// A wrong current PIN on any PIN page counts, and with one attempt left the
// warning shows; the step stays.
TEST_F(PinPagesTest, AWrongPinOnEveryPageCountsAndWarnsAtTheLastAttempt)
{
    AppFlags::setPinWipeThreshold(5);
    for (const char *which : {"change", "duress", "confirm"}) {
        SCOPED_TRACE(which);
        warnings = 0;
        // With a threshold of 5, three earlier failures and this one make four, which leaves a
        // single attempt.
        AppFlags::setPinFailedCount(3);
        facetkit::PinPadPanel *pad = nullptr;
        const QString name = QString::fromLatin1(which);
        if (name == QStringLiteral("change"))
            pad = open<ChangePinScreen>()->panel();
        else if (name == QStringLiteral("duress"))
            pad = open<DuressPinScreen>()->panel();
        else {
            startConfirm();
            pad = confirmPad();
        }
        ASSERT_TRUE(pad);
        ASSERT_TRUE(type(pad, QStringLiteral("0000")));
        EXPECT_EQ(AppFlags::pinFailedCount(), 4);
        EXPECT_EQ(warnings, 1);
        // The first page and the PIN page: the wrong code has neither closed it nor opened
        // another.
        EXPECT_EQ(root->routes().size(), 2);
        root->currentRoute()->pop();
        settle();
    }
    // The last round was the confirmation, and popping its page without a right PIN counts as a
    // no.
    EXPECT_EQ(confirmAnswer(), false);
}

// Leaving either page at any step, by its back button or by Escape, leaves
// every keychain item as it was.
TEST_F(PinPagesTest, LeavingEarlyChangesNothingStored)
{
    run(store().saveDuressPin(QStringLiteral("9999")));
    // Taken after both PINs are stored and before a page opens. Comparing whole maps also catches
    // an item that was added or rewritten with the same meaning.
    const QMap<QString, QString> before = keychain->items();
    // Two pages, three steps and two ways out make twelve rounds over one fixture, which works
    // because no round may change anything.
    for (const bool duress : {false, true}) {
        for (const PinStep at : {PinStep::current, PinStep::fresh, PinStep::confirm}) {
            for (const bool escape : {false, true}) {
                SCOPED_TRACE(testing::Message() << (duress ? "duress" : "change") << " step " << int(at)
                                                << (escape ? " escape" : " back"));
                PinStepsPage *page = duress ? static_cast<PinStepsPage *>(open<DuressPinScreen>())
                                            : static_cast<PinStepsPage *>(open<ChangePinScreen>());
                // The pad is empty again after each complete code, so the single Escape below
                // leaves the page instead of clearing digits.
                if (at != PinStep::current)
                    ASSERT_TRUE(type(page->panel(), QStringLiteral("1234")));
                // 2468 is neither the main nor the duress PIN, so both pages accept it.
                if (at == PinStep::confirm)
                    ASSERT_TRUE(type(page->panel(), QStringLiteral("2468")));
                ASSERT_EQ(page->step(), at);
                if (escape) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                } else {
                    auto *back = page->findChild<facetkit::ScreenBar *>()->leading();
                    ASSERT_TRUE(back && back->isVisible());
                    QTest::mouseClick(back, Qt::LeftButton);
                }
                settle();
                // Closed, but without a value: the outer optional is set and the inner one is
                // empty.
                ASSERT_EQ(popped(), std::optional<std::optional<bool>>(std::optional<bool>()));
                EXPECT_EQ(keychain->items(), before);
            }
        }
    }
}

// Escape with digits typed only empties the entry; the next one leaves.
TEST_F(PinPagesTest, EscapeFirstEmptiesTheEntry)
{
    ChangePinScreen *page = open<ChangePinScreen>();
    facetkit::PinPadPanel *pad = page->panel();
    // The keys go to the focused widget, so nothing may be typed before the pad has the focus.
    ASSERT_TRUE(testing_support::waitUntil([&] { return pad->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
    EXPECT_EQ(pad->state()->enteredCount(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(pad->state()->enteredCount(), 0);
    // The first Escape was used up by the entry, so the page must still be open.
    EXPECT_FALSE(popped().has_value());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(popped().has_value());
}

// A save that fails at any of its writes leaves the old PIN working, says
// so in the storage sheet and asks for the new code again; once the
// keychain works, the next try goes through.
TEST_F(PinPagesTest, AFailedSaveKeepsTheOldPinAndTheNextTrySucceeds)
{
    // Saving a PIN takes three writes, so each of them gets a turn to fail.
    for (const int failing : {1, 2, 3}) {
        SCOPED_TRACE(failing);
        // Each round needs a new fixture, because the one before ended with a changed PIN.
        TearDown();
        SetUp();
        auto flaky = std::make_shared<lock_test::FlakyKeychain>();
        platform::Keychain::setInstance(flaky);
        // SetUp() stored its PIN in the keychain that was just replaced, so the new one needs its
        // own.
        run(store().savePin(QStringLiteral("1234")));
        vault_test::LogCapture log;
        ChangePinScreen *page = changeUpToConfirm(QStringLiteral("246813"));
        ASSERT_TRUE(page);
        facetkit::PinPadPanel *pad = page->panel();
        // Set only now because it counts from this call: the writes of the first save must not be
        // among them.
        flaky->failWrite(failing);
        ASSERT_TRUE(type(pad, QStringLiteral("246813")));
        ASSERT_TRUE(testing_support::waitUntil([&] { return storageSheet() != nullptr; }));
        EXPECT_EQ(storageSheet()->text(), QStringLiteral("Storage access error: Disk full"));
        EXPECT_FALSE(popped().has_value());
        EXPECT_EQ(page->step(), PinStep::fresh);
        // The length picked before the failure is kept, so the user need not pick it again.
        EXPECT_EQ(pad->length(), 6);
        EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[ChangePin] save failed: Disk full")));
        // The new code must not reach the log, not even when its save fails.
        EXPECT_FALSE(vault_test::LogCapture::text().contains(QStringLiteral("246813")));
        EXPECT_TRUE(run(store().verifyPin(QStringLiteral("1234"))));
        // PIN and length have to stay a pair. With the new length left behind, the pad would ask
        // for six digits while only the four of the old PIN are right.
        EXPECT_EQ(run(store().pinLength()), 4);

        // Writes are numbered from 1, so 0 matches none of them.
        flaky->failWrite(0);
        // The sheet has to go first, as type() waits until the pad has the focus.
        closeStorageSheet();
        ASSERT_TRUE(type(pad, QStringLiteral("246813")));
        ASSERT_TRUE(type(pad, QStringLiteral("246813")));
        ASSERT_TRUE(testing_support::waitUntil([&] { return popped().has_value(); }));
        EXPECT_TRUE(run(store().verifyPin(QStringLiteral("246813"))));
        EXPECT_EQ(run(store().pinLength()), 6);
    }
}

TEST_F(PinPagesTest, AFailedDuressSaveIsShownAndLeavesNoDuressPin)
{
    auto flaky = std::make_shared<lock_test::FlakyKeychain>();
    platform::Keychain::setInstance(flaky);
    run(store().savePin(QStringLiteral("1234")));
    vault_test::LogCapture log;
    DuressPinScreen *page = open<DuressPinScreen>();
    ASSERT_TRUE(type(page->panel(), QStringLiteral("1234")));
    ASSERT_TRUE(type(page->panel(), QStringLiteral("8642")));
    // The first write lands and the second fails, so the save has something to take back.
    flaky->failWrite(2);
    ASSERT_TRUE(type(page->panel(), QStringLiteral("8642")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return storageSheet() != nullptr; }));
    EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[DuressPin] save failed: Disk full")));
    EXPECT_EQ(page->step(), PinStep::fresh);
    EXPECT_FALSE(run(store().hasDuressPin()));
    // A salt left behind would be a half stored duress PIN, even though hasDuressPin() answers no.
    EXPECT_FALSE(flaky->items().contains(corvane::SecureStore::kDuressPinSalt));
}

// Closing the page while its save waits on a slow keyring: the save still
// runs to its end, and the new PIN is stored whole.
TEST_F(PinPagesTest, ClosingThePageDuringASlowSaveStoresTheNewPinWhole)
{
    auto flaky = std::make_shared<lock_test::FlakyKeychain>();
    platform::Keychain::setInstance(flaky);
    run(store().savePin(QStringLiteral("1234")));
    ASSERT_TRUE(changeUpToConfirm(QStringLiteral("97531")));
    // The future stays unfinished until finish() is called, which holds each write that starts
    // before then.
    QPromise<void> gate;
    gate.start();
    flaky->writeGate = gate.future();
    flaky->writes = 0;
    // Typed without type(), which would wait for an answer the pad cannot give while the gate is
    // shut.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("97531"));
    // A write is counted before it waits at the gate, so 1 means that the save has begun and
    // nothing has landed yet.
    ASSERT_TRUE(testing_support::waitUntil([&] { return flaky->writes >= 1; }, 15000));
    root->currentRoute()->pop();
    settle();
    ASSERT_EQ(popped(), std::optional<std::optional<bool>>(std::optional<bool>()));
    gate.finish();
    // The waiting write has its own copy of the future and goes on; the writes after it find no
    // gate.
    flaky->writeGate.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return flaky->writes == 3; }));
    // The count also goes up before the third write lands, so events run once more before the
    // store is read.
    settle();
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("97531"))));
    EXPECT_EQ(run(store().pinLength()), 5);
}

// The new PIN is stored but the duress PIN of the old length cannot go: the
// new PIN stands, the sheet says why instead of the success toast, and the
// page closes after it.
TEST_F(PinPagesTest, ADuressPinThatCannotGoIsShownAndThePageCloses)
{
    auto flaky = std::make_shared<lock_test::FlakyKeychain>();
    platform::Keychain::setInstance(flaky);
    run(store().savePin(QStringLiteral("1234")));
    run(store().saveDuressPin(QStringLiteral("9999")));
    vault_test::LogCapture log;
    ChangePinScreen *page = changeUpToConfirm(QStringLiteral("11223"));
    ASSERT_TRUE(page);
    // Only removals fail from here on, so the new PIN's own writes still go through.
    flaky->failRemoves = true;
    ASSERT_TRUE(type(page->panel(), QStringLiteral("11223")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return storageSheet() != nullptr; }));
    EXPECT_EQ(storageSheet()->text(), QStringLiteral("Storage access error: Keyring locked"));
    EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[ChangePin] duress clear failed: Keyring locked")));
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("11223"))));
    closeStorageSheet();
    // The page waits for the sheet to be closed before it pops.
    ASSERT_TRUE(testing_support::waitUntil([&] { return popped().has_value(); }));
    EXPECT_EQ(root->routes().size(), 1);
}

// --- owner confirmation ------------------------------------------------------------

// When the page opens, and what the biometric prompt decides.
TEST_F(PinPagesTest, TheBiometricPromptComesFirstOnlyWhenEnabled)
{
    // In the "off" row the fake would say yes, so the page appears there only because the prompt
    // is never asked.
    const struct {
        const char *what;
        bool enabled;
        bool answer;
        bool fail;
        int prompts;
        bool page;
    } cases[] = {
        {"off", false, true, false, 0, true},
        {"recognised", true, true, false, 1, false},
        {"declined", true, false, false, 1, true},
        {"failing", true, false, true, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AppFlags::setBiometricsEnabled(c.enabled);
        // The fixture lives through all the rows, so the count starts again for each.
        biometrics->prompts = 0;
        biometrics->answer = c.answer;
        biometrics->fail = c.fail;
        vault_test::LogCapture log;
        startConfirm(QStringLiteral("Show seed phrase"));
        EXPECT_EQ(biometrics->prompts, c.prompts);
        EXPECT_EQ(confirmPad() != nullptr, c.page);
        if (c.enabled) {
            EXPECT_EQ(biometrics->lastReason, QStringLiteral("Show seed phrase"));
        }
        // Compared with the flag, so the line must be there for the failing prompt and must be
        // missing for the others.
        EXPECT_EQ(vault_test::LogCapture::text().contains(
                      QStringLiteral("[ConfirmOwner] biometrics failed: no sensor\n")),
                  c.fail)
            << qPrintable(vault_test::LogCapture::text());
        if (!c.page) {
            // A recognised finger answers yes without a page ever opening.
            EXPECT_EQ(confirmAnswer(), true);
            continue;
        }
        auto *screen = root->currentRoute()->content();
        EXPECT_EQ(barTitle(screen), QStringLiteral("Show seed phrase"));
        EXPECT_EQ(confirmPad()->prompt(), QStringLiteral("Enter your PIN code"));
        // The fingerprint key while biometrics are on, else the clear key.
        EXPECT_EQ(!confirmPad()->numPad()->sideKey()->accessibleName().isEmpty(), c.enabled);
        root->currentRoute()->pop();
        settle();
        EXPECT_EQ(confirmAnswer(), false);
    }
}

TEST_F(PinPagesTest, TheCloseButtonAndEscapeAnswerFalseAndTheRightPinTrue)
{
    startConfirm();
    auto *close = root->currentRoute()->findChild<QAbstractButton *>(QStringLiteral("confirmPinClose"));
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    EXPECT_EQ(confirmAnswer(), false);
    EXPECT_EQ(root->routes().size(), 1);

    startConfirm();
    ASSERT_TRUE(testing_support::waitUntil([&] { return confirmPad() && confirmPad()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(confirmAnswer(), false);

    // Earlier failures, so that the count has something to fall back from: the right PIN takes it
    // from 2 to 0.
    AppFlags::setPinFailedCount(2);
    startConfirm();
    ASSERT_TRUE(type(confirmPad(), QStringLiteral("1234")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return confirmAnswer() == true; }));
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_EQ(root->routes().size(), 1);
}

TEST_F(PinPagesTest, AFingerprintRetryOnThePageConfirms)
{
    AppFlags::setBiometricsEnabled(true);
    startConfirm();
    ASSERT_TRUE(confirmPad());
    // The fake says no until here, so the prompt at the start was declined and the page opened.
    // The key asks again, which makes two prompts.
    biometrics->answer = true;
    confirmPad()->numPad()->sideKey()->click();
    settle();
    EXPECT_EQ(biometrics->prompts, 2);
    EXPECT_EQ(confirmAnswer(), true);
}

// The caller's page closes while the PIN page is open: even the right PIN
// then answers false.
TEST_F(PinPagesTest, ACallerGoneMeanwhileGetsFalse)
{
    // The guard turns null when the widget is destroyed, which shows that the caller is really
    // gone.
    QPointer<QLabel> caller = new QLabel(QStringLiteral("settings"));
    platform::ui::Route *callerRoute = new platform::ui::Route(platform::ui::RouteKind::page, caller);
    root->pushRoute(callerRoute);
    settle();
    auto answer = corvane::confirmOwner(caller, QStringLiteral("Log out"));
    settle();
    ASSERT_TRUE(confirmPad());
    // The caller's route lies under the PIN page, so it leaves from the middle of the stack and
    // the PIN page stays in front.
    callerRoute->pop();
    ASSERT_TRUE(testing_support::waitUntil([&] {
        // The widget's deletion is deferred, so each round also delivers the pending delete
        // events.
        settle();
        return caller.isNull();
    }));
    ASSERT_TRUE(type(confirmPad(), QStringLiteral("1234")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return answer.isReady(); }));
    EXPECT_EQ(testing_support::runSync(std::move(answer)), false);
}

} // namespace
