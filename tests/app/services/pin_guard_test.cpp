/*
 * Checks PIN handling from the stored keychain items up to attemptPin, which turns an entry into
 * ok, wrong or wiped. The failed count and the wipe threshold live in AppFlags, so a test sets
 * them before it makes an attempt. The fixture replaces the wipe and the last-attempt warning with
 * counters; two tests take the wipe action out again to let the store's own wipe run. The API flag
 * starts unlocked and is expected to be off after a completed wipe, but still on after a wrong PIN
 * or a failed wipe.
 */
#include "app/services/pin_guard.h"

#include "app/crypto/primitives.h"
#include "app/cv_ipc/endpoint.h"
#include "platform/core/codecs.h"
#include "app/services/app_flags.h"
#include "app/services/cv_status_marker.h"
#include "vault_test_support.h"
#include "writes_refused.h"

#include <QFile>

using corvane::AppFlags;
using corvane::PinAttemptResult;
using corvane::SecureStore;
using vault_test::run;

namespace {

class PinGuardTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        corvane::setPinWipeAction([this]() -> QCoro::Task<void> {
            ++wipes;
            if (wipeFails)
                throw platform::PlatformException(QStringLiteral("no_backend"), QStringLiteral("gone"));
            co_return;
        });
        corvane::setLastAttemptWarning([this](QObject *) -> QCoro::Task<void> {
            ++warnings;
            co_return;
        });
        // Unlocked from the start, so that a locked API later on can be put down to the attempt
        // under test.
        corvane::setApiUnlocked(true);
    }

    int wipes = 0;
    int warnings = 0;
    // Makes the wipe action throw after it has counted the call.
    bool wipeFails = false;
};

TEST_F(PinGuardTest, StoredItemsHaveTheirForms)
{
    run(store().savePin(QStringLiteral("123456")));
    // The duress checks below read this same reference after later saves, so it has to show the
    // keychain's live contents.
    const auto &items = keychain->items();
    const QByteArray salt = platform::decodeBase64(items.value(QStringLiteral("pin_salt")).toLatin1());
    const QByteArray hash = platform::decodeBase64(items.value(QStringLiteral("pin_hash")).toLatin1());
    EXPECT_EQ(salt.size(), 16);
    EXPECT_EQ(hash.size(), 32);
    EXPECT_EQ(items.value(QStringLiteral("pin_length")), QStringLiteral("6"));
    // The hash is recomputed here from the stored salt. This fixes the salt's use, the 100000
    // rounds and the 32-byte length: a stored hash matches only when it is derived again with the
    // same parameters.
    EXPECT_EQ(hash, corvane::pbkdf2HmacSha256("123456", salt, 100000, 32));
    EXPECT_TRUE(run(store().hasPin()));
    EXPECT_FALSE(run(store().hasDuressPin()));

    run(store().saveDuressPin(QStringLiteral("0000")));
    EXPECT_TRUE(items.contains(QStringLiteral("duress_pin_salt")));
    EXPECT_TRUE(items.contains(QStringLiteral("duress_pin_hash")));
    EXPECT_TRUE(run(store().hasDuressPin()));
    EXPECT_EQ(items.value(QStringLiteral("pin_length")), QStringLiteral("6")) << "no length for the duress PIN";
    EXPECT_TRUE(run(store().verifyDuressPin(QStringLiteral("0000"))));
    run(store().clearDuressPin());
    EXPECT_FALSE(run(store().hasDuressPin()));
    EXPECT_FALSE(items.contains(QStringLiteral("duress_pin_salt")));
    for (platform::Revision *revision :
         {&store().contactsRevision(), &store().blockedRevision(), &store().linkedAppsRevision()})
        EXPECT_EQ(revision->value(), 0u) << "the PIN operations move no counter";
}

TEST_F(PinGuardTest, EverySaveTakesAFreshSalt)
{
    run(store().savePin(QStringLiteral("2468")));
    const QString salt1 = keychain->items().value(QStringLiteral("pin_salt"));
    const QString hash1 = keychain->items().value(QStringLiteral("pin_hash"));
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("2468"))));
    // The same PIN is saved again on purpose: with a reused salt the hash would come out
    // identical, and the two comparisons below would fail.
    run(store().savePin(QStringLiteral("2468")));
    EXPECT_NE(keychain->items().value(QStringLiteral("pin_salt")), salt1);
    EXPECT_NE(keychain->items().value(QStringLiteral("pin_hash")), hash1);
    EXPECT_TRUE(run(store().verifyPin(QStringLiteral("2468"))));
    // One digit off, then the right PIN with a digit appended: neither a near miss nor a matching
    // beginning may pass.
    EXPECT_FALSE(run(store().verifyPin(QStringLiteral("2469"))));
    EXPECT_FALSE(run(store().verifyPin(QStringLiteral("24680"))));
}

TEST_F(PinGuardTest, HashingRunsOffTheEventLoop)
{
    run(store().savePin(QStringLiteral("1234")));
    // Against a keychain that answers at once, only the worker can suspend
    // the task; hashing on the loop would finish it before it returned.
    QCoro::Task<bool> pending = store().verifyPin(QStringLiteral("1234"));
    EXPECT_FALSE(pending.isReady());
    EXPECT_TRUE(run(std::move(pending)));
}

TEST_F(PinGuardTest, PinLengthFallsBackToFour)
{
    // The rows share one keychain, so the absent item has to come first, before any row has
    // written it. A whole number such as "6" is taken as it stands; text that is no whole number
    // gives 4.
    const struct { const char *stored; int length; } cases[] = {{nullptr, 4}, {"6", 6}, {"abc", 4}, {"", 4}, {"4.5", 4}};
    for (const auto &c : cases) {
        if (c.stored)
            keychain->put(QStringLiteral("pin_length"), QString::fromLatin1(c.stored));
        EXPECT_EQ(run(store().pinLength()), c.length) << (c.stored ? c.stored : "absent");
    }
}

// A row: the threshold, the failed count before, and the results of a series
// of wrong PINs, with the count left after each.
TEST_F(PinGuardTest, WrongPinsCountUpToTheWipe)
{
    struct Step { PinAttemptResult result; qint64 count; };
    // With threshold 5 from 0, four wrong PINs raise the count to 4 and the fifth wipes, leaving 4
    // because the wiping attempt is not added. With threshold 3 from 2, the first wrong PIN is
    // already the third and wipes. Thresholds of 0 and -1 switch off wiping and counting together,
    // so a count of 3 stays 3.
    const struct { qint64 threshold; qint64 start; std::vector<Step> steps; } cases[] = {
        {5, 0, {{PinAttemptResult::wrong, 1}, {PinAttemptResult::wrong, 2}, {PinAttemptResult::wrong, 3},
                {PinAttemptResult::wrong, 4}, {PinAttemptResult::wiped, 4}}},
        {3, 2, {{PinAttemptResult::wiped, 2}}},
        {1, 0, {{PinAttemptResult::wiped, 0}}},
        {0, 0, {{PinAttemptResult::wrong, 0}, {PinAttemptResult::wrong, 0}, {PinAttemptResult::wrong, 0}}},
        {-1, 3, {{PinAttemptResult::wrong, 3}}},
    };
    // Saved once for all rows: the fixture's wipe action only counts, so the PIN outlives the rows
    // that end in a wipe.
    run(store().savePin(QStringLiteral("1111")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.threshold);
        wipes = 0;
        AppFlags::setPinWipeThreshold(c.threshold);
        AppFlags::setPinFailedCount(c.start);
        for (const Step &step : c.steps) {
            EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("9999"))), step.result);
            EXPECT_EQ(AppFlags::pinFailedCount(), step.count);
        }
        const bool wiped = c.steps.back().result == PinAttemptResult::wiped;
        EXPECT_EQ(wipes, wiped ? 1 : 0);
        EXPECT_EQ(corvane::apiUnlocked(), !wiped);
        // A wiped row leaves the API locked, which would spoil the check of the next row.
        corvane::setApiUnlocked(true);
    }
}

TEST_F(PinGuardTest, TheRightPinResetsTheCount)
{
    run(store().savePin(QStringLiteral("1111")));
    // No threshold is set here, so the test relies on the default: it must be positive for the
    // count to move at all, and above 3 for these entries not to wipe.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("2222"))), PinAttemptResult::wrong);
    EXPECT_EQ(AppFlags::pinFailedCount(), 3);
    EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("1111"))), PinAttemptResult::ok);
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_TRUE(corvane::apiUnlocked());
}

TEST_F(PinGuardTest, TheDuressPinWipesWhateverTheThreshold)
{
    run(store().savePin(QStringLiteral("1111")));
    run(store().saveDuressPin(QStringLiteral("7777")));
    // Zero rules out a wipe by counting, which leaves the duress PIN as the sole cause.
    AppFlags::setPinWipeThreshold(0);
    EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("7777"))), PinAttemptResult::wiped);
    EXPECT_EQ(wipes, 1);
    EXPECT_FALSE(corvane::apiUnlocked());
    // The key is absent, not merely zero: a duress entry is never recorded as a wrong PIN.
    EXPECT_FALSE(prefs->contains(QStringLiteral("pin_failed_count")));
}

TEST_F(PinGuardTest, AMainPinEqualToTheDuressPinUnlocks)
{
    run(store().savePin(QStringLiteral("1111")));
    run(store().saveDuressPin(QStringLiteral("1111")));
    // The main PIN has to win when both match. Were the duress PIN given precedence, the owner's
    // correct entry would wipe the profile.
    EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("1111"))), PinAttemptResult::ok);
    EXPECT_EQ(wipes, 0);
}

// A profile whose set-up stopped before a PIN was chosen: nothing counts
// and nothing wipes it, however often someone tries.
TEST_F(PinGuardTest, WithoutAnyPinEveryEntryIsWrongAndNothingCounts)
{
    AppFlags::setPinWipeThreshold(5);
    AppFlags::setOnboarded();
    keychain->put(QStringLiteral("identity_seed"), QStringLiteral("kept"));
    // Ten entries, 1000 to 1009, are twice the threshold of 5, so if they counted, the wipe would
    // have come halfway. The null string after them is treated as one more wrong entry.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(run(corvane::attemptPin(QString::number(1000 + i))), PinAttemptResult::wrong);
    EXPECT_EQ(run(corvane::attemptPin(QString())), PinAttemptResult::wrong);
    EXPECT_EQ(wipes, 0);
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_EQ(keychain->items().value(QStringLiteral("identity_seed")), QStringLiteral("kept"));
    EXPECT_TRUE(corvane::apiUnlocked());
}

TEST_F(PinGuardTest, AFailedWipeReachesTheCallerAndKeepsTheApiUnlocked)
{
    run(store().savePin(QStringLiteral("1111")));
    // With a threshold of 1 the first wrong PIN goes straight to the wipe, which then throws.
    AppFlags::setPinWipeThreshold(1);
    wipeFails = true;
    EXPECT_THROW(run(corvane::attemptPin(QStringLiteral("1234"))), platform::PlatformException);
    // The lock follows a successful wipe; while the wipe has failed and the data may still be
    // there, the state stays as it was.
    EXPECT_TRUE(corvane::apiUnlocked());
}

TEST_F(PinGuardTest, DamagedPinItemsFailWithoutCounting)
{
    // The salt is not Base64, so decoding fails before any hash is compared, and the error has to
    // name the damaged item.
    keychain->put(QStringLiteral("pin_salt"), QStringLiteral("***"));
    keychain->put(QStringLiteral("pin_hash"), QStringLiteral("AAAA"));
    try {
        run(corvane::attemptPin(QStringLiteral("1234")));
        ADD_FAILURE() << "no error";
    } catch (const platform::FormatException &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("pin_salt"))) << qPrintable(e.message());
    }
    // Unreadable items say nothing about the entry; counting them as wrong guesses could wipe the
    // profile of someone typing the right PIN.
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);

    // Here the keychain itself refuses, and its own error code has to reach the caller unchanged.
    keychain->backend.failWith(QStringLiteral("locked"), QStringLiteral("Keyring is locked"));
    try {
        run(corvane::attemptPin(QStringLiteral("1234")));
        ADD_FAILURE() << "no error";
    } catch (const platform::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("locked"));
    }
}

TEST_F(PinGuardTest, TheWarningComesWithOneAttemptLeft)
{
    // The warning is due when the threshold is positive and exceeds the failed count by exactly
    // one: 5 and 4 warn, 5 and 3 do not, and 1 and 0 warn before the first attempt. The row -1 and
    // -2 also differs by one, so it shows that the difference alone is not enough.
    const struct { qint64 threshold, failed; int shown; } cases[] = {
        {5, 3, 0}, {5, 4, 1}, {3, 2, 1}, {0, 0, 0}, {0, 5, 0}, {-1, -2, 0}, {1, 0, 1},
    };
    QObject screen;
    for (const auto &c : cases) {
        warnings = 0;
        AppFlags::setPinWipeThreshold(c.threshold);
        AppFlags::setPinFailedCount(c.failed);
        run(corvane::maybeWarnLastAttempt(&screen));
        EXPECT_EQ(warnings, c.shown) << c.threshold << "/" << c.failed;
    }
}

TEST_F(PinGuardTest, NoWarningOverAScreenThatIsGone)
{
    AppFlags::setPinFailedCount(4);
    // QPointer turns null when its object is destroyed, so after the inner scope the call receives
    // a null screen.
    QPointer<QObject> gone;
    {
        QObject screen;
        gone = &screen;
    }
    run(corvane::maybeWarnLastAttempt(gone));
    EXPECT_EQ(warnings, 0);
    corvane::setLastAttemptWarning({});
    QObject screen;
    EXPECT_NO_THROW(run(corvane::maybeWarnLastAttempt(&screen))) << "no warning installed";
}

TEST_F(PinGuardTest, WithoutAnInstalledActionTheStoreWipesTheProfile)
{
    // An empty function takes out the fixture's counter, so the attempt falls back on the store's
    // own wipe.
    corvane::setPinWipeAction({});
    run(store().savePin(QStringLiteral("1111")));
    run(store().saveDuressPin(QStringLiteral("9999")));
    run(store().upsertContact(corvane::Contact{QStringLiteral("Ann"), QStringLiteral("cv1ann")}));
    run(store().saveContactAvatar(QStringLiteral("cv1ann"), QByteArray("img")));
    AppFlags::setOnboarded();
    AppFlags::setContactsOnlyIntake(true);
    // Read after the contact was saved, so that only a change made by the wipe could show up.
    const quint64 contacts0 = store().contactsRevision().value();

    EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("9999"))), PinAttemptResult::wiped);
    EXPECT_TRUE(keychain->items().isEmpty());
    EXPECT_EQ(run(store().contactAvatar(QStringLiteral("cv1ann"))), std::nullopt) << "the cache is gone too";
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarded")));
    // This setting outlives the wipe, while the onboarded mark above does not.
    EXPECT_TRUE(AppFlags::contactsOnlyIntake());
    EXPECT_EQ(store().contactsRevision().value(), contacts0) << "the wipe bumps no counter";
    QFile status(cv_ipc::CvIpcEndpoint::statusFilePath());
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_TRUE(status.readAll().contains(R"("identity":false)"));
    EXPECT_FALSE(corvane::apiUnlocked());
}

TEST_F(PinGuardTest, OneRefusedPreferenceWriteSpoilsNoLaterAttempt)
{
    corvane::setPinWipeAction({});
    run(store().savePin(QStringLiteral("1111")));
    run(store().saveDuressPin(QStringLiteral("9999")));
    AppFlags::setOnboarded();
    // The status starts out as true, so the false found in the file at the end must have been
    // written by the wipe.
    run(corvane::updateCvStatusMarker(true));
    {
        // Writes are refused for this block alone; the attempts after it can save again.
        testing_support::WritesRefused refused(dir.path());
        EXPECT_THROW(run(corvane::attemptPin(QStringLiteral("2222"))), platform::FileSystemException)
            << "the wrong PIN could not be counted";
    }
    // The failed write must not leave a raised count in memory, where it would bring the wipe
    // closer without being on disk.
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);
    EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("1111"))), PinAttemptResult::ok);

    EXPECT_EQ(run(corvane::attemptPin(QStringLiteral("9999"))), PinAttemptResult::wiped);
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarded")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("pin_failed_count")));
    // A second Preferences on the same path shows that the mark is gone from the file and not just
    // from the first object's memory.
    EXPECT_FALSE(platform::Preferences(prefs->filePath()).contains(QStringLiteral("onboarded")));
    QFile status(cv_ipc::CvIpcEndpoint::statusFilePath());
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_TRUE(status.readAll().contains(R"("identity":false)"));
    EXPECT_FALSE(corvane::apiUnlocked());
}

TEST_F(PinGuardTest, TurningBiometricsOffDropsTheLegacyItem)
{
    keychain->put(QStringLiteral("biometrics_enabled"), QStringLiteral("1"));
    EXPECT_TRUE(run(store().biometricsEnabledLegacy()));
    run(store().setBiometricsEnabled(false));
    EXPECT_FALSE(keychain->items().contains(QStringLiteral("biometrics_enabled")));
    // Both stores use the same name: the keychain item has to go, while the preferences answer
    // false.
    EXPECT_EQ(prefs->getBool(QStringLiteral("biometrics_enabled")), false);
    EXPECT_FALSE(run(store().biometricsEnabledLegacy()));
    keychain->put(QStringLiteral("biometrics_enabled"), QStringLiteral("true"));
    EXPECT_FALSE(run(store().biometricsEnabledLegacy())) << "only exactly \"1\"";
}

} // namespace
