// The camera capture window on a fake camera, the channel's plug-in on fake
// windows and permissions, and both on the real camera backend (no camera
// on these machines).
#include "app/l10n/locale_scope.h"
#include "app/services/macos_camera_capture.h"
#include "host/camera_capture_plugin.h"
#include "host/camera_capture_window.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corvane_host;
using testing_support::pumpEvents;
using testing_support::runSync;

namespace {

using namespace std::chrono_literals;

// Runs the event loop in 20 ms slices until the condition holds or the time is up. The condition
// is evaluated once more after the loop, so one that came true in the last slice still counts, and
// one that already holds returns without pumping any event. It is called repeatedly, so it must
// have no side effects.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        pumpEvents(20);
    return done();
}

// Counts the calls it gets and remembers the path instead of driving a device. It sends no signal
// by itself: a test emits photoCaptured, photoFailed, cameraFailed or recordingFinished when it
// wants, which makes late, repeated and failed results reproducible.
class FakeBackend : public CameraBackend {
public:
    explicit FakeBackend(bool usable = true) : m_usable(usable) {}

    // An unusable backend refuses here, which puts the window in its "camera unavailable" state
    // from the start.
    bool setupSession(CameraCaptureMode) override { return m_usable; }
    QWidget *createPreview() override { return new QWidget; }
    void startSession() override { ++starts; }
    void stopSession() override { ++stops; }
    void capturePhoto() override { ++photos; }
    void startRecording(const QString &path) override { recordingPath = path; }
    void stopRecording() override { ++recordingStops; }
    QString movieExtension() const override { return QStringLiteral("mov"); }

    // What the recorder leaves in the file, then its end.
    void endRecording(const QByteArray &contents, const QString &error)
    {
        // The file is opened for appending, so without the `ended` check a second end would leave
        // "MOVIEMOVIE" instead of "MOVIE". With empty contents the file is not touched at all, as
        // when a recorder fails before it writes.
        if (!contents.isEmpty() && !ended) {
            QFile file(recordingPath);
            file.open(QIODevice::WriteOnly | QIODevice::Append);
            file.write(contents);
        }
        ended = true;
        // Emitted after the block above has closed the file, so a receiver that reads or moves the
        // movie at once finds all of its bytes.
        Q_EMIT recordingFinished(error);
    }

    bool ended = false;
    int starts = 0;
    int stops = 0;
    int photos = 0;
    int recordingStops = 0;
    QString recordingPath;

private:
    bool m_usable;
};

// Gives each test its own folder for private temporary files, so the list of capture files holds
// only what that test made, and fixes the language the expected texts are written in.
class CaptureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        // Must come before a window is created, or its files would go to the usual temporary
        // folder and captureFiles() would not see them.
        platform::setTemporaryBase(base.path());
        // The window's texts were first given in Russian; the cases below
        // read them in that language.
        language = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("ru")));
    }
    void TearDown() override
    {
        // Both settings reach beyond the fixture, so they are put back here, while the folder
        // still exists; `base` is only removed later, when the fixture itself is destroyed.
        language.reset();
        platform::setTemporaryBase({});
    }

    // The capture files in the private folder.
    QStringList captureFiles() const
    {
        QStringList found;
        const QDir root(platform::privateTempRoot());
        // The leading star also catches files with something in front of the usual name, so a
        // leftover intermediate file is counted too. A reported file is held to the stricter rule
        // that its name starts with cv_capture_.
        for (const QFileInfo &info : root.entryInfoList({QStringLiteral("*cv_capture_*")}, QDir::Files))
            found << info.absoluteFilePath();
        return found;
    }

    QTemporaryDir base;
    std::unique_ptr<corvane::LocaleScope> language;
};

using CaptureWindow = CaptureFiles;

// The window speaks the interface's language, whichever it is.
TEST_F(CaptureWindow, TextsFollowTheInterfaceLanguage)
{
    // One window per row: the locale and the mode choose the texts, and the four strings are
    // compared literally.
    struct Case {
        const char *language;
        CameraCaptureMode mode;
        QString title, capture, cancel, status;
    } cases[] = {
        {"en", CameraCaptureMode::photo, u"Take photo"_qs, u"Take"_qs, u"Cancel"_qs, u"Camera unavailable"_qs},
        {"en", CameraCaptureMode::video, u"Record video"_qs, u"Record"_qs, u"Cancel"_qs, u"Camera unavailable"_qs},
        {"ru", CameraCaptureMode::photo, u"Снять фото"_qs, u"Снять"_qs, u"Отмена"_qs, u"Камера недоступна"_qs},
        {"fr", CameraCaptureMode::video, u"Filmer une vidéo"_qs, u"Filmer"_qs, u"Annuler"_qs, u"Caméra indisponible"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // The locale is switched before the controller is built, so its texts are made in the new
        // language. The unusable backend is what gives the status line a text to compare.
        language->setLocale(QLocale(QString::fromLatin1(c.language)));
        CameraCaptureWindowController controller(c.mode, [](std::optional<QString>) {},
                                                 std::make_unique<FakeBackend>(false));
        EXPECT_EQ(controller.window()->windowTitle(), c.title);
        EXPECT_EQ(controller.captureButton()->text(), c.capture);
        EXPECT_EQ(controller.cancelButton()->text(), c.cancel);
        EXPECT_EQ(controller.statusText(), c.status);
    }
}

TEST_F(CaptureWindow, EventSequences)
{
    // What the completion did: `none` means it was not called, `nothing` that it was called
    // without a path, and `file` that it was called with the path of a capture.
    enum class Report { none, nothing, file };
    // A window, the steps played on it and the expected end. The status and the two button states
    // are compared only when nothing was reported, because after a report the controller may be
    // gone; `fileContents` is read only for a reported file.
    struct Row {
        const char *name;
        CameraCaptureMode mode;
        bool usable;
        QStringList steps;
        Report report;
        QString status;
        bool captureEnabled;
        bool cancelEnabled;
        QByteArray fileContents = {};
    };
    const auto photo = CameraCaptureMode::photo;
    const auto video = CameraCaptureMode::video;
    const QString none;
    // In "stop, saved", for example, the first "capture" starts the recording, the second stops it
    // and shows the saving text, and "recorded" writes MOVIE and signals the end; the completion
    // must then run once with the movie's path. Without "recorded" the same row stays at the
    // saving text and reports nothing.
    const Row rows[] = {
        {"cancel in preview", photo, true, {"cancel"}, Report::nothing, none, true, true},
        {"Return takes the photo", photo, true, {"return", "photo"}, Report::file, u"Снимаем…"_qs, false, true, "JPEG"},
        {"Escape cancels", photo, true, {"escape"}, Report::nothing, none, true, true},
        {"taking", photo, true, {"capture"}, Report::none, u"Снимаем…"_qs, false, true},
        {"photo error, try again", photo, true, {"capture", "photoError"}, Report::none, u"Ошибка съёмки"_qs, true, true},
        {"photo without data", photo, true, {"capture", "emptyPhoto"}, Report::none, u"Ошибка съёмки"_qs, true, true},
        {"photo write fails", photo, true, {"capture", "writeFails"}, Report::none, u"Ошибка записи"_qs, true, true},
        {"cancel while taking, the photo after Done", photo, true, {"capture", "cancel", "photo"}, Report::nothing,
         u"Снимаем…"_qs, false, true},
        {"recording", video, true, {"capture"}, Report::none, none, true, true},
        {"stop, saving", video, true, {"capture", "capture"}, Report::none, u"Сохранение…"_qs, false, true},
        {"stop, saved", video, true, {"capture", "capture", "recorded"}, Report::file, u"Сохранение…"_qs, false, true,
         "MOVIE"},
        {"error with a usable file", video, true, {"capture", "capture", "recordedWithError"}, Report::file,
         u"Сохранение…"_qs, false, true, "MOVIE"},
        {"error without a usable file", video, true, {"capture", "capture", "recordFailed"}, Report::none,
         u"Ошибка записи"_qs, true, true},
        {"cancel while recording", video, true, {"capture", "cancel"}, Report::none, u"Отмена…"_qs, false, false},
        {"cancel while recording, ended", video, true, {"capture", "cancel", "recorded"}, Report::nothing,
         u"Отмена…"_qs, false, false},
        {"cancel while saving", video, true, {"capture", "capture", "cancel", "recorded"}, Report::nothing,
         u"Отмена…"_qs, false, false},
        {"close while recording", video, true, {"capture", "close"}, Report::nothing, none, true, true},
        {"close while recording, ended", video, true, {"capture", "close", "recorded"}, Report::nothing, none, true,
         true},
        {"a result after Done", video, true, {"capture", "capture", "recorded", "recordedWithError"}, Report::file,
         u"Сохранение…"_qs, false, true, "MOVIE"},
        {"no camera", photo, false, {"capture", "return"}, Report::none, u"Камера недоступна"_qs, false, true},
        {"no camera, cancel", video, false, {"cancel"}, Report::nothing, u"Камера недоступна"_qs, false, true},
        {"camera error before a capture", photo, true, {"cameraError", "capture"}, Report::none,
         u"Камера недоступна"_qs, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int reports = 0;
        std::optional<QString> reported;
        auto owned = std::make_unique<FakeBackend>(row.usable);
        // Ownership moves into the controller below, so this pointer is good only while the
        // backend lives. The steps check `alive` before they emit through it.
        FakeBackend *backend = owned.get();
        // The controller may be destroyed once it has reported. A QPointer turns null then, so the
        // steps and the checks below can tell, and deleting it at the end cannot free it twice.
        QPointer<CameraCaptureWindowController> controller = new CameraCaptureWindowController(
            row.mode,
            [&](std::optional<QString> path) {
                ++reports;
                reported = path;
            },
            std::move(owned));
        controller->showWindow();
        // The Return and Escape steps send keys to this window, so the row begins only when it is
        // active. An ASSERT leaves the whole test, not just this row.
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
        // Showing the window starts the session exactly once, also in the rows whose backend
        // refused the setup.
        EXPECT_EQ(backend->starts, 1);
        QPointer<QWidget> window = controller->window();
        QPointer<FakeBackend> alive(backend);
        for (const QString &step : row.steps) {
            // With the controller gone there is nothing left to click, so the row ends. Only
            // "photo" and the steps starting with "recorded" go on, since they play a result that
            // arrives late from the camera; they still stop at the `alive` check when the backend
            // is gone too.
            if (!controller && step != QStringLiteral("photo") && !step.startsWith(QStringLiteral("recorded")))
                break;
            if (step == QStringLiteral("capture"))
                QTest::mouseClick(controller->captureButton(), Qt::LeftButton);
            else if (step == QStringLiteral("cancel"))
                QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
            else if (step == QStringLiteral("return"))
                QTest::keyClick(controller->window(), Qt::Key_Return);
            else if (step == QStringLiteral("escape"))
                QTest::keyClick(controller->window(), Qt::Key_Escape);
            else if (step == QStringLiteral("close"))
                controller->window()->close();
            else if (!alive)
                break;
            else if (step == QStringLiteral("photo"))
                Q_EMIT backend->photoCaptured("JPEG");
            else if (step == QStringLiteral("emptyPhoto"))
                Q_EMIT backend->photoCaptured({});
            else if (step == QStringLiteral("photoError"))
                Q_EMIT backend->photoFailed(QStringLiteral("sensor"));
            else if (step == QStringLiteral("cameraError"))
                Q_EMIT backend->cameraFailed(QStringLiteral("gone"));
            else if (step == QStringLiteral("writeFails")) {
                // Acts like a disk that fills up: two bytes, "JP", reach the file before the
                // exception. The window must show the write error and also remove the partial
                // file, because the file comparison below expects an empty folder for this row.
                controller->setPhotoWriter([](const QString &path, const QByteArray &data) {
                    QFile file(path);
                    file.open(QIODevice::WriteOnly);
                    file.write(data.left(2));
                    throw platform::FileSystemException(QStringLiteral("No space left on device"), path);
                });
                Q_EMIT backend->photoCaptured("JPEG");
            } else if (step == QStringLiteral("recorded"))
                backend->endRecording("MOVIE", {});
            else if (step == QStringLiteral("recordedWithError"))
                backend->endRecording("MOVIE", QStringLiteral("encoder"));
            else if (step == QStringLiteral("recordFailed"))
                backend->endRecording({}, QStringLiteral("no encoder"));
            else
                FAIL() << step.toStdString();
            // Checked without pumping events, so the completion must have run by the time close()
            // returns, even while the recorder is still working.
            if (step == QStringLiteral("close")) {
                // Closing reports nothing at once, recording or not.
                EXPECT_EQ(reports, 1);
            }
        }
        switch (row.report) {
        case Report::none:
            EXPECT_EQ(reports, 0);
            // Without a report the user must still have a window to try again or wait in. This is
            // an ASSERT because the next lines use the controller.
            ASSERT_TRUE(controller);
            EXPECT_EQ(controller->statusText(), row.status);
            EXPECT_EQ(controller->captureButton()->isEnabled(), row.captureEnabled);
            EXPECT_EQ(controller->cancelButton()->isEnabled(), row.cancelEnabled);
            EXPECT_TRUE(window && window->isVisible());
            break;
        case Report::nothing:
            EXPECT_EQ(reports, 1);
            EXPECT_EQ(reported, std::nullopt);
            break;
        case Report::file:
            EXPECT_EQ(reports, 1);
            ASSERT_TRUE(reported.has_value());
            // This declaration compiles without braces only because its case is the last one; a
            // case added after it would jump over the initialisation, which C++ rejects.
            QFile file(*reported);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), row.fileContents);
            // A capture is private to the user: mode 0600 passes, while 0644 fails because both
            // the group and the others could read it.
            EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            EXPECT_TRUE(QFileInfo(*reported).fileName().startsWith(QStringLiteral("cv_capture_")));
            // A photo gets its fixed extension, and a movie gets the one the backend names in
            // movieExtension().
            EXPECT_EQ(QFileInfo(*reported).suffix(), row.mode == photo ? QStringLiteral("jpg") : QStringLiteral("mov"));
            break;
        }
        // After a report the window may be hidden or already destroyed; both count as gone for the
        // user.
        if (row.report != Report::none) {
            EXPECT_TRUE(!window || !window->isVisible());
        }
        // Only a reported file outlives the window; a recording still
        // running when the row ends is the window's to delete later.
        const bool stillRecording = row.report != Report::file && controller && !backend->recordingPath.isEmpty();
        // The exact set of files allowed at this moment. A row that reported nothing and has no
        // recording allows none, so a forgotten photo shows up as a difference.
        QStringList expectedFiles;
        if (reported)
            expectedFiles << QFileInfo(*reported).absoluteFilePath();
        // The fake writes only when the recording ends, so the movie may not exist yet and is
        // expected only if it does. `stillRecording` already implies a live controller, which
        // keeps the backend from being read after a row in which the controller went away.
        if (stillRecording && QFileInfo::exists(backend->recordingPath))
            expectedFiles << QFileInfo(backend->recordingPath).absoluteFilePath();
        QStringList files = captureFiles();
        files.sort();
        expectedFiles.sort();
        EXPECT_EQ(files, expectedFiles);
        // Does nothing when the controller has already destroyed itself. Pumping afterwards lets
        // deletions and cleanup that were posted to the event loop run before the folder is looked
        // at again.
        delete controller.data();
        pumpEvents(10);
        // Destroying the window's controller removes an unfinished movie
        // and never a reported file.
        if (reported)
            EXPECT_TRUE(QFile::exists(*reported));
        // Everything except the reported file counts as left behind. ADD_FAILURE does not stop the
        // loop, so each such file is named.
        for (const QString &file : captureFiles()) {
            if (!reported || file != QFileInfo(*reported).absoluteFilePath())
                ADD_FAILURE() << "left behind: " << file.toStdString();
        }
        // All rows share one folder, so the reported file has to go or the next row would find it
        // among its own.
        if (reported)
            QFile::remove(*reported);
        // Destroying the controller must not report a second time. A row that had no report yet
        // may get its single one at that point, so the count is bounded and not compared with the
        // earlier value.
        EXPECT_LE(reports, 1);
    }
}

TEST_F(CaptureWindow, ElapsedTimeOnTheClock)
{
    // Installed before the recording starts, so its beginning and each later reading come from
    // this clock. Only differences matter, and the starting value drops out.
    platform::FakeClock clock(1'000'000);
    platform::Clock::setInstance(&clock);
    auto owned = std::make_unique<FakeBackend>();
    auto *controller = new CameraCaptureWindowController(CameraCaptureMode::video, [](std::optional<QString>) {},
                                                         std::move(owned));
    // The handler is called directly, so the test needs neither a visible window nor a mouse. This
    // first call starts the recording and the later one stops it.
    controller->onCaptureButton();
    EXPECT_TRUE(controller->recordingIndicatorVisible());
    // The values sit on both sides of the changes: 59 to 65 seconds carries into the minutes, and
    // 3599 to 3600 turns "59:59" into "1:00:00", with an hour that is not padded to two digits.
    const struct {
        qint64 seconds;
        const char *shown;
    } cases[] = {{0, "00:00"},     {59, "00:59"},      {65, "01:05"},      {3599, "59:59"},
                 {3600, "1:00:00"}, {3605, "1:00:05"}, {36000, "10:00:00"}};
    qint64 at = 0;
    for (const auto &c : cases) {
        // The clock takes steps and not absolute times, so it moves by the difference, such as 6
        // seconds from 59 to 65. The rows must therefore stay in ascending order.
        clock.advance(std::chrono::seconds(c.seconds - at));
        at = c.seconds;
        // The label in the window and the plain formatter are both compared, so a label that was
        // not updated is told apart from a wrong format.
        EXPECT_EQ(controller->recordingTimeText(), QString::fromLatin1(c.shown)) << c.seconds;
        EXPECT_EQ(CameraCaptureWindowController::formatElapsed(c.seconds), QString::fromLatin1(c.shown));
    }
    // Stopping stops the clock.
    controller->onCaptureButton();
    EXPECT_FALSE(controller->recordingIndicatorVisible());
    // A timer still pending would mean that the indicator goes on ticking after the recording was
    // stopped.
    EXPECT_EQ(clock.pendingTimers(), 0);
    // The controller goes first, while its clock is still in place; then the global pointer is
    // cleared before the local clock leaves scope.
    delete controller;
    platform::Clock::setInstance(nullptr);
}

// ---- the plug-in ----

class FakePermissions : public CameraPermissions {
public:
    FakePermissions(bool camera, bool microphone) : m_camera(camera), m_microphone(microphone) {}
    // A photo asks for the camera alone, a video for both: with the camera allowed and the
    // microphone refused, a photo is granted and a video is not.
    void requestPermissions(bool needAudio, std::function<void(bool)> completion) override
    {
        const bool granted = m_camera && (!needAudio || m_microphone);
        // The answer comes from the event loop and not from within the call, as with a prompt the
        // user has to answer. The lambda holds copies, so it does not depend on this object still
        // existing.
        QTimer::singleShot(0, [completion, granted] { completion(granted); });
    }

private:
    bool m_camera;
    bool m_microphone;
};

// Runs the plug-in on a messenger of its own, with calls sent from the application's side of the
// channel and windows that use the fake camera.
class CapturePlugin : public CaptureFiles {
protected:
    // The registry is needed only while registering; the plug-in and the messenger are members and
    // last for the whole test. The window factory notes each controller it makes, so the size of
    // `windows` tells how many were opened.
    void startPlugin(bool camera, bool microphone)
    {
        platform::PluginRegistry registry(messenger);
        plugin = CameraCapturePlugin::registerWith(
            registry.registrarFor(QStringLiteral("CameraCapturePlugin")),
            std::make_unique<FakePermissions>(camera, microphone),
            [this](CameraCaptureMode mode, CameraCaptureWindowController::Completion done, QObject *parent) {
                auto *controller =
                    new CameraCaptureWindowController(mode, std::move(done), std::make_unique<FakeBackend>(), parent);
                windows.append(controller);
                return controller;
            });
    }

    // A call left running; its answer lands in `answer`.
    struct Pending {
        // Set last, after the answer or the error is stored, so a test that sees it true can read
        // the other two.
        bool done = false;
        QVariant answer;
        // Stays empty when the call was answered; otherwise it holds the platform error's code, or
        // "not implemented" when nothing handles the method.
        QString error;
    };
    // Starts a call without waiting for it, so a test can act on the window while the answer is
    // outstanding. The state is shared with the coroutine, which may write to it after the caller
    // has let go of its copy.
    std::shared_ptr<Pending> call(const QString &method)
    {
        auto pending = std::make_shared<Pending>();
        // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
        // parameters into its own frame, while captures would die with the lambda when call()
        // returns, before the answer arrives.
        auto run = [](platform::Messenger *m, QString method, std::shared_ptr<Pending> p) -> QCoro::Task<void> {
            try {
                p->answer = co_await platform::MethodChannel(QStringLiteral("corvane/macos_camera"),
                                                             platform::Side::app, m)
                                .invokeMethod(method);
            } catch (const platform::PlatformException &e) {
                p->error = e.code();
            } catch (const platform::MissingPluginException &) {
                p->error = QStringLiteral("not implemented");
            }
            p->done = true;
        };
        tasks.push_back(run(&messenger, method, pending));
        return pending;
    }

    // Members are destroyed in reverse order, so the messenger, declared first, outlasts the
    // plug-in registered with it and the calls that use it.
    platform::Messenger messenger;
    std::shared_ptr<CameraCapturePlugin> plugin;
    QList<QPointer<CameraCaptureWindowController>> windows;
    std::vector<QCoro::Task<void>> tasks;
};

TEST_F(CapturePlugin, BusyLeavesTheOpenWindowAlone)
{
    startPlugin(true, true);
    auto first = call(QStringLiteral("capturePhoto"));
    // The permission answer is posted to the event loop, so the window opens some time after the
    // call. The second call must wait for it, or it would not meet an open window.
    ASSERT_TRUE(waitUntil([&] { return plugin->activeController() != nullptr; }));
    auto second = call(QStringLiteral("captureVideo"));
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->error, QStringLiteral("busy"));
    // The refused call must not have opened a second window. The ASSERT also guards the indexing
    // that follows.
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->window()->isVisible());
    EXPECT_FALSE(first->done);

    // The close button answers null, and the next call is accepted.
    windows[0]->window()->close();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_TRUE(first->error.isEmpty());
    // Null may arrive as an invalid QVariant or as a valid one that holds null; only a real value
    // fails here.
    EXPECT_FALSE(first->answer.isValid() && !first->answer.isNull());
    EXPECT_EQ(plugin->activeController(), nullptr);
    auto third = call(QStringLiteral("capturePhoto"));
    // Waits for both facts: the second window exists, and it is the one the plug-in now counts as
    // active.
    ASSERT_TRUE(waitUntil([&] { return windows.size() == 2 && plugin->activeController() == windows[1]; }));
    QTest::mouseClick(windows[1]->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return third->done; }));
    EXPECT_TRUE(third->error.isEmpty());

    auto other = call(QStringLiteral("takePicture"));
    EXPECT_TRUE(waitUntil([&] { return other->done; }));
    EXPECT_EQ(other->error, QStringLiteral("not implemented"));
}

TEST_F(CapturePlugin, AMicrophoneRefusedStopsOnlyVideo)
{
    startPlugin(true, false);
    auto video = call(QStringLiteral("captureVideo"));
    ASSERT_TRUE(waitUntil([&] { return video->done; }));
    EXPECT_EQ(video->error, QStringLiteral("permission_denied"));
    // The refusal comes before the factory is called, so no window flashes up for a video that may
    // not be recorded.
    EXPECT_TRUE(windows.isEmpty());

    auto photo = call(QStringLiteral("capturePhoto"));
    ASSERT_TRUE(waitUntil([&] { return windows.size() == 1; }));
    EXPECT_EQ(windows[0]->mode(), CameraCaptureMode::photo);
    // A window destroyed without a report (the program quitting) answers
    // the call with null.
    delete windows[0].data();
    ASSERT_TRUE(waitUntil([&] { return photo->done; }));
    EXPECT_EQ(plugin->activeController(), nullptr);
    EXPECT_FALSE(photo->answer.isValid() && !photo->answer.isNull());
}

// ---- the real backend, on a machine without a camera ----

TEST_F(CaptureFiles, TheRealWindowWithoutACamera)
{
    // The expected texts and the disabled button hold only when no camera is found.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    // The application's capturePhoto() takes no messenger, so the plug-in is registered on the
    // shared one.
    platform::PluginRegistry registry(platform::Messenger::instance());
    std::shared_ptr<CameraCapturePlugin> plugin =
        CameraCapturePlugin::registerWith(registry.registrarFor(QStringLiteral("CameraCapturePlugin")), nullptr, {});
    // The window is looked at and cancelled while the call waits for it.
    QTimer poll;
    // The timer keeps firing every 20 ms: it returns while no window exists yet, acts on the first
    // one it sees, and does nothing after that.
    bool looked = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CameraCaptureWindowController *window = plugin->activeController();
        if (looked || !window)
            return;
        looked = true;
        EXPECT_EQ(window->statusText(), u"Камера недоступна"_qs);
        EXPECT_FALSE(window->captureButton()->isEnabled());
        EXPECT_EQ(window->window()->windowTitle(), u"Снять фото"_qs);
        EXPECT_EQ(window->window()->size(), QSize(720, 540));
        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    });
    poll.start(20);
    // Blocks until the call is answered, so the timer has to be running already: its click on
    // Cancel is what ends the call, with no path.
    EXPECT_EQ(runSync(corvane::MacosCameraCapture::capturePhoto()), std::nullopt);
    // Without this, an empty answer that came before any window opened would pass with none of the
    // checks in the timer having run.
    EXPECT_TRUE(looked);
    // The shared messenger outlives this test, so the handler is removed from it by hand.
    platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/macos_camera"), {});
    EXPECT_TRUE(captureFiles().isEmpty());
}

} // namespace

namespace {

// The capture window without a camera, for a person to look at. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='CaptureWindowPictures.*'
TEST(CaptureWindowPictures, WithoutACamera)
{
    // Unset in an ordinary run, which then skips the test and writes nothing.
    const QString folder = qEnvironmentVariable("CORVANE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(folder);
    for (const auto mode : {CameraCaptureMode::photo, CameraCaptureMode::video}) {
        // No backend is passed here, unlike in the recording picture below, which needs a fake one
        // to get past "camera unavailable".
        auto *controller = new CameraCaptureWindowController(mode, [](std::optional<QString>) {});
        controller->showWindow();
        // Gives the window time to be laid out and painted before it is grabbed.
        pumpEvents(300);
        if (mode == CameraCaptureMode::video) {
            // The indicator as it shows while recording, over the picture.
            auto owned = std::make_unique<FakeBackend>();
            auto *recording = new CameraCaptureWindowController(mode, [](std::optional<QString>) {}, std::move(owned));
            recording->showWindow();
            recording->onCaptureButton();
            pumpEvents(300);
            EXPECT_TRUE(recording->window()->grab().save(folder + QStringLiteral("/capture-recording.png")));
            delete recording;
        }
        // Photo mode leaves one picture and video mode two, capture-recording.png and
        // capture-video.png.
        EXPECT_TRUE(controller->window()->grab().save(
            folder + (mode == CameraCaptureMode::photo ? QStringLiteral("/capture-photo.png")
                                                      : QStringLiteral("/capture-video.png"))));
        delete controller;
    }
}

} // namespace
