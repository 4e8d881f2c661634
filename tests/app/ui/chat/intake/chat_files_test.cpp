// Files in a chat as the screens show them: the progress sheet on a fake
// clock, the question before sealing, the intake sheet of a received file,
// the save panel, the menu's file entries and drops outside a chat, over the
// real container code and stores. What the flows do below the sheets is
// held by tests/app/services/file_flows_test.cpp.
#include "app/ui/chat/intake/chat_files.h"

#include "app/services/app_flags.h"
#include "app/ui/shared/file_progress.h"
#include "app/ui/shared/file_size.h"

#include "app/crypto/cvf.h"
#include "app/crypto/test_identities.h"
#include "app/facetkit/check_row.h"
#include "app/facetkit/linear_progress.h"
#include "app/facetkit/settings.h"
#include "app/generated/app_localizations.h"
#include "app/services/cvf_intake.h"
#include "app/services/file_flows_test_support.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/shared/share_service.h"
#include "app/ui/shared/shared_test_support.h"
#include "platform/core/private_files.h"
#include "app/ui/chat/intake/drop_test_support.h"
#include "app/ui/chat/started_task.h"
#include "app/ui/shared/file_manager_test_support.h"
#include "app/ui/shared/file_progress_test_support.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QUrl>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>

using namespace corvane;
using test_identities::alice;
using test_identities::bob;
using test_identities::carol;
using file_progress_test::GatedTask;
using file_progress_test::nextFrame;
using testing_support::Started;
using testing_support::waitUntil;
using vault_test::run;

namespace {

class ChatFilesTest : public file_flows_test::ArchiveVaultTest, protected file_progress_test::SheetWindow {
protected:
    void SetUp() override
    {
        ArchiveVaultTest::SetUp();
        win = std::make_unique<shared_test::Window>();
    }
    void TearDown() override
    {
        win.reset();
        ArchiveVaultTest::TearDown();
    }
};

// ---- sealing a file for a chat ----

// The question before sealing as the chat shows it; what each answer leads
// to below the sheet is held by the file flows' own tests.
TEST_F(ChatFilesTest, TheSealingQuestionNamesTheFileAndTheChat)
{
    struct Case {
        const char *what;
        bool notes;
        bool tick;
        bool cancel;
        bool folder; // cannot be sealed: told with the encryptionError toast
    };
    const Case cases[] = {
        {"confirmed for a peer", false, false, false, false},
        {"notes, ticked and cancelled", true, true, true, false},
        {"a folder", false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString peer = c.notes ? alice().address() : bob().address();
        QString file = dir.filePath(QStringLiteral("src/report.pdf"));
        if (c.folder) {
            QFile::remove(file);
            ASSERT_TRUE(QDir().mkpath(file));
        } else {
            QDir(file).removeRecursively();
            file = source(QStringLiteral("report.pdf"), "content");
        }
        const qsizetype before = files(peer).size();
        Started<void> sealing(encryptFileFor(page(), alice(), peer, QStringLiteral("Bob"), file));
        ASSERT_TRUE(waitUntil([&] { return win->button(QStringLiteral("Encrypt")) != nullptr; }));
        EXPECT_EQ(label("sheetTitle"), QStringLiteral("Encrypt file?"));
        EXPECT_EQ(label("sheetMessage"),
                  c.notes ? QStringLiteral("\"report.pdf\" will be encrypted into a .cvf container that only you can "
                                           "open.")
                          : QStringLiteral("\"report.pdf\" will be encrypted into a .cvf container that only \"Bob\" "
                                           "and you can open."));
        auto *dontShow = win->find<facetkit::CheckRow>(QStringLiteral("dontShowAgain"));
        ASSERT_NE(dontShow, nullptr);
        EXPECT_FALSE(dontShow->isChecked());
        if (c.tick)
            dontShow->box()->click();
        win->button(c.cancel ? QStringLiteral("Cancel") : QStringLiteral("Encrypt"))->click();
        ASSERT_TRUE(sealing.finish());
        EXPECT_FALSE(sealing.error());
        EXPECT_EQ(sheetsOpen(), 0);
        // Ticked but cancelled: asked again next time.
        EXPECT_FALSE(AppFlags::skipEncryptFileConfirm());
        const QStringList toasts = win->toasts();
        EXPECT_EQ(!toasts.isEmpty() && toasts.first().startsWith(QStringLiteral("Encryption error: ")), c.folder)
            << toasts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(files(peer).size() - before, c.cancel || c.folder ? 0 : 1);
        qDeleteAll(win->window->findChildren<facetkit::AppToastPill *>());
    }
}

// ---- receiving ----

class CvfReceiveTest : public ChatFilesTest {
protected:
    void SetUp() override
    {
        ChatFilesTest::SetUp();
        run(store().saveContacts({Contact{QStringLiteral("Bob"), bob().address()}}));
        ShareService::setInstance(share);
        AppFlags::setRelockSeconds(0);
    }
    void TearDown() override
    {
        ShareService::setInstance(nullptr);
        AppFlags::setContactsOnlyIntake(false);
        ChatFilesTest::TearDown();
    }

    QFileDialog *savePanel()
    {
        QFileDialog *panel = nullptr;
        waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
                    panel = dialog;
            }
            return panel != nullptr;
        });
        return panel;
    }
    // Types `path` into the panel's name field as a person would, once the
    // panel has listed its folder (which may put its own name back).
    static void typeName(QFileDialog *panel, const QString &path)
    {
        panel->selectFile(path);
        waitUntil([] { return false; }, 100);
        if (auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
    }
    void answerPanel(QFileDialog *panel, const std::optional<QString> &target)
    {
        if (target) {
            typeName(panel, *target);
            QMetaObject::invokeMethod(panel, "accept");
        } else {
            QMetaObject::invokeMethod(panel, "reject");
        }
    }

    // Answers the next file sheet, which names `name`, with "Go to
    // message"; how many routes were open above the page while it showed
    // (-1: it never showed).
    qsizetype goToMessage(const char *name)
    {
        if (!waitUntil([&] { return win->button(QStringLiteral("Go to message")) != nullptr; }))
            return -1;
        EXPECT_TRUE(shownText().contains(QString::fromLatin1(name)));
        const qsizetype open = sheetsOpen();
        win->button(QStringLiteral("Go to message"))->click();
        win->settle();
        return open;
    }
    // The recipient picker once it shows its chats; none if it never does.
    ChatSearchScreen *shownPicker() const
    {
        ChatSearchScreen *picker = nullptr;
        waitUntil([&] {
            for (ChatSearchScreen *search : win->window->findChildren<ChatSearchScreen *>()) {
                if (search->isLoaded() && search->isVisible())
                    picker = search;
            }
            return picker != nullptr;
        });
        return picker;
    }

    // Every label's text in the window, for the sheets' messages.
    QString shownText() const
    {
        QStringList out;
        for (QLabel *l : win->window->findChildren<QLabel *>()) {
            if (l->isVisible())
                out << l->text();
        }
        for (facetkit::SettingsListRow *row : win->window->findChildren<facetkit::SettingsListRow *>()) {
            if (row->isVisible())
                out << row->options().title << row->options().value;
        }
        QString text = out.join(QLatin1Char('\n'));
        text.remove(QChar(0x2068));
        text.remove(QChar(0x2069));
        return text;
    }

    // The share sheet: notes the file it is handed and the name offered.
    struct FakeShare : ShareService {
        QString path;
        QStringList names;
        QCoro::Task<ShareResult> share(Request request) override
        {
            path = request.content.files.value(0).path;
            names = request.content.fileNameOverrides;
            co_return ShareResult::shared;
        }
    };
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
};

// What the file flows tell, as the chat tells it: each notice as its toast
// (with the detail where it has one), a container for someone else as the
// "Failed to decrypt." sheet, and a decrypted copy handed to the share sheet
// under the name the message carries.
TEST_F(CvfReceiveTest, TheSurfaceTellsEachNoticeAsItsToastOrSheet)
{
    ChatFileSurface surface(page());
    struct Case {
        FileFlowNotice notice;
        const char *detail;
        const char *toast;
    };
    const Case cases[] = {
        {FileFlowNotice::encryptionFailed, "No space left", "Encryption error: No space left"},
        {FileFlowNotice::openFailed, "", "Failed to open the file"},
        {FileFlowNotice::saveFailed, "", "Failed to save the file"},
        {FileFlowNotice::saved, "/home/a/plan.txt", "File saved: /home/a/plan.txt"},
        {FileFlowNotice::senderBlocked, "", "Message rejected: the sender is blocked"},
        {FileFlowNotice::unknownSender, "", "Message rejected: the sender is not in your contacts"},
        {FileFlowNotice::missingOnDevice, "", "The file is not on this device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toast);
        qDeleteAll(win->window->findChildren<facetkit::AppToastPill *>());
        surface.tell(c.notice, QString::fromUtf8(c.detail));
        EXPECT_EQ(win->toasts(), QStringList{QString::fromUtf8(c.toast)});
    }
    qDeleteAll(win->window->findChildren<facetkit::AppToastPill *>());

    Started<void> notForUs(surface.tellNotForUs());
    ASSERT_TRUE(waitUntil([&] { return win->button(QStringLiteral("Close")) != nullptr; }));
    EXPECT_TRUE(label("sheetMessage").startsWith(QStringLiteral("Failed to decrypt.")))
        << label("sheetMessage").toStdString();
    win->button(QStringLiteral("Close"))->click();
    ASSERT_TRUE(notForUs.finish());
    EXPECT_TRUE(win->toasts().isEmpty());

    const QString file = source(QStringLiteral("decrypted-copy"), "the plan");
    // The share sheet holds the dialog gate a moment on the clock.
    Started<void> sharing(surface.shareFile(file, QStringLiteral("plan.txt")));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(250));
        return sharing.done();
    }));
    ASSERT_TRUE(sharing.finish());
    EXPECT_EQ(share->path, file);
    EXPECT_EQ(share->names, QStringList{QStringLiteral("plan.txt")});
}

TEST_F(CvfReceiveTest, ImportShowsTheFileGoesToItsMessageAndDecryptsTheDroppedFile)
{
    const QByteArray content = "the file's content";
    const QString container =
        sealed(bob(), {alice().address()}, QStringLiteral("report.pdf"), content, QStringLiteral("  see this  "));

    Started<std::optional<QString>> first(importCvf(page(), alice(), container));
    ASSERT_TRUE(waitUntil([&] { return win->button(QStringLiteral("Go to message")) != nullptr; }));
    const QString text = shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("Encrypted file")));
    EXPECT_TRUE(text.contains(QStringLiteral("report.pdf")));
    EXPECT_TRUE(text.contains(formatFileSize(content.size())));
    EXPECT_TRUE(text.contains(QStringLiteral("see this")));
    win->button(QStringLiteral("Go to message"))->click();
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(first.result());
    EXPECT_EQ(*first.result(), bob().address());
    const QList<ChatMessage> stored = files(bob().address());
    ASSERT_EQ(stored.size(), 1);
    ASSERT_TRUE(ChatHighlight::pending().value());
    EXPECT_EQ(*ChatHighlight::pending().value(), (HighlightRequest{stored[0].id, bob().address()}));
    ASSERT_EQ(archiveFiles().size(), 1);

    // The same container again: the earlier message, one archive copy; its
    // archive copy gone, "Decrypt to folder…" still opens the dropped file.
    win->settle();
    const std::optional<QString> copy = run(storedCvfFile(page(), bob().address(), stored[0]));
    ASSERT_TRUE(copy);
    Started<std::optional<QString>> again(importCvf(page(), alice(), container));
    ASSERT_TRUE(waitUntil([&] { return win->button(QStringLiteral("Decrypt to folder…")) != nullptr; }));
    EXPECT_EQ(files(bob().address()).size(), 1);
    EXPECT_EQ(archiveFiles().size(), 1);
    ASSERT_TRUE(QFile::remove(*copy));
    win->button(QStringLiteral("Decrypt to folder…"))->click();
    QFileDialog *panel = savePanel();
    ASSERT_TRUE(panel);
    const QString target = dir.filePath(QStringLiteral("saved.pdf"));
    answerPanel(panel, target);
    ASSERT_TRUE(again.finish());
    EXPECT_EQ(*again.result(), std::nullopt);
    EXPECT_EQ(vault_test::readFile(target), content);
    EXPECT_TRUE(win->toasts().contains(QStringLiteral("File saved: ") + target));

    // The archive copy is gone: the finder alone tells nothing, the menu's
    // lookup tells.
    win->settle();
    EXPECT_EQ(run(findStoredCvf(bob().address(), stored[0])), std::nullopt);
    EXPECT_FALSE(win->toasts().contains(QStringLiteral("The file is not on this device")));
    EXPECT_EQ(run(storedCvfFile(page(), bob().address(), stored[0])), std::nullopt);
    EXPECT_TRUE(win->toasts().contains(QStringLiteral("The file is not on this device")));
    ChatMessage hostile = stored[0];
    hostile.cvfName = QStringLiteral("../../escape.cvf");
    EXPECT_EQ(run(findStoredCvf(bob().address(), hostile)), std::nullopt);
}

// A name whose override would read "invoiceexe.png": the sheet's file rows
// show it with a mark where the control is; the message keeps the name as
// it came.
TEST_F(CvfReceiveTest, TheSheetShowsANamesDirectionControls)
{
    const QString name = QStringLiteral("invoice\u202Egnp.exe");
    const QString container =
        sealed(bob(), {alice().address()}, name, "MZ", QStringLiteral("open \u202Efdp.exe"));
    Started<std::optional<QString>> import(importCvf(page(), alice(), container));
    ASSERT_TRUE(waitUntil([&] { return win->button(QStringLiteral("Go to message")) != nullptr; }));
    const QString text = shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("invoice\uFFFDgnp.exe"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("open \uFFFDfdp.exe"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x202E)));
    win->button(QStringLiteral("Go to message"))->click();
    ASSERT_TRUE(import.finish());
    const QList<ChatMessage> stored = files(bob().address());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].fileName, name);
}

TEST_F(CvfReceiveTest, OverwritingAnExistingFileAsksFirst)
{
    const QString container = sealed(bob(), {alice().address()}, QStringLiteral("plain.txt"), "new content");
    const QString target = dir.filePath(QStringLiteral("existing.txt"));
    vault_test::writeFile(target, "earlier");
    Started<void> saving(deliverDecrypted(page(), std::nullopt, alice(), container));
    QFileDialog *panel = savePanel();
    ASSERT_TRUE(panel);
    // The panel's question, answered as the person would.
    QStringList asked;
    const auto answerQuestion = [&](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&asked, button] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
                    asked.append(box->text());
                    box->button(button)->click();
                }
            }
        });
    };
    // As answerPanel, with the question answered once the panel asks it.
    const auto choose = [&](QMessageBox::StandardButton button) {
        typeName(panel, target);
        answerQuestion(button);
        QMetaObject::invokeMethod(panel, "accept");
    };
    choose(QMessageBox::No);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(QStringLiteral("existing.txt")));
    EXPECT_TRUE(panel->isVisible());
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(vault_test::readFile(target), QByteArray("earlier"));

    choose(QMessageBox::Yes);
    ASSERT_TRUE(saving.finish());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(vault_test::readFile(target), QByteArray("new content"));
}

TEST_F(CvfReceiveTest, TheMenuFileEntriesSaveRevealAndTellAMissingFile)
{
    const QByteArray content = "plan for the week";
    const QString container = sealed(bob(), {alice().address()}, QStringLiteral("plan.txt"), content);
    const CvfInfo info = run(readCvfInfo(container, alice()));
    run(intakeIncomingCvf(info, alice().address(), container));
    const QList<ChatMessage> stored = files(bob().address());
    ASSERT_EQ(stored.size(), 1);

    // Decrypt and save: the original bytes where the panel says.
    Started<void> saving(saveDecryptedFile(page(), alice(), stored[0], bob().address()));
    QFileDialog *panel = savePanel();
    ASSERT_TRUE(panel);
    const QString target = dir.filePath(QStringLiteral("saved-plan.txt"));
    answerPanel(panel, target);
    ASSERT_TRUE(saving.finish());
    EXPECT_EQ(vault_test::readFile(target), content);

    // Show in folder: the stored container, selected.
    if (QDBusConnection::sessionBus().isConnected()) {
        shared_test::FileManagerStandIn manager;
        ASSERT_TRUE(manager.publish());
        run(revealCvf(page(), stored[0], bob().address()));
        const std::optional<QString> copy = run(findStoredCvf(bob().address(), stored[0]));
        ASSERT_TRUE(copy);
        EXPECT_EQ(manager.shown, QList<QStringList>{{QUrl::fromLocalFile(*copy).toString(QUrl::FullyEncoded)}});
    }

    // A message whose stored file is gone: every file entry tells so.
    ChatMessage gone = stored[0];
    gone.cvfName = QStringLiteral("gone.cvf");
    const std::function<QCoro::Task<void>()> entries[] = {
        [&] { return saveDecryptedFile(page(), alice(), gone, bob().address()); },
        [&] { return shareDecryptedFile(page(), alice(), gone, bob().address()); },
        [&] { return revealCvf(page(), gone, bob().address()); },
    };
    for (const auto &entry : entries) {
        qDeleteAll(win->window->findChildren<facetkit::AppToastPill *>());
        run(entry());
        EXPECT_TRUE(win->toasts().contains(QStringLiteral("The file is not on this device")));
    }
    EXPECT_TRUE(share->path.isEmpty());
}

TEST_F(CvfReceiveTest, DroppedBatchTakesContainersInOrderAndSkipsWhatIsNoRegularFile)
{
    // Only missing paths: nothing at all.
    QStringList opened;
    OpenChatCallback open = [&](QString peer) -> QCoro::Task<void> {
        opened << peer;
        co_return;
    };
    run(routeDroppedFilesOutsideChat(page(), alice(), open,
                                     {dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("gone2"))}));
    EXPECT_EQ(sheetsOpen(), 0);
    EXPECT_TRUE(opened.isEmpty());

    const QString one = sealed(bob(), {alice().address()}, QStringLiteral("one.txt"), "1");
    const QString two = sealed(bob(), {alice().address()}, QStringLiteral("two.txt"), "2");
    const QStringList plain = {source(QStringLiteral("a.txt"), "a"), source(QStringLiteral("b.txt"), "b"),
                               source(QStringLiteral("c.txt"), "c")};
    AppFlags::setSkipEncryptFileConfirm();
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "picked" : "picker cancelled");
        opened.clear();
        // A folder in the middle of the batch is passed over with one toast.
        const QString folder = dir.filePath(QStringLiteral("folder"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const qsizetype told = win->toasts().count(QStringLiteral("Failed to open the file"));
        Started<void> routing(routeDroppedFilesOutsideChat(
            page(), alice(), open,
            {dir.filePath(QStringLiteral("gone")), one, plain[0], folder, two, plain[1], plain[2]}));
        EXPECT_EQ(win->toasts().count(QStringLiteral("Failed to open the file")), told + 1);
        for (const char *name : {"one.txt", "two.txt"})
            EXPECT_EQ(goToMessage(name), 1);
        // Then the one recipient picker for the three other files.
        ChatSearchScreen *picker = shownPicker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(opened, (QStringList{bob().address(), bob().address()}));
        if (pick) {
            QTest::keyClicks(picker->searchEdit(), "Bob");
            QTest::keyClick(picker->searchEdit(), Qt::Key_Return);
        } else {
            QTest::keyClick(picker->searchEdit(), Qt::Key_Escape);
        }
        ASSERT_TRUE(routing.finish());
        EXPECT_FALSE(routing.error());
        QStringList sealedNames;
        for (const ChatMessage &message : files(bob().address())) {
            if (message.outgoing)
                sealedNames << message.fileName.value_or(QString());
        }
        if (pick) {
            EXPECT_EQ(opened, (QStringList{bob().address(), bob().address(), bob().address()}));
            EXPECT_EQ(sealedNames, (QStringList{"a.txt", "b.txt", "c.txt"}));
        } else {
            EXPECT_EQ(opened.size(), 2);
            EXPECT_TRUE(sealedNames.isEmpty());
        }
        win->settle();
    }
    // The containers were taken in once each, whatever the repeats.
    EXPECT_EQ(files(bob().address()).size(), 5);
}

// The same batch dropped on the chats list of a narrow window, where a chat
// is a page pushed over the list and opening it completes only when that
// page closes: the three files are sealed, in drop order and each under
// its progress sheet, with the picked chat's page open, and that page is
// still there afterwards. Each container opens for the picked peer.
TEST_F(CvfReceiveTest, ADropOnTheChatsListInOnePaneSealsWithThePickedChatOpen)
{
    AppFlags::setSkipEncryptFileConfirm();
    // Bob's chat is in the list, so the picker offers it.
    run(ChatStore::instance().addOutgoing(QStringLiteral("armor"), bob().address(), QStringLiteral("hi")));
    platform::Observable<bool> active{true};
    ChatListScreenFields fields{alice()};
    fields.active = &active;
    auto *screen = new ChatListScreen(fields);
    page()->layout()->addWidget(screen);
    win->window->resize(500, 700);
    win->settle();

    // What each sheet pushed over the window finds under it: the peer of
    // the chat page below a progress sheet, and how often the picker came.
    struct Seen {
        QString title;
        QString chatBelow;
    };
    QList<Seen> progress;
    int pickers = 0;
    QObject watching; // goes before what it fills
    QObject::connect(win->root, &platform::ui::Navigator::routesChanged, &watching, [&] {
        QString chatBelow;
        for (platform::ui::Route *route : win->root->routes()) {
            if (auto *chat = route->findChild<ChatScreen *>())
                chatBelow = chat->fields().peer;
            if (auto *search = route->findChild<ChatSearchScreen *>(); search && !search->property("seen").toBool()) {
                search->setProperty("seen", true);
                ++pickers;
            }
            QWidget *sheet = route->findChild<QWidget *>(QStringLiteral("fileProgressSheet"));
            if (!sheet || sheet->property("seen").toBool())
                continue;
            sheet->setProperty("seen", true);
            auto *title = sheet->findChild<QLabel *>(QStringLiteral("fileProgressTitle"));
            progress.append({title ? title->text() : QString(), chatBelow});
        }
    });

    const QString one = sealed(carol(), {alice().address()}, QStringLiteral("one.txt"), "1");
    const QString two = sealed(carol(), {alice().address()}, QStringLiteral("two.txt"), "2");
    const QList<QByteArray> contents{"first file", "second file", "third file"};
    const QStringList plain{source(QStringLiteral("a.txt"), contents[0]), source(QStringLiteral("b.txt"), contents[1]),
                            source(QStringLiteral("c.txt"), contents[2])};
    FileDropTarget *list = nullptr;
    for (FileDropTarget *target : screen->findChildren<FileDropTarget *>()) {
        if (target->isVisible())
            list = target;
    }
    ASSERT_TRUE(list);
    ASSERT_TRUE(drop_test::dropOnto(list, {one, plain[0], two, plain[1], plain[2]}));

    for (const char *name : {"one.txt", "two.txt"})
        EXPECT_GE(goToMessage(name), 1);
    ChatSearchScreen *picker = shownPicker();
    ASSERT_TRUE(picker);
    QTest::keyClicks(picker->searchEdit(), "Bob");
    QTest::keyClick(picker->searchEdit(), Qt::Key_Return);

    QList<ChatMessage> outgoing;
    ASSERT_TRUE(waitUntil(
        [&] {
            outgoing.clear();
            for (const ChatMessage &message : files(bob().address())) {
                if (message.outgoing)
                    outgoing.append(message);
            }
            return outgoing.size() == 3 && progress.size() == 3 && !progressSheet();
        },
        20000));
    EXPECT_EQ(pickers, 1);
    for (const Seen &sheet : progress) {
        EXPECT_EQ(sheet.title, QStringLiteral("Encrypting file\u2026"));
        EXPECT_EQ(sheet.chatBelow, bob().address());
    }
    ASSERT_EQ(win->root->routes().size(), 2);
    auto *open = win->root->routes().last()->findChild<ChatScreen *>();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->fields().peer, bob().address());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outgoing[i].fileName, QFileInfo(plain[i]).fileName());
        const std::optional<QString> container = run(findStoredCvf(bob().address(), outgoing[i]));
        ASSERT_TRUE(container);
        const QString opened = dir.filePath(QStringLiteral("opened-%1").arg(i));
        run(decryptCvf(*container, opened, bob()));
        EXPECT_EQ(vault_test::readFile(opened), contents[i]);
    }
    // The two containers went to their sender's chat, nothing else.
    EXPECT_EQ(files(carol().address()).size(), 2);
    EXPECT_TRUE(win->toasts().isEmpty());
}

// Pictures of the file's sheet for a person to look at. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='CvfReceiveTest.SheetPictures'
TEST_F(CvfReceiveTest, SheetPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    const QString container =
        sealed(bob(), {alice().address()}, QStringLiteral("Quarterly report for the board, final version.pdf"),
               QByteArray(3 << 20, 'x'), QStringLiteral("The numbers we talked about on Monday."));
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
        int width;
    };
    const Look looks[] = {{"light", 1.0, "en", 800}, {"dark", 1.0, "en", 800}, {"light", 1.4, "en", 420},
                          {"dark", 1.4, "ar", 800},  {"light", 1.0, "ar", 420}, {"dark", 1.4, "bn", 420}};
    for (const Look &look : looks) {
        win.reset();
        win = std::make_unique<shared_test::Window>(QString::fromLatin1(look.locale));
        shared_test::dressForPicture(win->window.get(), look.theme, look.scale, look.locale);
        win->window->resize(look.width, 700);
        Started<std::optional<QString>> importing(importCvf(page(), alice(), container));
        ASSERT_TRUE(waitUntil([&] { return win->find(QStringLiteral("intakeFirstButton")) != nullptr; }));
        nextFrame();
        shared_test::Window::settle();
        const QString name = QStringLiteral("cvf-sheet-%1-%2-%3-%4")
                                 .arg(QString::fromLatin1(look.theme))
                                 .arg(look.scale)
                                 .arg(QString::fromLatin1(look.locale))
                                 .arg(look.width);
        EXPECT_TRUE(win->window->grab().save(QDir(out).filePath(name + QStringLiteral(".png"))));
        win->find<QAbstractButton>(QStringLiteral("intakeFirstButton"))->click();
        ASSERT_TRUE(importing.finish());
    }
}


TEST(SanitizeFileNameTest, HugeNamesAreCutToTheLimitKeepingTheExtension)
{
    const QString huge = QString(64000, QChar(0x00e9)) + QStringLiteral(".pdf");
    const QString cut = platform::sanitizeFileName(huge);
    EXPECT_EQ(cut.toUtf8().size(), 254); // 125 two-byte letters and ".pdf"
    EXPECT_TRUE(cut.endsWith(QLatin1String(".pdf")));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100);
    const QString emojiCut = platform::sanitizeFileName(emoji);
    EXPECT_EQ(emojiCut.toUtf8().size(), 252); // never half a pair
    EXPECT_EQ(emojiCut, emoji.left(126));
    EXPECT_EQ(platform::sanitizeFileName(QString(300, QLatin1Char('a'))), QString(255, QLatin1Char('a')));
}

// Pictures of the question and of both forms of the progress sheet for a
// person to look at: light and dark, text scale 1.0 and 1.4, English and
// Arabic. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='ChatFilesTest.SheetPictures'
TEST_F(ChatFilesTest, SheetPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
        int width;
    };
    const Look looks[] = {{"light", 1.0, "en", 800}, {"dark", 1.0, "en", 800},  {"light", 1.4, "en", 420},
                          {"dark", 1.4, "en", 800},  {"light", 1.0, "ar", 420}, {"dark", 1.4, "ar", 800},
                          {"dark", 1.4, "bn", 420}};
    const QString file = source(QStringLiteral("Quarterly report for the board, final version.pdf"), "x");
    for (const Look &look : looks) {
        win.reset();
        win = std::make_unique<shared_test::Window>(QString::fromLatin1(look.locale));
        shared_test::dressForPicture(win->window.get(), look.theme, look.scale, look.locale);
        win->window->resize(look.width, 700);
        const QString stem = QStringLiteral("%1-%2-%3-%4")
                                 .arg(QString::fromLatin1(look.theme))
                                 .arg(look.scale)
                                 .arg(QString::fromLatin1(look.locale))
                                 .arg(look.width);
        const auto shoot = [&](const QString &what) {
            nextFrame();
            shared_test::Window::settle();
            EXPECT_TRUE(win->window->grab().save(QDir(out).filePath(what + QLatin1Char('-') + stem + ".png")));
        };

        Started<void> asking(encryptFileFor(page(), alice(), bob().address(), QStringLiteral("Bob"), file));
        ASSERT_TRUE(waitUntil([&] { return win->find(QStringLiteral("dontShowAgain")) != nullptr; }));
        shoot(QStringLiteral("confirm"));
        win->find<QAbstractButton>(QStringLiteral("cancelButton"))->click();
        ASSERT_TRUE(asking.finish());

        const QString title = AppLocalizations::of(page()).encryptingFile();
        GatedTask open;
        Started<int> indeterminate(withFileProgress(page(), open.fn(), title));
        shoot(QStringLiteral("progress"));
        open.gate.finish();
        ASSERT_TRUE(indeterminate.finish());

        GatedTask measured;
        Started<int> bytes(withFileProgress(page(), measured.fn(), title, qint64(734) << 20));
        clock.advance(std::chrono::milliseconds(83000));
        measured.report(0.37);
        shoot(QStringLiteral("progress-bytes"));
        measured.gate.finish();
        ASSERT_TRUE(bytes.finish());
    }
}

} // namespace
