// The dialog gate across a real file dialog: the program on a real X server
// with a real window manager, unlocked, a file picked in the file dialog by
// real keys; the question that follows must not be taken over by the lock
// screen, on the first dialog of the run nor on a later one.
#include "app/crypto/bip39.h"
#include "app/services/identity_service.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/composer/composer_action_media.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/program_test_support.h"
#include "platform/core/spawn.h"
#include "plugins/x11/x11_connection.h"
#include "x11_test_support.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>

using namespace corvane;
using testing_support::waitUntil;

namespace {

using plugins_x11::owned;

using x11_test::activeWindow;

bool windowManagerRuns(xcb_connection_t *connection)
{
    const char *name = "_NET_SUPPORTING_WM_CHECK";
    const auto atom = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) >= 4;
}

// Real keys through the X server, to whichever window has the focus.
bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(5000))
        return false;
    waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

class FileDialogGateX11 : public program_test::ProgramTest {
protected:
    void TearDown() override
    {
        ProgramTest::TearDown();
        if (manager) {
            manager->terminate();
            if (!manager->waitForFinished(5000))
                manager->kill();
            manager->waitForFinished(5000);
        }
    }

    std::unique_ptr<QProcess> manager;
};

TEST_F(FileDialogGateX11, PickingAFileDoesNotLockTheProgram)
{
    xcb_connection_t *connection = plugins_x11::x11Connection();
    if (!connection)
        GTEST_SKIP() << "needs an X server: run under xvfb-run with CORVANE_TEST_QPA=xcb";
    manager = std::make_unique<QProcess>();
    manager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(manager->waitForStarted(5000));
    // The window manager is up before the window comes: taking the window
    // over later would take its focus away and lock it.
    ASSERT_TRUE(waitUntil([&] { return windowManagerRuns(connection); }, 15000)) << "openbox never came up";

    // An unlocked profile that locks at once when the user leaves.
    vault_test::run(IdentityService::createIdentity(generateMnemonic()));
    vault_test::run(store().savePin(QStringLiteral("2580")));
    AppFlags::setOnboarded();
    AppFlags::setNameOfferAsked();
    AppFlags::setRelockSeconds(0);
    const QString file = dir.filePath(QStringLiteral("plan.txt"));
    vault_test::writeFile(file, QByteArray(512, 'p'));

    startProgram();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return activeWindow(connection) == uint32_t(window->winId()); }, 15000))
        << "openbox never focused the window";
    ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
    ASSERT_TRUE(typePin(lockScreen()->scaffold()->panel(), QStringLiteral("2580")));
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys() && !LockScreen::isVisible(); }, 10000));
    const IdentityKeys keys = *shell()->keys();

    auto *notesRow = root->findChild<QWidget *>(QStringLiteral("chatRow:") + keys.address());
    ASSERT_TRUE(waitUntil([&] {
        notesRow = root->findChild<QWidget *>(QStringLiteral("chatRow:") + keys.address());
        return notesRow && notesRow->isVisible();
    }));
    QTest::mouseClick(notesRow, Qt::LeftButton, {}, notesRow->rect().center());
    QPointer<ChatScreen> notes;
    ASSERT_TRUE(waitUntil([&] {
        for (ChatScreen *screen : ChatScreen::liveScreens()) {
            if (screen->peer() == keys.address() && screen->isVisible())
                notes = screen;
        }
        return notes && notes->messages();
    }));

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("file dialog " + std::to_string(round));
        ASSERT_TRUE(waitUntil([&] { return activeWindow(connection) == uint32_t(window->winId()); }, 10000));
        platform::spawn(pickAndAttachFile(notes), QStringLiteral("[Test] attach"));
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *candidate = qobject_cast<QFileDialog *>(widget); candidate && candidate->isVisible())
                    dialog = candidate;
            }
            return dialog && activeWindow(connection) == uint32_t(dialog->winId());
        }, 15000)) << "the file dialog never took the focus";
        EXPECT_EQ(BiometricPromptGate::depth(), 1);
        waitUntil([] { return false; }, 500);
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), file}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

        // The question about the picked file, with the focus back on the window.
        ASSERT_TRUE(waitUntil([&] { return BiometricPromptGate::depth() == 0; }, 10000));
        auto *encrypt = root->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
        ASSERT_TRUE(waitUntil([&] {
            encrypt = root->navigator()->currentRoute()->findChild<QAbstractButton *>(QStringLiteral("confirmButton"));
            return encrypt && encrypt->isVisible();
        }, 10000));
        // Past the three re-checks and the debounce after them.
        waitUntil([] { return LockScreen::isVisible(); }, 6000);
        EXPECT_FALSE(LockScreen::isVisible()) << "the lock screen came after the file dialog closed";
        EXPECT_EQ(activeWindow(connection), uint32_t(window->winId()));
        if (LockScreen::isVisible())
            return;
        auto *cancel = root->navigator()->currentRoute()->findChild<QAbstractButton *>(QStringLiteral("cancelButton"));
        ASSERT_TRUE(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));
    }
}

} // namespace
