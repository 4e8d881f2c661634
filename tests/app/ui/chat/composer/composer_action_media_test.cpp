/*
 * Tests how captured photos and voice recordings become chat messages: the names they get, what is
 * sent, what is deleted and what the user is told on failure. The naming tests are plain function
 * calls under a fixed time zone. The others use the ComposerMedia fixture, which opens a chat on
 * the real stores while a channel handler stands in for the camera and a fake recorder for the
 * microphone. Results are read back from the message store, the temporary folder, and the sheets
 * and toasts in the window.
 */
#include "app/ui/chat/composer/composer_action_media.h"

#include "app/facetkit/chat_composer.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/conversation/chat_screen_chrome.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/chat/composer/composer_action.h"
#include "app/ui/chat/composer/fake_recorder.h"
#include "app/ui/chat/time_zone_scope.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "app/services/vault_test_support.h"
#include "app/ui/contacts/contacts_test_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <QTest>

using namespace corvane;
using composer_test::FakeRecorder;
using composer_test::voiceFilesIn;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

TEST(ComposerMediaNames, DatedNamesKeepTheCapturesExtension)
{
    // Set before the date below is built, because a QDateTime made without a time zone is read as
    // local time.
    testing_support::TimeZoneScope zone("Asia/Tokyo");
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 7, 12));
    // The extension is what follows the last dot of the file name, with its case kept:
    // "clip.take.mov" gives ".mov" and "capture.JPG" stays ".JPG". A dot in a folder such as "x.d"
    // does not count, a name without one gets no extension, and a trailing dot is kept.
    const struct {
        QString prefix;
        QString path;
        QString name;
    } cases[] = {
        {QStringLiteral("photo"), QStringLiteral("/tmp/x/capture.JPG"), QStringLiteral("photo_20250305_090712.JPG")},
        {QStringLiteral("video"), QStringLiteral("/tmp/x/clip.take.mov"), QStringLiteral("video_20250305_090712.mov")},
        {QStringLiteral("photo"), QStringLiteral("/tmp/x/capture"), QStringLiteral("photo_20250305_090712")},
        {QStringLiteral("photo"), QStringLiteral("/tmp/x.d/capture"), QStringLiteral("photo_20250305_090712")},
        {QStringLiteral("photo"), QStringLiteral("/tmp/x/capture."), QStringLiteral("photo_20250305_090712.")},
    };
    // Arabic and Bengali locales may write numbers with their own digits. File names have to keep
    // 0 to 9 under them too, so the same expected names are used for all three languages.
    for (const char *language : {"en_US", "ar_EG", "bn_BD"}) {
        LocaleScope locale{QLocale(QString::fromLatin1(language))};
        for (const auto &c : cases)
            EXPECT_EQ(capturedFileName(c.prefix, at, c.path), c.name) << language << " " << c.path.toStdString();
        EXPECT_EQ(voiceFileName(at), QStringLiteral("voice_20250305_090712.m4a")) << language;
    }
    // The name is of the local time where the capture is sent.
    const QDateTime utc = QDateTime(QDate(2025, 3, 5), QTime(0, 7, 12), Qt::UTC);
    // Tokyo is nine hours ahead of UTC, so 00:07:12 UTC becomes 09:07:12 and gives the same name
    // as the local time above.
    EXPECT_EQ(voiceFileName(utc.toLocalTime()), QStringLiteral("voice_20250305_090712.m4a"));
}

// A chat with a peer, on the real stores, its files sealed without asking.
class ComposerMedia : public contacts_test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // Moves temporary files into this test's own folder, so a check that no recording is left
        // behind sees just what the test produced. It has to precede anything that writes there.
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        runSync(SecureStore::instance().saveIdentity(keys, {}));
        runSync(ArchiveStore::instance().init(keys));
        AppFlags::setSkipEncryptFileConfirm();
        // The factory reads the script through this fixture, so it must not outlive the test;
        // TearDown resets it.
        AudioRecorderService::setRecorderFactory([this] { return std::make_unique<FakeRecorder>(script); });
    }
    void TearDown() override
    {
        // The camera handler and the recorder factory are process-wide and hold on to state of
        // this test, so they go first. The temporary base is put back last, after the base fixture
        // has finished with its files.
        platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/macos_camera"), {});
        AudioRecorderService::setRecorderFactory({});
        Fixture::TearDown();
        platform::setTemporaryBase({});
    }

    // The list shows a chat once it has a message, so one is stored first. It is a text message
    // and does not show up in fileMessages. The wait includes the contacts, which load separately
    // from the messages. Returns null if no row or screen appears.
    ChatScreen *openChat(const QString &peer)
    {
        runSync(ChatStore::instance().addOutgoing(QStringLiteral("-----ARMOR-----"), peer, QStringLiteral("hi")));
        auto *chats = new ChatListScreen(ChatListScreenFields{keys});
        showPage(chats);
        QWidget *row = chats_test::shownChatRow(chats, peer);
        if (!row)
            return nullptr;
        click(row);
        ChatScreen *chat = nullptr;
        waitUntil([&] {
            const QList<ChatScreen *> live = ChatScreen::liveScreens();
            chat = live.isEmpty() ? nullptr : live.last();
            return chat && chat->isVisible() && chat->messages() && chat->contactsLoaded();
        });
        return chat;
    }
    // Reads the store afresh on each call, so callers can compare counts from before and after an
    // action.
    QList<ChatMessage> fileMessages(const QString &peer) const
    {
        QList<ChatMessage> files;
        for (const ChatMessage &message : runSync(ChatStore::instance().messages(peer))) {
            if (message.isFile())
                files << message;
        }
        return files;
    }
    // The answer runs when the camera is called, not when it is installed. It may throw a
    // PlatformException, which stands for the host refusing the request.
    void cameraAnswers(std::function<QVariant()> answer)
    {
        platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/macos_camera"),
                                                   [answer](platform::MethodCall) -> QCoro::Task<QVariant> {
                                                       co_return answer();
                                                   });
    }

    // Shared with the recorders the factory makes, so it stays alive as long as one of them still
    // uses it.
    std::shared_ptr<FakeRecorder::Script> script = std::make_shared<FakeRecorder::Script>();
};

TEST_F(ComposerMedia, TheAttachMenuListsItsFourEntries)
{
    ChatScreen *chat = openChat(keys.address());
    ASSERT_TRUE(chat);
    click(ChatScreenChrome::of(chat)->composer()->composer()->attachButton());
    auto *menu = inTop<facetkit::AppBottomSheetMenu>(QStringLiteral("attachMenu"));
    ASSERT_TRUE(menu);
    QStringList labels;
    for (const facetkit::AppBottomSheetMenuItem *item : menu->items())
        labels << item->label();
    // Lists compare in order, so moving an entry fails here as much as renaming one.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Take photo"), QStringLiteral("Record video"), QStringLiteral("File"),
                                   QStringLiteral("Table")}));
}

// The cases run one after another in the same chat, so results are judged against counts taken
// just before each capture. Three error codes lead to the access sheet, while a busy camera and a
// missing handler end in the same toast.
TEST_F(ComposerMedia, CameraAnswers)
{
    enum class Outcome { sent, nothing, accessSheet, toast };
    const struct {
        const char *what;
        std::optional<QString> code; // the host's error; none: it answers `path`
        bool handler;
        bool givesFile;
        Outcome outcome;
    } cases[] = {
        {"a captured file is sent", std::nullopt, true, true, Outcome::sent},
        {"a cancelled capture sends nothing", std::nullopt, true, false, Outcome::nothing},
        {"busy", QStringLiteral("busy"), true, false, Outcome::toast},
        {"permission_denied", QStringLiteral("permission_denied"), true, false, Outcome::accessSheet},
        {"camera_access_denied", QStringLiteral("camera_access_denied"), true, false, Outcome::accessSheet},
        {"cameraPermission", QStringLiteral("cameraPermission"), true, false, Outcome::accessSheet},
        {"no camera at all", std::nullopt, false, false, Outcome::toast},
    };
    const QString peer = keys.address();
    ChatScreen *chat = openChat(peer);
    ASSERT_TRUE(chat);
    const QPointer<ChatScreen> screen(chat);
    int shotNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new file for each case: a sent capture is deleted, and one that was not sent must not
        // be mistaken for the next.
        const QString shot = dir.filePath(QStringLiteral("shot%1.JPG").arg(++shotNumber));
        vault_test::writeFile(shot, QByteArray(100, 's'));
        // Clears the handler of the previous case. The last case installs none, which is how a
        // platform without a camera looks to the caller.
        platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/macos_camera"), {});
        if (c.handler) {
            const std::optional<QString> code = c.code;
            const bool givesFile = c.givesFile;
            cameraAnswers([code, givesFile, shot]() -> QVariant {
                if (code)
                    throw platform::PlatformException(*code, QStringLiteral("refused"));
                return givesFile ? QVariant(shot) : QVariant();
            });
        }
        const qsizetype before = fileMessages(peer).size();
        const QStringList toastsBefore = toasts();
        bool done = false;
        // The screen and the flag are parameters, not captures, because a coroutine copies its
        // parameters into its own frame. Captures would live in the temporary lambda, which is
        // gone by the time the coroutine resumes.
        platform::spawn([](QPointer<ChatScreen> s, bool *flag) -> QCoro::Task<void> {
            co_await capturePhoto(s);
            *flag = true;
        }(screen, &done), QStringLiteral("test capture"));
        // With the access sheet the capture stays pending until the sheet is answered, so waiting
        // here would run into the timeout; that case waits after its answer instead.
        if (c.outcome != Outcome::accessSheet)
            ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
        switch (c.outcome) {
        case Outcome::sent: {
            ASSERT_EQ(fileMessages(peer).size(), before + 1);
            const QString name = fileMessages(peer).last().fileName.value_or(QString());
            EXPECT_TRUE(name.startsWith(QStringLiteral("photo_")) && name.endsWith(QStringLiteral(".JPG"))) << name.toStdString();
            EXPECT_FALSE(QFileInfo::exists(shot)) << "the capture is ours to delete";
            break;
        }
        case Outcome::nothing:
            EXPECT_EQ(fileMessages(peer).size(), before);
            EXPECT_EQ(top(), platform::ui::Route::of(chat));
            break;
        case Outcome::accessSheet: {
            auto *sheet = inTop(QStringLiteral("accessSheet"));
            ASSERT_TRUE(sheet);
            auto *title = sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), QStringLiteral("Camera access"));
            // This desktop has no privacy pane to open: Close alone.
            EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("confirmButton"))->isVisible());
            // Dismisses the sheet, which lets the pending capture finish; only then is it certain
            // that nothing was sent.
            EXPECT_TRUE(answer(false));
            ASSERT_TRUE(waitUntil([&] { return done; }));
            EXPECT_EQ(fileMessages(peer).size(), before);
            break;
        }
        case Outcome::toast:
            // A toast from an earlier case may still be showing with the same words, so the test
            // waits for the number to grow before looking at the text.
            EXPECT_TRUE(waitUntil([&] { return toasts().size() > toastsBefore.size(); }));
            EXPECT_TRUE(toasts().contains(QStringLiteral("Failed to open the file")));
            EXPECT_EQ(fileMessages(peer).size(), before);
            break;
        }
    }
}

TEST_F(ComposerMedia, AVoiceMessageWhoseChatWentIsDeletedNotSent)
{
    const QString folder = platform::privateTempRoot();
    const QString recording = folder + QStringLiteral("/voice_1765000000000.m4a");
    vault_test::writeFile(recording, "the user's voice");
    // The null pointer stands for a chat that was closed while the recording was finishing. No
    // chat was opened here, so the store is empty and a message sent by mistake would show in the
    // check below.
    runSync(sendVoice(QPointer<ChatScreen>(), RecordingResult{recording}));
    EXPECT_TRUE(voiceFilesIn(folder).isEmpty());
    EXPECT_TRUE(runSync(ChatStore::instance().messages(keys.address())).isEmpty());
}

// A refused permission is something the user can change, so it opens a sheet; the other failures
// show a toast.
TEST_F(ComposerMedia, VoiceErrorsAreTold)
{
    ChatScreen *chat = openChat(keys.address());
    ASSERT_TRUE(chat);
    showVoiceError(chat, VoiceRecorderError(VoiceRecorderErrorKind::permissionDenied));
    auto *sheet = inTop(QStringLiteral("accessSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Microphone access"));
    EXPECT_TRUE(answer(false));
    for (auto kind : {VoiceRecorderErrorKind::startFailed, VoiceRecorderErrorKind::stopFailed,
                      VoiceRecorderErrorKind::alreadyStopped}) {
        showVoiceError(chat, VoiceRecorderError(kind));
        EXPECT_EQ(toasts().count(QStringLiteral("Failed to send voice message")), 1);
        // Toasts stay for a while, so the pills are removed after each kind. Without that the
        // second kind would count 2, and the exact list at the end would hold old entries.
        for (facetkit::AppToastPill *pill : window->findChildren<facetkit::AppToastPill *>())
            delete pill;
    }
    // No microphone at all: nothing was going to be sent, so the toast says
    // what is missing.
    showVoiceError(chat, VoiceRecorderError(VoiceRecorderErrorKind::startFailed,
                                            std::make_exception_ptr(NoAudioInputError(QStringLiteral("none")))));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Microphone unavailable")});
}

// Press, hold and release on the real button: the overlay comes and goes,
// one voice message lands in Notes.
TEST_F(ComposerMedia, HoldingTheButtonSendsAVoiceMessage)
{
    ChatScreen *notes = openChat(keys.address());
    ASSERT_TRUE(notes);
    ChatScreenChrome *chrome = ChatScreenChrome::of(notes);
    facetkit::ChatComposer *composer = chrome->composer()->composer();
    QWidget *button = chrome->actionButton();
    // The action button takes the place of the send button while the field is empty, so it has to
    // be showing before it can be pressed.
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
    EXPECT_EQ(composer->actionButton(), button);
    EXPECT_FALSE(composer->sendButton()->isVisible());

    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    // An amplitude exists once recording is under way, so the hold that follows is not spent
    // waiting for the recorder to start.
    ASSERT_TRUE(waitUntil([&] { return composer->voiceOverlay() && chrome->media()->amplitude(); }));
    EXPECT_EQ(composer->voiceOverlay()->phase(), facetkit::VoiceRecordingPhase::pressing);
    // Holds the button for real time while events keep running, so the recorder and the overlay go
    // on working in between.
    QTest::qWait(1200);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_TRUE(waitUntil([&] { return fileMessages(keys.address()).size() == 1; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !composer->voiceOverlay(); }));
    const QString name = fileMessages(keys.address()).first().fileName.value_or(QString());
    // Eight digits for the date and six for the time, the form voiceFileName gives.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^voice_\\d{8}_\\d{6}\\.m4a$")).match(name).hasMatch())
        << name.toStdString();
    // The message has its own stored copy by now, so the recording must be gone from the temporary
    // folder.
    EXPECT_TRUE(voiceFilesIn(platform::privateTempRoot()).isEmpty());

    // Typed text brings the send circle back.
    composer->field()->setPlainText(QStringLiteral("hello"));
    // Both halves are checked because the two buttons share one place: one has to go as the other
    // comes.
    EXPECT_TRUE(waitUntil([&] { return composer->sendButton()->isVisible() && !button->isVisible(); }));
}

} // namespace
