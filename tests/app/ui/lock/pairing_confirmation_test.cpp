/*
 * Asks for a pairing through confirmIpcPairing() and plays the user by clicking the buttons of the
 * sheets it opens. The call hands back a task that stays open while a sheet is shown, so each test
 * starts it, finds the button, clicks and only then collects the answer. An unlocked app shows the
 * code sheet alone; a locked one shows an unlock sheet before it. Around each answer the tests
 * check that the prompt gate and the biometrics hold are taken while needed and given back
 * afterwards.
 */
#include "app/ui/lock/pairing_confirmation.h"

#include "app/ui/shared/dialog_gate.h"
#include "lock_test_support.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>

using corvane::AppFlags;
using corvane::BiometricPromptGate;
using corvane::LockScreen;

using vault_test::run;

namespace {

// Finds the parts of the sheets by object name, and only among visible widgets, since a closed
// sheet may still be in the widget tree.
class PairingTest : public lock_test::LockTest {
protected:
    // The open sheet's button (confirmButton or cancelButton), once shown.
    QAbstractButton *sheetButton(const QString &name)
    {
        QAbstractButton *found = nullptr;
        testing_support::waitUntil([&] {
            // Cleared on each round, so a button seen earlier that has since been hidden or
            // deleted is not returned. If the wait runs out, the result is null.
            found = nullptr;
            for (auto *button : root->findChildren<QAbstractButton *>(name))
                if (button->isVisible())
                    found = button;
            return found != nullptr;
        });
        return found;
    }
    // The message of the open sheet.
    QString sheetMessage()
    {
        for (auto *label : root->findChildren<QLabel *>(QStringLiteral("sheetMessage")))
            if (label->isVisible())
                return label->text();
        return {};
    }
    bool avatarShown()
    {
        for (auto *avatar : root->findChildren<QWidget *>(QStringLiteral("pairingAvatar")))
            if (avatar->isVisible())
                return true;
        return false;
    }
    // Real encoded PNG bytes, because a picture that cannot be decoded gives no avatar.
    static QByteArray pngAvatar()
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    bool answer(QCoro::Task<bool> &task)
    {
        // Moves the task out, so each question can be answered once.
        return testing_support::runSync(std::move(task));
    }
};

TEST_F(PairingTest, UnlockedOnlyTheCodeSheetAsks)
{
    const struct {
        const char *what;
        const char *button;
        bool withAvatar;
        bool allowed;
    } cases[] = {
        {"allow", "confirmButton", false, true},
        {"deny", "cancelButton", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<QByteArray> avatar;
        if (c.withAvatar)
            avatar = pngAvatar();
        // QCoro tasks start running at once, so the sheet is already on its way while `asking` is
        // still unfinished.
        auto asking = corvane::confirmIpcPairing(QStringLiteral("Mail <b>Helper</b>"), QStringLiteral("4711"), avatar);
        QAbstractButton *button = sheetButton(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(BiometricPromptGate::depth(), 1);
        EXPECT_EQ(window->raised, 1);
        // The name goes into the message as it came: the tags stay as characters and are not
        // dropped.
        EXPECT_EQ(sheetMessage(),
                  QStringLiteral("\"Mail <b>Helper</b>\" wants to connect to Corvane: get your address, encrypt and "
                                 "decrypt messages.\n\nMake sure \"Mail <b>Helper</b>\" is showing these digits:"));
        auto *code = root->findChild<QLabel *>(QStringLiteral("pairingCode"));
        ASSERT_TRUE(code);
        // An escape takes exactly four hex digits, so this is U+2066 followed by the digit 4. The
        // pair U+2066 and U+2069 isolates the code as left to right, which keeps the digits in
        // order in a right to left layout.
        EXPECT_EQ(code->text(), QStringLiteral("\u20664 7 1 1\u2069"));
        EXPECT_EQ(code->textFormat(), Qt::PlainText);
        EXPECT_EQ(avatarShown(), c.withAvatar);
        button->click();
        EXPECT_EQ(answer(asking), c.allowed);
        EXPECT_EQ(BiometricPromptGate::depth(), 0);
        EXPECT_EQ(corvane::biometricsHoldCount(), 0);
        // The fixture is shared by both rows, and each expects exactly one raise.
        window->raised = 0;
        settle();
    }
}

TEST_F(PairingTest, LockedTheUserIsAskedToUnlockFirst)
{
    run(store().savePin(QStringLiteral("1234")));
    AppFlags::setBiometricsEnabled(true);
    biometrics->answer = true;
    // Away from the window: the lock screen defers its own prompt.
    window->focused = false;
    root->pushRoute(LockScreen::relockRoute());
    settle();
    // The later check counts from here, so it sees just the prompt that the unlock button causes.
    const int promptsBefore = biometrics->prompts;

    // Don't allow: no at once, the lock stays.
    auto denied = corvane::confirmIpcPairing(QStringLiteral("Notes"), QStringLiteral("1234"), std::nullopt);
    QAbstractButton *deny = sheetButton(QStringLiteral("cancelButton"));
    ASSERT_TRUE(deny);
    EXPECT_EQ(sheetMessage(), QStringLiteral("\"Notes\" wants to connect to Corvane. Unlock the app to continue."));
    // The hold keeps the lock screen from prompting by itself while this sheet waits for an
    // answer.
    EXPECT_EQ(corvane::biometricsHoldCount(), 1);
    EXPECT_FALSE(avatarShown());
    deny->click();
    EXPECT_FALSE(answer(denied));
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
    EXPECT_EQ(lockRoutes(), 1);

    // Unlock: the prompt (recognised here) unlocks, then the code sheet.
    auto allowed = corvane::confirmIpcPairing(QStringLiteral("Notes"), QStringLiteral("1234"), pngAvatar());
    QAbstractButton *unlock = sheetButton(QStringLiteral("confirmButton"));
    ASSERT_TRUE(unlock);
    EXPECT_TRUE(avatarShown());
    unlock->click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !LockScreen::isVisible(); }));
    EXPECT_EQ(biometrics->prompts, promptsBefore + 1);
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
    QAbstractButton *allow = nullptr;
    // Both sheets call their button confirmButton, so the button alone could still be the one of
    // the unlock sheet. The pairingCode label exists only on the code sheet.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        allow = sheetButton(QStringLiteral("confirmButton"));
        return allow && root->findChild<QLabel *>(QStringLiteral("pairingCode"));
    }));
    EXPECT_EQ(BiometricPromptGate::depth(), 1) << "the gate holds through the unlock";
    allow->click();
    EXPECT_TRUE(answer(allowed));
    EXPECT_EQ(BiometricPromptGate::depth(), 0);
}

TEST_F(PairingTest, WithoutARootThereIsNoOneToAsk)
{
    root->pushRoute(LockScreen::relockRoute());
    settle();
    // Only the hook now answers null; the navigator and its lock are still there. With no place to
    // show a sheet the answer must be no, and no hold may be left behind.
    hasRoot = false;
    auto asking = corvane::confirmIpcPairing(QStringLiteral("Notes"), QStringLiteral("1234"), std::nullopt);
    EXPECT_FALSE(answer(asking));
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
}

// Needs no fixture, as both functions work on their arguments alone. An absent picture, an empty
// one and undecodable bytes all give null.
TEST(PairingAvatar, OnlyAnImageGivesAnAvatar)
{
    EXPECT_EQ(corvane::pairingAvatar(std::nullopt), nullptr);
    EXPECT_EQ(corvane::pairingAvatar(QByteArray()), nullptr);
    EXPECT_EQ(corvane::pairingAvatar(QByteArray("not an image")), nullptr);
    // Leading zeros are kept because the code is handled as text, not as a number.
    EXPECT_EQ(corvane::spacedPairingCode(QStringLiteral("0042")), QStringLiteral("0 0 4 2"));
}

} // namespace
