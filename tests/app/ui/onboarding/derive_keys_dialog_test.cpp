/*
 * Drives the card that derives an identity from a phrase and stores it, through success, failure,
 * retry and the error report. start() launches the derivation as a coroutine whose answer lands in
 * result, and an empty result means it is still running or waiting at the error. Failures are made
 * by a hook that throws before the keychain writes. Clipboard and mail link are caught as well, so
 * the last test can search all that leaves the card for secrets.
 */
#include "app/ui/onboarding/derive_keys_dialog.h"

#include "app/crypto/bip39.h"
#include "app/crypto/identity_keys.h"
#include "app/ui/onboarding/onboarding_style.h"
#include "onboarding_test_support.h"
#include "platform/ui/text_scale.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrlQuery>

using corvane::DeriveKeysDialog;
using corvane::deriveIdentityWithProgress;

namespace {

using platform::ui::Route;

// Words of the English list that no message of the program contains.
const QStringList kWords = QStringLiteral("wisdom zebra yellow violin umbrella tornado squirrel rhythm quantum "
                                          "pyramid oxygen jaguar")
                               .split(QLatin1Char(' '));

// Collects the mail links handed to the desktop.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void take(const QUrl &url) { urls.append(url); }
};

class DeriveKeysDialogTest : public onboarding_test::OnboardingTest {
protected:
    void SetUp() override
    {
        OnboardingTest::SetUp();
        page = new QWidget;
        showPage(page);
        // The handler is a slot of a fixture member, so TearDown must unregister it before the
        // member is destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail, "take");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        OnboardingTest::TearDown();
    }

    // Starts the derivation; its answer lands in `result`.
    void start()
    {
        running.emplace(run(this));
        settle();
    }
    // Static, with the fixture as a parameter, because a coroutine keeps its parameters in its own
    // frame. They stay valid after start() returns, while the captures of a temporary lambda would
    // be gone.
    static QCoro::Task<void> run(DeriveKeysDialogTest *test)
    {
        test->result = co_await deriveIdentityWithProgress(test->page, kWords);
    }
    DeriveKeysDialog *dialog() const { return window->findChild<DeriveKeysDialog *>(); }
    // A closed card is no error, so this is false both while the card works and after it has gone.
    bool errorShown() const { return dialog() && !dialog()->isWorking(); }

    // Makes each keychain write run the given function first. Since that throws, the write doesn't
    // happen and the derivation fails with that error, until the test clears beforeWrite.
    void refuseWrites(std::function<void()> error)
    {
        keychain->beforeWrite = [error](const QString &) { error(); };
    }
    // The card tells the two errors apart: this one brings the advice to restart the device, the
    // StateError below a short message.
    static void storageRefuses()
    {
        throw platform::PlatformException(QStringLiteral("access_denied"), QStringLiteral("Access denied"));
    }
    static void somethingElse() { throw platform::StateError(QStringLiteral("Unexpected state")); }

    QWidget *page = nullptr;
    MailCatcher mail;
    // Empty until the derivation has answered, which is why the tests wait for has_value() before
    // they read it.
    std::optional<bool> result;
    std::optional<QCoro::Task<void>> running;
};

TEST_F(DeriveKeysDialogTest, StoresTheIdentityAndAnswersTrue)
{
    start();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(keychain->items().value(QStringLiteral("mnemonic")), kWords.join(QLatin1Char(' ')));
    settle();
    EXPECT_FALSE(dialog());
}

TEST_F(DeriveKeysDialogTest, NothingClosesTheCardWhileItWorks)
{
    // The card is tried before the loop turns, so the keys are still to come.
    running.emplace(run(this));
    // The coroutine runs up to its first suspension inside the call, so the card is already there
    // without a turn of the event loop. Using start() here would turn the loop and might let the
    // work finish.
    DeriveKeysDialog *card = dialog();
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->isWorking());
    Route *route = Route::of(card);
    // Escape, a click outside the card and a pop from the navigator are all tried. The route must
    // stay active with no answer given, and the derivation must still end in true.
    QTest::keyClick(route, Qt::Key_Escape);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    root->maybePop();
    EXPECT_TRUE(route->isActive());
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
}

TEST_F(DeriveKeysDialogTest, AStorageFailureAsksForARestartAndClosingAnswersFalse)
{
    refuseWrites(&storageRefuses);
    start();
    ASSERT_TRUE(waitFor([&] { return errorShown(); }));
    EXPECT_TRUE(dialog()->messageLabel()->text().startsWith(
        QStringLiteral("Failed to save the keys to the device's secure storage.\n\nRestart the device")));
    EXPECT_FALSE(dialog()->detailsExpanded());
    EXPECT_FALSE(dialog()->detailsView()->isVisible());

    // Once the error shows, Escape does close the card. The answer is false, no phrase is stored
    // and the page below is still there.
    QTest::keyClick(Route::of(dialog()), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(keychain->items().contains(QStringLiteral("mnemonic")));
    EXPECT_TRUE(page->isVisible());
}

TEST_F(DeriveKeysDialogTest, OtherErrorsAreShortRetryRunsAgainAndDetailsCollapseEachTime)
{
    int attempts = 0;
    // The throw ends an attempt at its first write, so the counter equals the number of attempts.
    refuseWrites([&attempts] {
        ++attempts;
        somethingElse();
    });
    start();
    ASSERT_TRUE(waitFor([&] { return errorShown(); }));
    EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("Failed to create keys."));
    click(dialog()->detailsButton());
    EXPECT_TRUE(dialog()->detailsExpanded());
    EXPECT_TRUE(dialog()->detailsView()->isVisible());
    // The box shows the error's text alone; Copy adds the thrown type.
    EXPECT_EQ(dialog()->detailsView()->toPlainText(), QStringLiteral("Unexpected state"));
    // Clipboard text is longer than the box: after a blank line it also names the thrown type.
    click(dialog()->copyButton());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Unexpected state\n\n"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("platform::StateError"))) << copied.toStdString();
    EXPECT_EQ(copied, dialog()->details());

    // Failing again: the details start collapsed.
    click(dialog()->retryButton());
    // Waiting for the error alone could be satisfied by the first failure; the second attempt must
    // have been counted too.
    ASSERT_TRUE(waitFor([&] { return attempts == 2 && errorShown(); }));
    EXPECT_FALSE(dialog()->detailsExpanded());

    // With the hook gone the next retry can write, and the same card ends in success.
    keychain->beforeWrite = nullptr;
    click(dialog()->retryButton());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
}

TEST_F(DeriveKeysDialogTest, TheDetailsAreMonospacedAtTheirRolesSizeAndFollowTheTextScale)
{
    refuseWrites(somethingElse);
    start();
    ASSERT_TRUE(waitFor([&] { return errorShown(); }));
    const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const platform::ui::TextRole role = facetkit::st::deriveKeys().detailsRole;
    // The scale changes while the card is open, so the details must take the new size without
    // being built again. At 1.4 the expected size comes from the theme's own calculation for the
    // role.
    for (qreal scale : {1.0, 1.4}) {
        SCOPED_TRACE(scale);
        platform::ui::TextScale::setFactor(window.get(), scale);
        const QFont font = dialog()->detailsView()->font();
        EXPECT_EQ(font.family(), fixedFamily);
        EXPECT_EQ(font.pixelSize(), platform::ui::Theme::font(role, scale).pixelSize());
    }
    // Lets the derivation finish inside the test instead of leaving it waiting at the error.
    keychain->beforeWrite = nullptr;
    click(dialog()->retryButton());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
}

TEST_F(DeriveKeysDialogTest, ContactSupportPreparesTheErrorReport)
{
    refuseWrites(&somethingElse);
    start();
    ASSERT_TRUE(waitFor([&] { return errorShown(); }));
    click(dialog()->supportButton());
    ASSERT_TRUE(waitFor([&] { return !mail.urls.isEmpty(); }));
    // The fields are percent-encoded in the link; full decoding brings back the line breaks that
    // the expected text contains.
    const QUrlQuery query(mail.urls.first());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Corvane: error report"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("Error details:\nUnexpected state")
                  + QStringLiteral("\n\nPlease describe what you were doing:\n\n"));
}

TEST_F(DeriveKeysDialogTest, NoSecretReachesTheLogTheErrorTheDetailsOrTheMail)
{
    // Derived here from the same words, so the test knows which key bytes to search for.
    const corvane::IdentityKeys keys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(kWords));
    vault_test::LogCapture log;
    refuseWrites(&storageRefuses);
    start();
    ASSERT_TRUE(waitFor([&] { return errorShown(); }));
    // Details, copy and support are all used before the texts are collected, so each place a
    // secret could reach has been filled.
    click(dialog()->detailsButton());
    click(dialog()->copyButton());
    click(dialog()->supportButton());
    ASSERT_TRUE(waitFor([&] { return !mail.urls.isEmpty(); }));

    const QStringList texts{
        vault_test::LogCapture::text(),
        dialog()->messageLabel()->text(),
        dialog()->detailsView()->toPlainText(),
        QGuiApplication::clipboard()->text(),
        mail.urls.first().toString(QUrl::FullyDecoded),
    };
    // Shows that the log was really captured; an empty one would pass the search below without
    // proving anything.
    EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[DeriveKeys] identity creation failed: ")));
    for (const QString &text : texts) {
        // Plain substring search works because these words were picked to occur in none of the
        // program's messages.
        for (const QString &word : kWords)
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << word.toStdString() << " in " << text.toStdString();
        // Both private keys and the X25519 public key are looked for. Hex is compared in either
        // case, Base64 exactly, since there the case carries meaning.
        for (const QByteArrayView secret : {keys.x25519Private().view(), keys.ed25519Private().view(),
                                            QByteArrayView(keys.x25519Public())}) {
            EXPECT_FALSE(text.contains(QString::fromLatin1(secret.toByteArray().toHex()), Qt::CaseInsensitive));
            EXPECT_FALSE(text.contains(QString::fromLatin1(secret.toByteArray().toBase64())));
        }
    }
}

} // namespace

#include "derive_keys_dialog_test.moc"
