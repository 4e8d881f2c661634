// The road a person takes, end to end in one window: a profile, the shell,
// an envelope from someone else pasted from the clipboard and shown, and a
// restart that asks for the PIN and does not offer the envelope again.
#include "app/crypto/bip39.h"
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/settings.h"
#include "app/ui/chat/intake_test_support.h"
#include "app/l10n/locale_scope.h"
#include "app/services/clipboard_scan.h"
#include "app/services/identity_service.h"
#include "app/services/update_check.h"
#include "app/services/vault_test_support.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/lock_wiring.h"
#include "app/ui/lock/relock.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/root/root_pages.h"
#include "app/ui/shell/main_shell.h"
#include "app/ui/shell/shell_tabs.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/system_appearance.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

// What the sealing tool prints for `words`: an envelope to their identity
// from its fixed test sender.
QString sealedFor(const QStringList &words, const QString &text)
{
    QProcess tool;
    tool.start(QStringLiteral(CORVANE_SEAL_TOOL), {text});
    tool.write(words.join(QLatin1Char(' ')).toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class RoadTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        platform::Clock::setInstance(nullptr); // the real clock: timers run as in the program
        platform::ui::Navigator::setAnimationsEnabled(false);
        platform::ui::SystemAppearance::instance().setDarkForTesting(false);
        resetProcessState();
        installMainShellPage();
        installLockScreens();
    }
    void TearDown() override
    {
        root.reset();
        settle();
        uninstallLockScreens();
        setMainShellPageFactory({});
        resetProcessState();
        VaultTest::TearDown();
    }

    // What a restart of the program starts without: every service instance
    // and the process-wide intake state. The keychain and the preferences
    // stay.
    void resetProcessState()
    {
        UpdateCheck::resetForTests();
        ClipboardScan::resetState();
        clearPendingRelockDecision();
        LockScreen::visibleCount().set(0);
        SecureStore::resetInstance();
        ChatStore::setArchive(nullptr);
        ChatStore::resetInstance();
        ArchiveStore::resetInstance();
        LocalApiService::resetInstance();
        AppFlags::resetState();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void startProgram()
    {
        root = std::make_unique<CorvaneApp>();
        root->resize(1000, 760);
        root->show();
        QApplication::setActiveWindow(root.get());
    }

    MainShell *shell() const { return root ? root->findChild<MainShell *>() : nullptr; }
    LockScreen *lockScreen() const { return root ? root->findChild<LockScreen *>() : nullptr; }

    void typePin(const QString &pin)
    {
        facetkit::PinPadPanel *panel = lockScreen()->scaffold()->panel();
        panel->setFocus();
        QTest::keyClicks(panel, pin);
        settle();
    }

    platform::ui::Route *topRoute() const { return root->navigator()->currentRoute(); }

    QList<std::pair<QString, QString>> sheetRows() const
    {
        QList<std::pair<QString, QString>> rows;
        for (auto *row : topRoute()->findChildren<facetkit::SettingsListRow *>())
            rows.append({row->options().title, intake_test::shownValue(row)});
        return rows;
    }

    testing_support::UiStateGuard ui;
    LocaleScope locale{QLocale(QStringLiteral("en"))};
    std::unique_ptr<CorvaneApp> root;
};

TEST_F(RoadTest, FromAProfileToAnEnvelopeTakenInAndARestart)
{
    // The profile: 12 words, their keys and a PIN.
    const QStringList words = generateMnemonic();
    const IdentityKeys keys = vault_test::run(IdentityService::createIdentity(words));
    vault_test::run(store().savePin(QStringLiteral("2580")));
    AppFlags::setOnboarded();

    startProgram();
    ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
    typePin(QStringLiteral("2580"));
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
    EXPECT_EQ(shell()->keys()->address(), keys.address());

    // Someone else seals a message to the user; it arrives on the clipboard
    // while the shell runs, and the user pastes it on the chats tab.
    const QString envelope = sealedFor(words, QStringLiteral("Meet at nine"));
    ASSERT_TRUE(envelope.contains(QStringLiteral("-----BEGIN SECRET MESSAGE V1-----")));
    QGuiApplication::clipboard()->setText(envelope);
    ASSERT_EQ(shell()->tab(), shell_tab::chats);
    shell()->setFocus();
    QTest::keyClick(shell(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return topRoute()->findChild<QWidget *>(QStringLiteral("intakeRows")); }));
    const auto rows = sheetRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].first, QStringLiteral("From"));
    EXPECT_EQ(rows[1], std::make_pair(QStringLiteral("To"), QStringLiteral("You")));
    EXPECT_EQ(rows[2].first, QStringLiteral("Date"));
    EXPECT_EQ(rows[3], std::make_pair(QStringLiteral("Message"), QStringLiteral("Meet at nine")));

    // Go to the message: the chats page opens the sender's chat.
    auto *go = topRoute()->findChild<QAbstractButton *>(QStringLiteral("intakeFirstButton"));
    ASSERT_TRUE(go);
    QTest::mouseClick(go, Qt::LeftButton);
    QString sender;
    ASSERT_TRUE(waitUntil([&] {
        static const QRegularExpression chatKey(QStringLiteral("^chat-(.+)-\\d+$"));
        for (QWidget *widget : QApplication::allWidgets()) {
            const QRegularExpressionMatch match = chatKey.match(widget->objectName());
            if (match.hasMatch() && match.captured(1) != keys.address()) {
                sender = match.captured(1);
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(shell()->pendingOpen().value(), std::nullopt);
    EXPECT_NE(sender, keys.address());
    const QList<ChatMessage> stored = vault_test::run(ChatStore::instance().messages(sender));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().text, QStringLiteral("Meet at nine"));

    // Restart in the same process: the window and the services go, the
    // keychain and the preferences stay.
    root.reset();
    settle();
    resetProcessState();
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
    typePin(QStringLiteral("1111"));
    ASSERT_TRUE(waitUntil([&] { return lockScreen()->scaffold()->panel()->state()->hasError(); }));
    EXPECT_EQ(AppFlags::pinFailedCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return !lockScreen()->scaffold()->panel()->state()->hasError(); }));
    typePin(QStringLiteral("2580"));
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));

    // The check after the load finds the envelope already taken in.
    vault_test::LogCapture log;
    waitUntil([&] { return false; }, 300);
    EXPECT_EQ(root->navigator()->routes().size(), 1);
    EXPECT_FALSE(root->findChild<QWidget *>(QStringLiteral("intakeRows")));
    EXPECT_EQ(vault_test::run(ChatStore::instance().messages(sender)).size(), 1);
}

} // namespace
