/*
 * Tests file panels, the camera channel and the screen capture switch, with the test playing both
 * the user and the host. A panel call is started through begin, its dialog is found with openPanel
 * and answered, and the outcome then arrives in a shared Pending. The gate installed in SetUp
 * measures how many panels are open at once. The capture tests install handlers on the host side
 * of a channel, and removing a handler stands for a host without that feature.
 */
#include "app/services/app_flags.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/services/macos_camera_capture.h"
#include "app/services/screen_capture.h"

#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "vault_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// Dialogs are found and answered by the test itself while the awaiting task
// is suspended: with a nested loop this could not happen.
class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt's own dialogs are widgets in this process, which findChild can reach and the test can
        // accept or reject; native panels would be out of its reach.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        ASSERT_TRUE(dir.isValid());
        window.show();
        setDialogParent(&window);
        setDialogGate([this](std::function<QCoro::Task<void>()> panel) -> QCoro::Task<void> {
            ++depth;
            maxDepth = std::max(maxDepth, depth);
            // The destructor lowers the depth however the coroutine is left, so a panel that ends
            // in an exception does not leave the gate raised.
            struct Lower {
                int &d;
                ~Lower() { --d; }
            } lower{depth};
            co_await panel();
        });
    }
    void TearDown() override
    {
        // The gate captures this fixture and the parent is one of its members, so both are
        // withdrawn before the fixture is destroyed.
        setDialogGate({});
        setDialogParent(nullptr);
    }

    // Waits for the panel to be visible, not merely created, because the awaiting task shows it in
    // its own time. Null means that none turned up, so callers assert on the result before using
    // it.
    QFileDialog *openPanel()
    {
        QFileDialog *found = nullptr;
        waitUntil([&] {
            found = window.findChild<QFileDialog *>(QStringLiteral("corvaneFilePanel"));
            return found && found->isVisible();
        });
        return found;
    }

    // The outcome of a task. For a panel call the value is doubly optional: the outer level says
    // that the task finished without an error, the inner one whether a file was chosen. Read
    // either field after done is set.
    template <typename T>
    struct Pending {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };

    template <typename T>
    std::shared_ptr<Pending<T>> begin(QCoro::Task<T> task)
    {
        // Shared by the test and the running task, so a test that leaves early on a failed
        // assertion does not take away the place the task writes to.
        auto pending = std::make_shared<Pending<T>>();
        // The task and the pointer are parameters, not captures: parameters live in the
        // coroutine's frame, whereas captures would die with this lambda when begin returns,
        // possibly while the task is still suspended.
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> p) -> QCoro::Task<void> {
            try {
                p->value = co_await std::move(t);
            } catch (...) {
                // The exception is kept for the test to inspect instead of escaping into spawn.
                p->error = std::current_exception();
            }
            p->done = true;
        };
        platform::spawn(runner(std::move(task), pending), QStringLiteral("test"));
        return pending;
    }

    QTemporaryDir dir;
    QMainWindow window;
    int depth = 0;
    int maxDepth = 0;
};

TEST_F(FileDialogsTest, SaveLocationAcceptedThenCancelledThenFailed)
{
    auto saving = begin(getSaveLocation(QStringLiteral("report.cvf"),
                                        {AcceptedTypeGroup{QStringLiteral("Containers"), {QStringLiteral("cvf")}}},
                                        dir.path()));
    QFileDialog *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(depth, 1) << "the gate is raised while the panel is open";
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->nameFilters(), QStringList{QStringLiteral("Containers (*.cvf)")});
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(waitUntil([&] { return saving->done; }));
    ASSERT_FALSE(saving->error);
    ASSERT_TRUE(saving->value && *saving->value);
    EXPECT_EQ(QFileInfo(**saving->value).fileName(), QStringLiteral("report.cvf"));
    EXPECT_EQ(depth, 0);

    auto cancelled = begin(getSaveLocation(QStringLiteral("x.txt")));
    panel = openPanel();
    ASSERT_TRUE(panel);
    panel->reject();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    ASSERT_TRUE(cancelled->value.has_value());
    // Cancelling is an ordinary answer: the task yields a value with no path in it, and no error.
    EXPECT_EQ(*cancelled->value, std::nullopt);
    EXPECT_EQ(depth, 0);

    // The panel's window going away is a failure, passed on after the gate is lowered.
    auto failing = begin(openFile());
    panel = openPanel();
    ASSERT_TRUE(panel);
    delete panel;
    ASSERT_TRUE(waitUntil([&] { return failing->done; }));
    EXPECT_TRUE(failing->error);
    EXPECT_EQ(depth, 0);
    // Three panels were opened one after another; a gate left raised by one of them would have
    // brought this to 2.
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(FileDialogsTest, OpenFileAnswersTheChosenFile)
{
    const QString file = dir.filePath(QStringLiteral("a.png"));
    // The file has to exist, since a panel in ExistingFile mode does not accept a name that is not
    // there.
    QFile(file).open(QIODevice::WriteOnly);
    auto opening = begin(openFile({AcceptedTypeGroup{QStringLiteral("Images"), {QStringLiteral("png"), QStringLiteral("jpg")}}}));
    QFileDialog *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->nameFilters(), QStringList{QStringLiteral("Images (*.png *.jpg)")});
    panel->setDirectory(dir.path());
    panel->selectFile(file);
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(waitUntil([&] { return opening->done; }));
    ASSERT_FALSE(opening->error);
    EXPECT_EQ(QFileInfo(opening->value->value_or(QString())).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
}

// Panels open in the home folder, not in the folder the program was started
// from, and wear the program's palette and text size at its window's size.
TEST_F(FileDialogsTest, PanelsStartAtHomeInTheProgramsLook)
{
    const QString started = QDir::currentPath();
    // Moves the current folder away from home; if the two were the same, the test could not tell
    // which one the panel chose.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::dark);
    platform::ui::TextScale::setFactor(&window, 1.4);
    window.resize(1000, 760);

    auto opening = begin(openFile());
    QFileDialog *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir::home().canonicalPath());
    EXPECT_EQ(panel->font().pixelSize(), platform::ui::Theme::font(platform::ui::TextRole::bodyMedium, 1.4).pixelSize());
    EXPECT_EQ(panel->palette().color(QPalette::Window),
              platform::ui::Theme::color(platform::ui::ColorRole::surface, platform::ui::Brightness::dark));
    // Lower bounds against the window of 1000 by 760: at least 85 percent of its width and about
    // 84 percent of its height.
    EXPECT_GE(panel->width(), 850);
    EXPECT_GE(panel->height(), 640);
    panel->reject();
    ASSERT_TRUE(waitUntil([&] { return opening->done; }));

    auto saving = begin(getSaveLocation(QStringLiteral("report.cvf")));
    panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir::home().canonicalPath());
    panel->reject();
    ASSERT_TRUE(waitUntil([&] { return saving->done; }));

    // The theme and the current folder belong to the whole process, so they are put back for the
    // tests that follow.
    platform::ui::TextScale::setFactor(&window, 1.0);
    platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
    QDir::setCurrent(started);
}

// Without a window named for them, panels belong to the window the user works
// in: modal to it, sized to it and at its text size.
TEST_F(FileDialogsTest, APanelWithoutANamedWindowBelongsToTheActiveOne)
{
    setDialogParent(nullptr);
    QApplication::setActiveWindow(&window);
    // Activation may take effect only after events have been handled; a panel opened earlier might
    // find no active window to belong to.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    auto opening = begin(openFile());
    QFileDialog *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->reject();
    ASSERT_TRUE(waitUntil([&] { return opening->done; }));
}

class CaptureTest : public vault_test::VaultTest {
protected:
    void TearDown() override
    {
        // The messenger is shared by the whole process, and the handlers refer to locals of the
        // test that installed them, so none may stay behind.
        for (const char *channel : {"corvane/macos_camera", "corvane/screen_capture"})
            platform::Messenger::instance().setHandler(platform::Side::host, QString::fromLatin1(channel), {});
        VaultTest::TearDown();
    }
    // Plays the host on a channel. A later call for the same channel replaces the earlier answer,
    // and an exception thrown by the answer reaches the calling side as the call's failure.
    void hostAnswers(const QString &channel, std::function<QVariant(const platform::MethodCall &)> answer)
    {
        platform::Messenger::instance().setHandler(platform::Side::host, channel,
                                                   [answer](platform::MethodCall call) -> QCoro::Task<QVariant> {
                                                       co_return answer(call);
                                                   });
    }
};

TEST_F(CaptureTest, CameraAnswers)
{
    const QString channel = QStringLiteral("corvane/macos_camera");
    QStringList methods;
    // A path is passed on as it is; an empty string and a null variant both mean that nothing was
    // captured.
    const struct { QVariant answer; std::optional<QString> file; } cases[] = {
        {QStringLiteral("/tmp/corvane-1/cv_capture_1.jpg"), QStringLiteral("/tmp/corvane-1/cv_capture_1.jpg")},
        {QString(), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &c : cases) {
        hostAnswers(channel, [&](const platform::MethodCall &call) {
            methods << call.method;
            return c.answer;
        });
        EXPECT_EQ(runSync(MacosCameraCapture::capturePhoto()), c.file);
        EXPECT_EQ(runSync(MacosCameraCapture::captureVideo()), c.file);
    }
    // The first row makes the first two calls, photo then video, which is enough to tie each
    // function to its method name.
    EXPECT_EQ(methods.first(), QStringLiteral("capturePhoto"));
    EXPECT_EQ(methods.at(1), QStringLiteral("captureVideo"));

    for (const char *code : {"busy", "permission_denied"}) {
        hostAnswers(channel, [code](const platform::MethodCall &) -> QVariant {
            throw platform::PlatformException(QString::fromLatin1(code), QStringLiteral("no"));
        });
        try {
            runSync(MacosCameraCapture::capturePhoto());
            ADD_FAILURE() << code;
        } catch (const platform::PlatformException &e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(code));
        }
    }
    // With no handler the call throws instead of answering an empty result, so an absent camera is
    // not mistaken for a cancelled capture.
    platform::Messenger::instance().setHandler(platform::Side::host, channel, {});
    EXPECT_THROW(runSync(MacosCameraCapture::captureVideo()), platform::MissingPluginException);
}

TEST_F(CaptureTest, ScreenCaptureChoice)
{
    QVariantList told;
    hostAnswers(QStringLiteral("corvane/screen_capture"), [&](const platform::MethodCall &call) {
        EXPECT_EQ(call.method, QStringLiteral("setAllowed"));
        told << call.arguments;
        return QVariant(true);
    });
    // Nothing has been saved yet, so the host is told false: screenshots are not allowed until the
    // setting says so.
    runSync(ScreenCapture::applySaved());
    AppFlags::setAllowScreenshots(true);
    runSync(ScreenCapture::applySaved());
    EXPECT_EQ(told, (QVariantList{false, true}));
    EXPECT_TRUE(ScreenCapture::isAvailable());

    hostAnswers(QStringLiteral("corvane/screen_capture"), [](const platform::MethodCall &) -> QVariant {
        throw platform::PlatformException(QStringLiteral("error"), QStringLiteral("no"));
    });
    runSync(ScreenCapture::apply(true)); // logged, not thrown
    // A host that answers with an error still has the channel, so the feature counts as present.
    EXPECT_TRUE(ScreenCapture::isAvailable());
    // No channel: the feature is absent, and is taken as such.
    platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/screen_capture"), {});
    runSync(ScreenCapture::apply(false));
    EXPECT_FALSE(ScreenCapture::isAvailable());
    // Absence is not remembered for good: once a handler answers again, the next apply makes the
    // feature available.
    hostAnswers(QStringLiteral("corvane/screen_capture"), [](const platform::MethodCall &) { return QVariant(true); });
    runSync(ScreenCapture::apply(false));
    EXPECT_TRUE(ScreenCapture::isAvailable());
}

} // namespace
