// The road a person takes, end to end in one window: a new key and a PIN
// through the onboarding, the shell, a note and a dropped file sealed in
// Notes, an envelope from someone else pasted
// from the clipboard and shown, and a restart that asks for the PIN and does
// not offer the envelope again; then a backup saved and restored on the Data
// tab, a log-out, and the way back in with the seed words and that backup.
#include "app/crypto/bip39.h"
#include "app/cv_ipc/endpoint.h"
#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/l10n/locale_scope.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/adaptive_shell.h"
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/check_row.h"
#include "app/facetkit/message_list_view.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/theme.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/ui/chat/composer/chat_accessory.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/conversation/chat_screen_frame.h"
#include "app/ui/chat/composer/composer_action.h"
#include "app/ui/chat/composer/composer_action_media.h"
#include "app/ui/chat/composer/fake_recorder.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "app/services/incoming_files.h"
#include "app/ui/chat/intake/drop_test_support.h"
#include "app/ui/chat/intake/intake_test_support.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/services/clipboard_scan.h"
#include "app/ui/shared/scan_qr_screen.h"
#include "app/services/identity_service.h"
#include "app/services/update_check.h"
#include "app/services/vault_test_support.h"
#include "app/ui/intro/app_intro_sheet.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/root/lock_wiring.h"
#include "app/ui/lock/relock.h"
#include "app/services/backup_store.h"
#include "app/ui/data/data_screen.h"
#include "app/ui/onboarding/onboarding_pages.h"
#include "app/ui/onboarding/restore_backup_screen.h"
#include "app/ui/onboarding/seed_import_screen.h"
#include "app/ui/onboarding/pin_setup_screen.h"
#include "app/ui/onboarding/seed_create_screen.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/seed_clipboard.h"
#include "app/ui/settings/seed_phrase_sheet.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/ui/shell/main_shell.h"
#include "app/facetkit/qr_code.h"
#include "platform/ui/theme.h"
#include "app/ui/shared/shell_tabs.h"
#include "app/ui/program_test_support.h"
#include "platform/channels/method_channel.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_controller.h"
#include "plugins/lexcheck/lexcheck_plugin.h"
#include "platform/ui/key_dispatcher.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/system_appearance.h"
#include "platform/ui/window_control.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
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

// The container the sealing tool makes of `file` for `words`, sent by its
// fixed test sender; empty when it failed.
QString sealedFileFor(const QStringList &words, const QString &file)
{
    QProcess tool;
    tool.start(QStringLiteral(CORVANE_SEAL_TOOL), {QStringLiteral("--file"), file});
    tool.write(words.join(QLatin1Char(' ')).toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The fixed sender of the sealing tool: the identity of 64 bytes 's'.
QString testSenderAddress()
{
    return identityKeysFromSeed(QByteArray(64, 's')).address();
}

// The chat screen showing `peer`, if one lives.
ChatScreen *screenOf(const QString &peer)
{
    for (ChatScreen *screen : ChatScreen::liveScreens()) {
        if (screen->peer() == peer)
            return screen;
    }
    return nullptr;
}

class RoadTest : public program_test::ProgramTest {
protected:
    // A restart of the program in a given look, for the pictures below.
    void restartIn(const char *theme, double scale, const char *locale, QSize size)
    {
        window.reset();
        settle();
        resetProcessState();
        AppFlags::setThemeModeKey(QString::fromLatin1(theme));
        AppFlags::setTextScale(scale);
        AppFlags::setLocaleCode(QString::fromLatin1(locale));
        startProgram();
        window->resize(size);
    }

    // The widget named `name` once it shows: anywhere in the window, or
    // only in the newest route where hidden pages hold one of that name too.
    template <typename T = QWidget>
    T *shown(const QString &name, bool newestRouteOnly = false) const
    {
        T *found = nullptr;
        waitUntil([&] {
            QObject *in = newestRouteOnly ? static_cast<QObject *>(topRoute()) : root.data();
            found = in ? in->findChild<T *>(name) : nullptr;
            return found && found->isVisible();
        });
        return found && found->isVisible() ? found : nullptr;
    }

    static void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    using ProgramTest::typePin;
    [[nodiscard]] bool typePin(const QString &pin) { return typePin(lockScreen()->scaffold()->panel(), pin); }

    platform::ui::Route *topRoute() const { return root->navigator()->currentRoute(); }


    QList<std::pair<QString, QString>> sheetRows() const
    {
        QList<std::pair<QString, QString>> rows;
        for (auto *row : topRoute()->findChildren<facetkit::SettingsListRow *>())
            rows.append({row->options().title, intake_test::shownValue(row)});
        return rows;
    }
};

TEST_F(RoadTest, FromAnEmptyProfileThroughNotesAnEnvelopeAndARestart)
{
    // 1. An empty profile starts on the welcome page.
    startProgram();
    ASSERT_TRUE(shown(QStringLiteral("welcomeScreen")));
    EXPECT_TRUE(shown(QStringLiteral("welcomeAgreement")));
    auto *create = shown<QAbstractButton>(QStringLiteral("welcomeCreateKey"));
    ASSERT_TRUE(create);
    click(create);

    // 2. A new key: the 12 words as shown, the box ticked, Next derives it.
    auto *seed = shown<SeedCreateScreen>(QStringLiteral("seedCreateScreen"));
    ASSERT_TRUE(seed);
    const QStringList words = seed->words();
    ASSERT_EQ(words.size(), 12);
    auto *acknowledge = shown<QCheckBox>(QStringLiteral("seedAcknowledge"));
    ASSERT_TRUE(acknowledge);
    click(acknowledge);
    ASSERT_TRUE(acknowledge->isChecked());
    auto *seedNext = shown<QAbstractButton>(QStringLiteral("seedNext"));
    ASSERT_TRUE(seedNext);
    click(seedNext);

    // 3. The PIN twice, then Next on the security setup: the shell.
    QPointer<facetkit::PinPadPanel> pad = shown<facetkit::PinPadPanel>(QStringLiteral("pinSetupPad"));
    ASSERT_TRUE(pad);
    EXPECT_EQ(vault_test::run(store().loadMnemonic()), words);
    ASSERT_TRUE(typePin(pad, QStringLiteral("2580")));
    ASSERT_TRUE(waitUntil([&] { return !pad || !pad->state()->isBusy(); }));
    ASSERT_TRUE(pad);
    ASSERT_TRUE(typePin(pad, QStringLiteral("2580")));
    auto *securityNext = shown<QAbstractButton>(QStringLiteral("securitySetupNext"));
    ASSERT_TRUE(securityNext);
    click(securityNext);
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
    const IdentityKeys keys = *shell()->keys();

    // The walkthrough comes by itself: Next through its steps, then Got it.
    auto *intro = shown<AppIntroScreen>(QStringLiteral("appIntroScreen"));
    ASSERT_TRUE(intro);
    QPointer<AppIntroScreen> walking(intro);
    for (int press = 0; press <= AppIntroScreen::kLastStep && walking; ++press) {
        auto *next = walking->findChild<QAbstractButton *>(QStringLiteral("introNext"));
        ASSERT_TRUE(next);
        click(next);
        waitUntil([&] { return !walking || walking->step() > press; });
    }
    ASSERT_TRUE(waitUntil([&] { return !AppFlags::introPending() && !topRoute()->findChild<AppIntroScreen *>(); }));

    // Then the shell offers a name: "My name", and a typed name is stored.
    // No companion sheet follows, as no companion is installed.
    QLineEdit *myName = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        myName = topRoute()->findChild<QLineEdit *>(QStringLiteral("renameField"));
        return myName && myName->isVisible();
    }));
    auto *nameTitle = topRoute()->findChild<facetkit::SheetTitleBar *>();
    ASSERT_TRUE(nameTitle);
    EXPECT_EQ(nameTitle->title(), QStringLiteral("My name"));
    QTest::keyClicks(myName, QStringLiteral("Robin"));
    QTest::keyClick(myName, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return AppFlags::displayName() == QStringLiteral("Robin"); }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(root->navigator()->routes().size(), 1);
    EXPECT_EQ(keys.address(), identityKeysFromSeed(mnemonicToSeed(words)).address());
    ASSERT_EQ(shell()->tab(), shell_tab::chats);

    // The bar's Scan QR opens the scanner card over the shell; this machine
    // has no camera, so it says so, and Close goes back.
    QAbstractButton *scan = nullptr;
    for (auto *button : shell()->findChildren<QAbstractButton *>()) {
        if (button->accessibleName() == QStringLiteral("Scan QR") && button->isVisible())
            scan = button;
    }
    ASSERT_TRUE(scan);
    ASSERT_TRUE(scan->isEnabled());
    click(scan);
    ScanQrScreen *scanner = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        scanner = topRoute()->findChild<ScanQrScreen *>();
        return scanner && scanner->isVisible();
    }));
    EXPECT_EQ(scanner->size(), QSize(480, 600));
    EXPECT_EQ(scanner->overlay()->titleLabel()->text(), QStringLiteral("Scan address"));
    if (QMediaDevices::videoInputs().isEmpty()) {
        ASSERT_TRUE(waitUntil([&] { return scanner->scannerView()->errorWidget() != nullptr; }));
        auto *unavailable = scanner->scannerView()->errorWidget()->findChild<QLabel *>();
        ASSERT_TRUE(unavailable);
        EXPECT_EQ(unavailable->text(), QStringLiteral("Camera unavailable"));
    }
    click(scanner->closeButton());
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));

    // The list's more button, then Contacts: the contacts page as a card in
    // the wide window; Escape closes it.
    QAbstractButton *more = nullptr;
    for (auto *button : shell()->findChildren<QAbstractButton *>(QStringLiteral("barMore"))) {
        if (button->isVisible())
            more = button;
    }
    ASSERT_TRUE(more);
    click(more);
    auto *contactsEntry = shown<QAbstractButton>(QStringLiteral("shellMenuContacts"));
    ASSERT_TRUE(contactsEntry);
    click(contactsEntry);
    ASSERT_TRUE(waitUntil([&] {
        return root->navigator()->routes().size() == 2 && shell()->contactsRoute() == topRoute() &&
               shell()->contactsPage() && shell()->contactsPage()->isVisible();
    }));
    EXPECT_EQ(topRoute()->kind(), platform::ui::RouteKind::translucent);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1 && !shell()->contactsRoute(); }));

    // In two panes the profile destination opens the own card.
    click(shell()->adaptiveShell()->navigationItems().first());
    ContactSheetLayout *ownCard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ownCard = topRoute()->findChild<ContactSheetLayout *>();
        return shell()->profilePopup() == topRoute() && ownCard && ownCard->isVisible();
    }));
    EXPECT_EQ(ownCard->body()->fields().address, keys.address());
    EXPECT_EQ(ownCard->title(), QStringLiteral("Robin"));
    click(ownCard->closeButton());
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1 && !shell()->profilePopup(); }));

    // 4. Notes from the chats list; a typed line and Enter seal one message
    // to the user's own keys, handed off and not delivered.
    auto *notesRow = shown(QStringLiteral("chatRow:") + keys.address());
    ASSERT_TRUE(notesRow);
    QTest::mouseClick(notesRow, Qt::LeftButton, {}, notesRow->rect().center());
    ChatScreen *notes = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notes = screenOf(keys.address());
        return notes && notes->isVisible() && notes->messages();
    }));
    ChatScreenChrome *chrome = ChatScreenChrome::of(notes);
    ASSERT_TRUE(chrome);
    QPlainTextEdit *field = chrome->composer()->composer()->field();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("Buy bread"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return notes->messages() && !notes->messages()->isEmpty() && !notes->sending(); },
                          10000));
    ASSERT_EQ(notes->messages()->size(), 1);
    const ChatMessage note = notes->messages()->first();
    EXPECT_TRUE(note.outgoing);
    EXPECT_EQ(decryptEnvelopeNow(note.armored, keys).text, QStringLiteral("Buy bread"));
    EXPECT_TRUE(note.handedOff);
    EXPECT_FALSE(note.delivered);
    EXPECT_TRUE(field->toPlainText().isEmpty());

    // A small file dragged onto the chat asks once; with "Don't show again"
    // ticked and Encrypt it is sealed under the progress sheet and shows as
    // an outgoing file message with its name and size.
    const QString plan = dir.filePath(QStringLiteral("plan.txt"));
    vault_test::writeFile(plan, QByteArray(2048, 'p'));
    auto *chatDrop = notes->findChild<FileDropTarget *>();
    ASSERT_TRUE(chatDrop);
    EXPECT_TRUE(drop_test::dropOnto(chatDrop, {plan}));
    auto *dontShow = shown<facetkit::CheckRow>(QStringLiteral("dontShowAgain"));
    ASSERT_TRUE(dontShow);
    QTest::mouseClick(dontShow->label(), Qt::LeftButton, {}, dontShow->label()->rect().center());
    EXPECT_TRUE(dontShow->isChecked());
    auto *encrypt = shown<QAbstractButton>(QStringLiteral("confirmButton"));
    ASSERT_TRUE(encrypt);
    click(encrypt);
    ASSERT_TRUE(waitUntil(
        [&] { return notes->messages() && notes->messages()->size() == 2 && root->navigator()->routes().size() == 1; },
        10000));
    EXPECT_TRUE(AppFlags::skipEncryptFileConfirm());
    const ChatMessage sealedFile = notes->messages()->last();
    ASSERT_TRUE(sealedFile.isFile());
    EXPECT_TRUE(sealedFile.outgoing);
    EXPECT_EQ(sealedFile.fileName, QStringLiteral("plan.txt"));
    EXPECT_EQ(sealedFile.fileSize, 2048);
    auto *fileName = shown(QStringLiteral("fileName"));
    auto *fileSize = shown<QLabel>(QStringLiteral("fileSize"));
    ASSERT_TRUE(fileName && fileSize);
    EXPECT_EQ(fileName->accessibleName(), QStringLiteral("plan.txt"));
    EXPECT_EQ(fileSize->text(), QStringLiteral("\u20682.0 KB\u2069"));
    const QString container =
        vault_test::run(ArchiveStore::instance().resolveCvf(keys.address(), *sealedFile.cvfName));
    EXPECT_EQ(vault_test::run(decryptCvf(container, dir.filePath(QStringLiteral("plan.out")), keys)).name,
              QStringLiteral("plan.txt"));
    EXPECT_EQ(vault_test::readFile(dir.filePath(QStringLiteral("plan.out"))), QByteArray(2048, 'p'));

    // 5. Someone else seals a message to the user onto the clipboard. A
    // click on the conversation's background takes the focus from the
    // composer, and Ctrl+V shows what the envelope holds.
    const QString envelope = sealedFor(words, QStringLiteral("Meet at nine"));
    ASSERT_TRUE(envelope.contains(QStringLiteral("-----BEGIN SECRET MESSAGE V1-----")));
    QGuiApplication::clipboard()->setText(envelope);
    facetkit::MessageListView *list = notes->listView();
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() / 2, 12));
    ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
    EXPECT_FALSE(platform::ui::focusedInEditableText());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return topRoute()->findChild<QWidget *>(QStringLiteral("intakeRows")); }));
    const auto rows = sheetRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].first, QStringLiteral("From"));
    EXPECT_EQ(rows[1], std::make_pair(QStringLiteral("To"), QStringLiteral("You")));
    EXPECT_EQ(rows[2].first, QStringLiteral("Date"));
    EXPECT_EQ(rows[3], std::make_pair(QStringLiteral("Message"), QStringLiteral("Meet at nine")));
    EXPECT_TRUE(notes->messages() && notes->messages()->size() == 2);

    // Go to the message: the sender's chat opens in the pane and takes the
    // request to show the message.
    QList<HighlightRequest> requests;
    const QMetaObject::Connection watching =
        QObject::connect(&ChatHighlight::pending(), &platform::ObservableBase::changed, [&] {
            if (const std::optional<HighlightRequest> request = ChatHighlight::pending().value())
                requests.append(*request);
        });
    auto *go = topRoute()->findChild<QAbstractButton *>(QStringLiteral("intakeFirstButton"));
    ASSERT_TRUE(go);
    click(go);
    const QString sender = testSenderAddress();
    ChatScreen *senderChat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        senderChat = screenOf(sender);
        return senderChat && senderChat->isVisible() && senderChat->messages();
    }));
    QObject::disconnect(watching);
    EXPECT_TRUE(senderChat->fields().embedded);
    EXPECT_EQ(root->navigator()->routes().size(), 1);
    EXPECT_EQ(shell()->pendingOpen().value(), std::nullopt);
    ASSERT_EQ(senderChat->messages()->size(), 1);
    const ChatMessage received = senderChat->messages()->first();
    EXPECT_EQ(received.text, QStringLiteral("Meet at nine"));
    EXPECT_FALSE(received.outgoing);
    EXPECT_EQ(requests, (QList<HighlightRequest>{{received.id, sender}}));
    EXPECT_EQ(ChatHighlight::pending().value(), std::nullopt);
    // The message reached flashes; its menu offers Report, and Copy text
    // puts it on the clipboard.
    ASSERT_TRUE(waitUntil([&] { return senderChat->flashId() == received.id; }));
    MessageBubble *bubble = senderChat->bubbleFor(received.id);
    ASSERT_TRUE(bubble);
    QTest::mouseClick(bubble->body(), Qt::RightButton, {}, bubble->body()->rect().center());
    QAbstractButton *copyText = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        copyText = topRoute()->findChild<QAbstractButton *>(QStringLiteral("menuCopyText"));
        return copyText != nullptr;
    }));
    EXPECT_TRUE(topRoute()->findChild<QAbstractButton *>(QStringLiteral("menuReport")));
    click(copyText);
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QLatin1String("Meet at nine"); }));
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));

    // 5b. The sender becomes a contact: "Add to contacts" on the strip of
    // the sender's chat, the name "Ann"; the title reads "Ann" and the
    // strip is gone.
    ChatAppBar *senderBar = ChatScreenChrome::of(senderChat)->frame()->appBar();
    ASSERT_TRUE(waitUntil([&] { return senderBar->addContactButton(); }));
    EXPECT_NE(senderBar->titleControl()->title(), QStringLiteral("Ann"));
    click(senderBar->addContactButton());
    QLineEdit *name = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        name = topRoute()->findChild<QLineEdit *>(QStringLiteral("renameField"));
        return name && name->isVisible();
    }));
    QTest::keyClicks(name, QStringLiteral("Ann"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return senderBar->titleControl()->title() == QStringLiteral("Ann"); }));
    EXPECT_TRUE(waitUntil([&] { return !senderBar->addContactButton(); }));
    EXPECT_EQ(vault_test::run(store().loadContacts()), (QList<Contact>{{QStringLiteral("Ann"), sender, false}}));
    ASSERT_TRUE(waitUntil([&] {
        ChatScreen *open = screenOf(sender);
        return open && open->isVisible() && open->fields().embedded;
    }));
    // 5c. Ann sends a file: its container, opened with the program, shows
    // what it holds, and "Go to message" opens Ann's chat at the file.
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    vault_test::writeFile(report, QByteArray(3000, 'r'));
    const QString sealedReport = sealedFileFor(words, report);
    ASSERT_FALSE(sealedReport.isEmpty());
    IncomingFiles::instance().seed({sealedReport});
    ASSERT_TRUE(waitUntil([&] { return topRoute()->findChild<QWidget *>(QStringLiteral("intakeRows")); }, 10000));
    auto *fileTitle = topRoute()->findChild<QLabel *>(QStringLiteral("sheetTitle"));
    ASSERT_TRUE(fileTitle);
    EXPECT_EQ(fileTitle->text(), QStringLiteral("Encrypted file"));
    const auto fileRows = sheetRows();
    EXPECT_TRUE(fileRows.contains(std::make_pair(QStringLiteral("File name"), QStringLiteral("report.pdf"))));
    EXPECT_TRUE(fileRows.contains(std::make_pair(QStringLiteral("Size"), QStringLiteral("2.9 KB"))));
    auto *goToFile = topRoute()->findChild<QAbstractButton *>(QStringLiteral("intakeFirstButton"));
    ASSERT_TRUE(goToFile);
    click(goToFile);
    ASSERT_TRUE(waitUntil([&] {
        ChatScreen *open = screenOf(sender);
        return open && open->isVisible() && open->messages() && open->messages()->size() == 2
               && root->navigator()->routes().size() == 1;
    }, 10000));
    EXPECT_EQ(screenOf(sender)->messages()->last().fileName, QStringLiteral("report.pdf"));

    // The envelope goes back on the clipboard for the restart below.
    QGuiApplication::clipboard()->setText(envelope);

    // 6. A restart in the same process: the window and the services go, the
    // keychain and the preferences stay. The lock screen asks for the PIN.
    window.reset();
    // The local API says goodbye to its clients before it lets go of its
    // socket, which the next start binds again.
    waitUntil([] { return false; }, 200);
    settle();
    resetProcessState();
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr && lockScreen()->isVisible(); }));
    EXPECT_FALSE(shell() && shell()->keys());
    facetkit::PinPadPanel *lockPad = lockScreen()->scaffold()->panel();
    bool shook = false;
    ASSERT_TRUE(typePin(lockPad, QStringLiteral("1111")));
    ASSERT_TRUE(waitUntil([&] {
        shook = shook || lockPad->shakeRow()->offset() != 0;
        return shook && lockPad->state()->hasError();
    }));
    EXPECT_EQ(AppFlags::pinFailedCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return !lockPad->state()->hasError() && !lockPad->state()->isBusy(); }));
    ASSERT_TRUE(typePin(lockPad, QStringLiteral("2580")));
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
    EXPECT_EQ(AppFlags::pinFailedCount(), 0);

    // The check after the load finds the envelope on the clipboard already
    // taken in: no sheet, and still one message from the sender. None of
    // the offers comes back.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(root->navigator()->routes().size(), 1);
    EXPECT_EQ(AppFlags::displayName(), QStringLiteral("Robin"));
    EXPECT_FALSE(root->findChild<QWidget *>(QStringLiteral("intakeRows")));
    EXPECT_EQ(vault_test::run(ChatStore::instance().messages(sender)).size(), 2);

    // Last, Ctrl+, opens the settings with Interface beside the list. Security,
    // Show seed phrase, the PIN: the sheet's code holds the words of step 2,
    // and Copy takes them. Then Interface, Theme, Dark.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Comma,
                    Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return shell()->tab() == shell_tab::settings; }));
    auto *settings = shown<SettingsScreen>(QStringLiteral("settingsScreen"));
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return settings->paneSection() && settings->paneSection()->isVisible(); }));
    EXPECT_EQ(settings->paneSection()->section(), SettingsSection::interface);
    const auto rowNamed = [&](QWidget *in, const QString &key) -> QWidget * {
        for (auto *row : in->findChildren<QWidget *>(settingsRowName(key))) {
            if (row->isVisible())
                return row;
        }
        return nullptr;
    };
    const auto tapRow = [&](QWidget *in, const QString &key) {
        QWidget *row = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (row = rowNamed(in, key)) != nullptr; })) << key.toStdString();
        if (row)
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    };
    tapRow(settings->masterList(), QStringLiteral("section:security"));
    ASSERT_TRUE(waitUntil([&] { return settings->paneSection()->section() == SettingsSection::security; }));
    tapRow(settings->paneSection(), QStringLiteral("showSeedPhrase"));
    auto *ownerPad = shown<facetkit::PinPadPanel>(QStringLiteral("confirmPinPad"));
    ASSERT_TRUE(ownerPad);
    ASSERT_TRUE(typePin(ownerPad, QStringLiteral("2580")));
    auto *seedSheet = shown<SeedPhraseSheet>(QStringLiteral("seedPhraseSheet"));
    ASSERT_TRUE(seedSheet);
    EXPECT_EQ(seedSheet->qrCode()->text(), words.join(QLatin1Char(' ')));
    EXPECT_EQ(seedSheet->qrCode()->matrix(),
              facetkit::QrMatrix::encode(words.join(QLatin1Char(' ')), facetkit::QrErrorLevel::low));
    auto *copySeed = shown<QAbstractButton>(QStringLiteral("seedCopy"));
    ASSERT_TRUE(copySeed);
    click(copySeed);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), words.join(QLatin1Char(' ')));
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));
    wipeSeedClipboardIfPending();

    tapRow(settings->masterList(), QStringLiteral("section:interface"));
    ASSERT_TRUE(waitUntil([&] { return settings->paneSection()->section() == SettingsSection::interface; }));
    tapRow(settings->paneSection(), QStringLiteral("theme"));
    QAbstractButton *dark = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *row : topRoute()->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"))) {
            if (row->isVisible() && row->accessibleName() == QStringLiteral("Dark"))
                dark = row;
        }
        return dark != nullptr;
    }));
    click(dark);
    ASSERT_TRUE(waitUntil([] { return AppFlags::themeModeKey() == QStringLiteral("dark"); }));
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), platform::ui::Brightness::dark);

    // 9. The Data tab: Save backup writes the copy; the copy's menu,
    // Restore, brings it back in, and nothing in it is new.
    const auto destination = [&](const QString &name) -> QAbstractButton * {
        for (QAbstractButton *item : shell()->adaptiveShell()->navigationItems()) {
            if (item->accessibleName() == name)
                return item;
        }
        return nullptr;
    };
    QAbstractButton *dataTab = destination(QStringLiteral("Data"));
    ASSERT_TRUE(dataTab);
    click(dataTab);
    ASSERT_TRUE(waitUntil([&] { return shell()->tab() == shell_tab::data; }));
    auto *data = shown<DataScreen>(QStringLiteral("dataScreen"));
    ASSERT_TRUE(data);
    ASSERT_TRUE(waitUntil([&] { return data->canSave(); }));
    auto *save = shown<QAbstractButton>(QStringLiteral("dataSave"));
    ASSERT_TRUE(save);
    click(save);
    ASSERT_TRUE(waitUntil([&] { return data->state().copy && !data->state().busy; }, 20000));
    const QString saved = QDir(BackupStore::defaultDirectory()).filePath(BackupStore::kFileName);
    ASSERT_TRUE(QFileInfo(saved).isFile());
    // Kept outside the profile for step 11.
    const QString kept = dir.filePath(QStringLiteral("kept.cvb"));
    ASSERT_TRUE(QFile::copy(saved, kept));
    // The screen is built again with each change: the row that shows now.
    QWidget *target = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *row : data->findChildren<QWidget *>(QStringLiteral("dataTarget"))) {
            if (row->isVisible())
                target = row;
        }
        return target != nullptr;
    }));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QWidget *restoreEntry = shown(QStringLiteral("targetRestore"), true);
    ASSERT_TRUE(restoreEntry);
    QTest::mouseClick(restoreEntry, Qt::LeftButton, {}, restoreEntry->rect().center());
    QLabel *result = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        result = topRoute()->findChild<QLabel *>(QStringLiteral("sheetMessage"));
        return result && result->isVisible();
    }, 20000));
    EXPECT_TRUE(result->text().contains(QStringLiteral("0 new"))) << result->text().toStdString();
    topRoute()->pop();
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));
    EXPECT_EQ(vault_test::run(store().loadContacts()), (QList<Contact>{{QStringLiteral("Ann"), sender, false}}));
    EXPECT_EQ(vault_test::run(ChatStore::instance().messages(keys.address())).size(), 2);

    // 10. The profile card's Log out: Enter on the first question, Yes on
    // the second, the PIN; the profile is erased and the welcome page shows.
    click(shell()->adaptiveShell()->navigationItems().first());
    ASSERT_TRUE(waitUntil([&] { return shell()->profilePopup() == topRoute(); }));
    auto *logOut = shown<QAbstractButton>(QStringLiteral("profileLogOut"), true);
    ASSERT_TRUE(logOut);
    click(logOut);
    ASSERT_TRUE(shown(QStringLiteral("logOutSheet"), true));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Return);
    auto *yes = shown<QAbstractButton>(QStringLiteral("confirmButton"), true);
    ASSERT_TRUE(yes);
    click(yes);
    auto *logOutPad = shown<facetkit::PinPadPanel>(QStringLiteral("confirmPinPad"));
    ASSERT_TRUE(logOutPad);
    ASSERT_TRUE(typePin(logOutPad, QStringLiteral("2580")));
    ASSERT_TRUE(shown(QStringLiteral("welcomeScreen")));
    EXPECT_FALSE(shell());
    EXPECT_FALSE(vault_test::run(store().hasKeyPair()));

    // 11. The words of step 2 again: "I have a seed phrase", the paste
    // button (the clipboard is empty afterwards), Next; then the backup
    // handed in as an opened file, as a second launch forwards it.
    auto *haveSeed = shown<QAbstractButton>(QStringLiteral("welcomeHaveSeed"));
    ASSERT_TRUE(haveSeed);
    click(haveSeed);
    auto *paste = shown<QAbstractButton>(QStringLiteral("seedImportPaste"));
    ASSERT_TRUE(paste);
    QGuiApplication::clipboard()->setText(words.join(QLatin1Char(' ')));
    click(paste);
    auto *importField = shown<SeedPhraseEdit>(QStringLiteral("seedImportField"));
    ASSERT_TRUE(importField);
    EXPECT_EQ(importField->toPlainText(), words.join(QLatin1Char(' ')));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    auto *importNext = shown<QAbstractButton>(QStringLiteral("seedImportNext"));
    ASSERT_TRUE(importNext);
    click(importNext);
    auto *restoreScreen = shown<RestoreBackupScreen>(QStringLiteral("restoreBackupScreen"));
    ASSERT_TRUE(restoreScreen);
    EXPECT_EQ(root->navigator()->routes().size(), 1);
    IncomingFiles::instance().seed({kept});
    ASSERT_TRUE(waitUntil([&] {
        auto *message = topRoute()->findChild<QLabel *>(QStringLiteral("sheetMessage"));
        return message && message->isVisible() && message->text().contains(QStringLiteral("new"));
    }, 20000));
    topRoute()->pop();

    // The PIN twice leads to the shell, without the security setup.
    QPointer<facetkit::PinPadPanel> restoredPad = shown<facetkit::PinPadPanel>(QStringLiteral("pinSetupPad"));
    ASSERT_TRUE(restoredPad);
    ASSERT_TRUE(typePin(restoredPad, QStringLiteral("2580")));
    ASSERT_TRUE(waitUntil([&] { return !restoredPad || !restoredPad->state()->isBusy(); }));
    ASSERT_TRUE(restoredPad);
    ASSERT_TRUE(typePin(restoredPad, QStringLiteral("2580")));
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }, 10000));
    EXPECT_FALSE(root->findChild<QWidget *>(QStringLiteral("securitySetupScreen")));
    EXPECT_EQ(shell()->keys()->address(), keys.address());
    QStringList notesTexts;
    for (const ChatMessage &message : vault_test::run(ChatStore::instance().messages(keys.address())))
        notesTexts.append(message.text);
    EXPECT_TRUE(notesTexts.contains(QStringLiteral("Buy bread"))) << notesTexts.join('|').toStdString();
    EXPECT_EQ(vault_test::run(store().loadContacts()), (QList<Contact>{{QStringLiteral("Ann"), sender, false}}));

    // 12. The title bar's close: the companions are told, the socket goes,
    // the status file stays and the window closes (the program ends with
    // it: scripts/try-road checks the process itself).
    const QString socket = cv_ipc::CvIpcEndpoint::socketPath();
    ASSERT_TRUE(waitUntil([&] { return LocalApiService::instance().server() && QFileInfo::exists(socket); }));
    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible() && !LocalApiService::instance().server(); }));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(socket); }));
    EXPECT_TRUE(QFileInfo::exists(cv_ipc::CvIpcEndpoint::statusFilePath()));
}

} // namespace

namespace {

// Pictures of the intake sheet over the real window for a person to look at:
// light and dark, text scale 1.0 and 1.4, English and Arabic. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='RoadTest.IntakeSheetPictures'
TEST_F(RoadTest, IntakeSheetPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    const QStringList words = generateMnemonic();
    vault_test::run(IdentityService::createIdentity(words));
    vault_test::run(store().savePin(QStringLiteral("2580")));
    AppFlags::setOnboarded();
    AppFlags::setNameOfferAsked();
    const QString envelope = sealedFor(
        words, QStringLiteral("Meet at nine by the north gate of the old market, bring the printed map and the "
                              "spare key; if it rains we go to the cafe on the corner instead.\nSecond line"));
    ASSERT_FALSE(envelope.isEmpty());
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
    };
    const Look looks[] = {{"light", 1.0, "en"}, {"dark", 1.0, "en"}, {"light", 1.4, "en"},
                          {"dark", 1.4, "en"},  {"light", 1.0, "ar"}, {"dark", 1.4, "ar"}};
    for (const QSize size : {QSize(1000, 760), QSize(420, 760)}) {
        for (const Look &look : looks) {
            restartIn(look.theme, look.scale, look.locale, size);
            ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
            ASSERT_TRUE(typePin(QStringLiteral("2580")));
            ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
            QGuiApplication::clipboard()->setText(envelope);
            waitUntil([] { return false; }, 300);
            if (!root->findChild<QWidget *>(QStringLiteral("intakeRows")))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(waitUntil([&] { return root->findChild<QWidget *>(QStringLiteral("intakeRows")); }));
            waitUntil([] { return false; }, 300);
            const QString name = QStringLiteral("intake-%1-%2-%3-%4.png")
                                     .arg(QString::fromLatin1(look.theme))
                                     .arg(look.scale)
                                     .arg(QString::fromLatin1(look.locale))
                                     .arg(size.width());
            EXPECT_TRUE(window->grab().save(QDir(out).filePath(name)));
        }
    }
}

} // namespace

namespace {

// Pictures of the welcome page, the shell and a chat for a person to look
// at: Bengali, Arabic and Persian, light and dark, text scale 1.0 and 1.4,
// wide and narrow. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='RoadTest.ScriptsPictures'
TEST_F(RoadTest, ScriptsPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    // The program's own fonts and palette for every widget, as main() sets them.
    facetkit::applyAppTheme(*qApp);
    struct Look {
        const char *theme;
        double scale;
    };
    const Look looks[] = {{"light", 1.0}, {"dark", 1.0}, {"light", 1.4}, {"dark", 1.4}};
    auto save = [&](const QString &what, const char *locale, const Look &look, QSize size) {
        waitUntil([] { return false; }, 400);
        const QString name = QStringLiteral("%1-%2-%3-%4-%5.png")
                                 .arg(what, QString::fromLatin1(locale), QString::fromLatin1(look.theme))
                                 .arg(look.scale)
                                 .arg(size.width());
        EXPECT_TRUE(window->grab().save(QDir(out).filePath(name)));
    };
    for (const char *locale : {"bn", "ar", "fa"}) {
        for (const Look &look : looks) {
            // A fresh profile: the welcome page.
            restartIn(look.theme, look.scale, locale, QSize(420, 760));
            ASSERT_TRUE(shown(QStringLiteral("welcomeScreen")));
            save(QStringLiteral("welcome"), locale, look, window->size());
        }
    }
    const QStringList words = generateMnemonic();
    vault_test::run(IdentityService::createIdentity(words));
    vault_test::run(store().savePin(QStringLiteral("2580")));
    AppFlags::setOnboarded();
    AppFlags::setNameOfferAsked();
    for (const char *locale : {"bn", "ar", "fa"}) {
        for (const Look &look : looks) {
            for (const QSize size : {QSize(1000, 760), QSize(420, 760)}) {
                restartIn(look.theme, look.scale, locale, size);
                ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
                ASSERT_TRUE(typePin(QStringLiteral("2580")));
                ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
                save(QStringLiteral("shell"), locale, look, size);
                auto *notesRow = shown(QStringLiteral("chatRow:") + shell()->keys()->address());
                ASSERT_TRUE(notesRow);
                QTest::mouseClick(notesRow, Qt::LeftButton, {}, notesRow->rect().center());
                ChatScreen *notes = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    notes = screenOf(shell()->keys()->address());
                    return notes && notes->isVisible();
                }));
                if (auto *field = notes->findChild<QPlainTextEdit *>(QStringLiteral("composer_input"))) {
                    QStringList lines;
                    for (int i = 0; i < 14; ++i)
                        lines << QStringLiteral("خط %1 — line %1").arg(i);
                    field->setPlainText(lines.join(QLatin1Char('\n')));
                }
                save(QStringLiteral("chat"), locale, look, size);
            }
        }
    }
}

} // namespace

namespace {

// Pictures of the composer's action button, the recording overlay pressed
// and locked, the attach menu, the row over the composer in its forms, the
// chat menu, the microphone sheet and the peer sheets: light and dark, text
// scale 1.0 and 1.4, English, Arabic and Bengali. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='RoadTest.ComposerPictures'
TEST_F(RoadTest, ComposerPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    facetkit::applyAppTheme(*qApp);
    auto script = std::make_shared<composer_test::FakeRecorder::Script>();
    AudioRecorderService::setRecorderFactory([script] { return std::make_unique<composer_test::FakeRecorder>(script); });
    platform::PluginRegistry registry;
    lexcheck::LexcheckPlugin::registerWith(registry.registrarFor(QStringLiteral("LexcheckPlugin")));
    const QStringList words = generateMnemonic();
    vault_test::run(IdentityService::createIdentity(words));
    vault_test::run(store().savePin(QStringLiteral("2580")));
    AppFlags::setOnboarded();
    AppFlags::setNameOfferAsked();
    const QString peer = identityKeysFromSeed(QByteArray(64, 'p')).address();
    vault_test::run(ChatStore::instance().addOutgoing(QStringLiteral("ARMOR"), peer, QStringLiteral("hello")));
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
    };
    const Look looks[] = {{"light", 1.0, "en"}, {"dark", 1.0, "en"}, {"light", 1.4, "en"},
                          {"dark", 1.4, "ar"},  {"light", 1.0, "ar"}, {"light", 1.4, "bn"}};
    for (const Look &look : looks) {
        restartIn(look.theme, look.scale, look.locale, QSize(1000, 760));
        ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
        ASSERT_TRUE(typePin(QStringLiteral("2580")));
        ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
        const auto save = [&](const char *what) {
            waitUntil([] { return false; }, 400);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QString name = QStringLiteral("%1-%2-%3-%4.png")
                                     .arg(QString::fromLatin1(what), QString::fromLatin1(look.locale),
                                          QString::fromLatin1(look.theme))
                                     .arg(look.scale);
            EXPECT_TRUE(window->grab().save(QDir(out).filePath(name)));
        };
        const auto closeTop = [&] {
            if (root->navigator()->routes().size() > 1)
                topRoute()->pop();
            waitUntil([&] { return root->navigator()->routes().size() == 1; });
        };
        auto *peerRow = shown(QStringLiteral("chatRow:") + peer);
        ASSERT_TRUE(peerRow);
        QTest::mouseClick(peerRow, Qt::LeftButton, {}, peerRow->rect().center());
        ChatScreen *chat = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            chat = screenOf(peer);
            return chat && chat->isVisible() && chat->messages();
        }));
        ChatScreenChrome *chrome = ChatScreenChrome::of(chat);
        facetkit::ChatComposer *composer = chrome->composer()->composer();
        save("composer");

        // The recording overlay while the press is held, then locked.
        QWidget *button = chrome->actionButton();
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(waitUntil([&] { return composer->voiceOverlay() && chrome->media()->amplitude(); }));
        QTest::qWait(1100);
        QTest::mouseMove(button, button->rect().center() + QPoint(look.locale == std::string("ar") ? 60 : -60, 0));
        save("voice-pressing");
        QTest::mouseMove(button, button->rect().center() + QPoint(0, -90));
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center() + QPoint(0, -90));
        save("voice-locked");
        platform::spawn(chrome->media()->cancelRecording(), QStringLiteral("pictures"));
        ASSERT_TRUE(waitUntil([&] { return !composer->voiceOverlay(); }));

        QWidget *attach = composer->attachButton();
        QTest::mouseClick(attach, Qt::LeftButton, {}, attach->rect().center());
        ASSERT_TRUE(shown(QStringLiteral("attachMenu")));
        save("attach-menu");
        closeTop();

        click(ChatScreenChrome::of(chat)->frame()->appBar()->moreButton());
        ASSERT_TRUE(shown(QStringLiteral("chatMenu")));
        save("chat-menu");
        closeTop();

        click(ChatScreenChrome::of(chat)->frame()->appBar()->titleControl());
        waitUntil([&] { return root->navigator()->routes().size() > 1; });
        save("peer-preview");
        closeTop();

        showVoiceError(chat, VoiceRecorderError(VoiceRecorderErrorKind::permissionDenied));
        ASSERT_TRUE(shown(QStringLiteral("accessSheet")));
        save("microphone-sheet");
        closeTop();

        // The row over the composer: the format toolbar, "Edit table" and
        // the spelling suggestions.
        platform::ui::TextController *controller = composer->controller();
        composer->field()->setFocus();
        controller->setValue({QStringLiteral("Meet helo at nine"), platform::ui::TextSelection::range(0, 4)});
        save("row-format");
        controller->setValue({QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |"),
                              platform::ui::TextSelection::collapsed(3)});
        save("row-table");
        controller->setValue({QStringLiteral("Meet helo at nine"), platform::ui::TextSelection::collapsed(7)});
        waitUntil([&] { return chrome->accessory()->current().kind == AccessoryKind::spellingToolbar; }, 5000);
        save("row-spelling");
        controller->setValue({});
    }
    AudioRecorderService::setRecorderFactory({});
    platform::Messenger::instance().setHandler(platform::Side::host, lexcheck::LexcheckPlugin::channelName(), {});
}

} // namespace
