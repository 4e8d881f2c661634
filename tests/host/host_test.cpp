// The host: plug-in registration, its own channels, and the first window.
#include "app/app_entry.h"
#include "app/services/local_api_service.h"
#include "platform/storage/keychain.h"
#include "host/host_channels.h"
#include "host/main_window.h"
#include "platform/core/errors.h"
#include "test_support.h"
#include "app/services/vault_test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::runSync;

namespace {

TEST(Host, RegistersThePlugInsAndAnswersItsChannels)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    corvane_host::registerGeneratedPlugins(registry);
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("applications"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. Its
    // name is what matters: it is the desktop id with ".desktop" added.
    QFile(data.filePath(QStringLiteral("applications/app.retyvo.Retyvo.desktop"))).open(QIODevice::WriteOnly);
    // Held by pointer so that it can be destroyed in the middle of the test, while the messenger
    // is still there to be asked.
    auto channels = std::make_unique<corvane_host::HostChannels>(messenger);
    channels->setRetyvoDesktopId(QStringLiteral("app.retyvo.Retyvo"));
    // The first folder does not exist, so the search has to go on to the second to find the entry.
    channels->setDataDirectories({data.filePath(QStringLiteral("none")), data.path()});
    // The list is compared in order, so registering the same plug-ins in another sequence fails
    // too.
    EXPECT_EQ(registry.registeredNames(),
              (QStringList{QStringLiteral("LexcheckPlugin"), QStringLiteral("KeyshiftPlugin"), QStringLiteral("CvIpcPlugin")}));

    // An answer, or none when the method is not implemented.
    struct Case {
        QString channel;
        QString method;
        // Keeps two outcomes apart: an empty QVariant is an answer of null, as takeSharedText
        // gives when nothing was shared, while std::nullopt means that nobody handles the method.
        std::optional<QVariant> answer;
    };
    // Some rows ask a known channel for a method that belongs elsewhere, such as listCvb on
    // system_info, so each channel must turn down names it does not know instead of answering
    // null.
    const Case cases[] = {
        {QStringLiteral("corvane/system_info"), QStringLiteral("isStoreInstall"), QVariant(false)},
        {QStringLiteral("corvane/system_info"), QStringLiteral("isRetyvoInstalled"), QVariant(true)},
        {QStringLiteral("corvane/share"), QStringLiteral("takeSharedText"), QVariant()},
        {QStringLiteral("corvane/openfile"), QStringLiteral("takePendingFiles"), QVariant(QVariantList{})},
        {QStringLiteral("corvane/screen_capture"), QStringLiteral("setAllowed"), std::nullopt},
        // Offscreen, Qt does not see the clipboard change in the background.
        {QStringLiteral("corvane/clipboard"), QStringLiteral("changeCount"), std::nullopt},
        {QStringLiteral("corvane/scoped_folder"), QStringLiteral("listCvb"), std::nullopt},
        {QStringLiteral("corvane/system_info"), QStringLiteral("listCvb"), std::nullopt},
        {QStringLiteral("corvane/openfile"), QStringLiteral("writeFile"), std::nullopt},
        {QStringLiteral("corvane/macos_camera"), QStringLiteral("capture"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.channel + QLatin1Char(' ') + c.method).toStdString());
        const MethodChannel channel(c.channel, Side::app, &messenger);
        if (c.answer)
            EXPECT_EQ(runSync(channel.invokeMethod(c.method)), *c.answer);
        else
            EXPECT_THROW(runSync(channel.invokeMethod(c.method)), MissingPluginException);
    }
    // No entry of this name exists in either folder, so the answer changes from true to false; a
    // result remembered from the earlier call would fail here.
    channels->setRetyvoDesktopId(QStringLiteral("app.other.Other"));
    EXPECT_FALSE(channels->isRetyvoInstalled());

    // Destroying the channels must take their handlers off the messenger, or a later call would
    // reach a destroyed object.
    channels.reset();
    for (const QString &name : corvane_host::hostChannelNames())
        EXPECT_FALSE(messenger.hasHandler(Side::host, name)) << name.toStdString();
}

TEST(Host, HandsOverOpenedFilesOnceAndAnnouncesEachBatch)
{
    Messenger messenger;
    corvane_host::HostChannels channels(messenger);
    int announcements = 0;
    MethodChannel(QStringLiteral("corvane/openfile"), Side::app, &messenger)
        .setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
            // Counts only announcements without arguments: the message says that files are
            // waiting, and the application fetches the paths with takePendingFiles.
            if (call.method == QStringLiteral("onOpenFiles") && call.arguments.toList().isEmpty())
                ++announcements;
            co_return {};
        });
    channels.queueOpenFiles({QStringLiteral("/a.cvf"), QStringLiteral("/b.cvb")});
    channels.queueOpenFiles({QStringLiteral("/c.cvf")});
    channels.queueOpenFiles({});
    // Three batches are queued, but the empty one announces nothing, so two announcements are
    // expected.
    EXPECT_TRUE(testing_support::waitUntil([&] { return announcements == 2; }));
    const MethodChannel host(QStringLiteral("corvane/openfile"), Side::app, &messenger);
    // One take returns the files of both batches in the order they were queued and empties the
    // queue, which is why the second take gets an empty list.
    EXPECT_EQ(runSync(host.invokeMethod(QStringLiteral("takePendingFiles"))),
              QVariant(QVariantList{QStringLiteral("/a.cvf"), QStringLiteral("/b.cvb"), QStringLiteral("/c.cvf")}));
    EXPECT_EQ(runSync(host.invokeMethod(QStringLiteral("takePendingFiles"))), QVariant(QVariantList{}));
}

class HostWindow : public vault_test::VaultTest {};

TEST_F(HostWindow, TheApplicationShowsTheWindowWithItsRootAndClosesItOnce)
{
    // The entry point starts the local API: keep it off the user's socket.
    qputenv("CV_IPC_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("cv.sock"))));
    platform::Clock::setInstance(nullptr);
    corvane_host::MainWindow window;
    corvane::runApplication(window, {});
    // The window and the local API server come up through the event loop, some time after
    // runApplication() returns, so both are waited for.
    EXPECT_TRUE(testing_support::waitUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(testing_support::waitUntil([] { return corvane::LocalApiService::instance().server() != nullptr; }));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane"));
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("applicationRoot"));

    // Closing the window first says goodbye to the companions.
    window.close();
    // The second close arrives before the event loop has run again, when the first may still be
    // saying goodbye; it must neither break that nor start another.
    window.close();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !window.isVisible(); }));
    // The window being gone is not enough: the server has to stop as well.
    EXPECT_TRUE(testing_support::waitUntil([] { return corvane::LocalApiService::instance().server() == nullptr; }));
}

} // namespace

#include "app/services/screen_capture.h"

namespace {

// This desktop cannot keep a window out of capture; the host says so in the
// way the application reads as "unavailable".
TEST(Host, ScreenCaptureIsAnsweredAsUnavailable)
{
    {
        corvane_host::HostChannels channels(platform::Messenger::instance());
        runSync(corvane::ScreenCapture::apply(true));
        EXPECT_FALSE(corvane::ScreenCapture::isAvailable());
    }
    // Leave the next test a host that could.
    platform::Messenger::instance().setHandler(
        platform::Side::host, QStringLiteral("corvane/screen_capture"),
        [](platform::MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(true); });
    // isAvailable() keeps the result of the last apply() for the whole process. This call gets a
    // true answer and so turns it back to available.
    runSync(corvane::ScreenCapture::apply(false));
    // Removed again, because the shared messenger would otherwise carry the handler into later
    // tests.
    platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/screen_capture"), {});
    EXPECT_TRUE(corvane::ScreenCapture::isAvailable());
}

} // namespace
