// The host: plug-in registration, its own channels, and the first window.
#include "app/app_entry.h"
#include "app/services/local_api_service.h"
#include "platform/storage/keychain.h"
#include "host/host_channels.h"
#include "host/main_window.h"
#include "platform/core/errors.h"
#include "test_support.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::runSync;

namespace {

TEST(Host, RegistersThePlugInsAndChannelsThatAnswerNotImplemented)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    corvane_host::registerGeneratedPlugins(registry);
    corvane_host::installHostChannels(messenger);
    EXPECT_EQ(registry.registeredNames(),
              (QStringList{QStringLiteral("LexcheckPlugin"), QStringLiteral("KeyshiftPlugin"), QStringLiteral("CvIpcPlugin")}));

    QStringList channels = corvane_host::hostChannelNames();
    channels << QStringLiteral("keyshift/input_source") << QStringLiteral("lexcheck/spell_check") << QStringLiteral("cv_ipc");
    for (const QString &name : channels) {
        EXPECT_TRUE(messenger.hasHandler(Side::host, name)) << name.toStdString();
        const MethodChannel channel(name, Side::app, &messenger);
        EXPECT_THROW(runSync(channel.invokeMethod(QStringLiteral("listCvb"))), MissingPluginException) << name.toStdString();
    }
}

TEST(Host, TellsTheApplicationSideAboutOpenedFiles)
{
    Messenger messenger;
    int calls = 0;
    MethodChannel(QStringLiteral("corvane/openfile"), Side::app, &messenger)
        .setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QStringLiteral("onOpenFiles") && call.arguments.toList().isEmpty())
                ++calls;
            co_return {};
        });
    corvane_host::notifyOpenFiles(messenger);
    corvane_host::notifyOpenFiles(messenger);
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls == 2; }));
}

TEST(Host, TheWindowShowsTheApplicationRoot)
{
    // The entry point starts the local API: keep it off the user's socket.
    QTemporaryDir dir;
    qputenv("CV_IPC_SOCKET", QFile::encodeName(dir.filePath(QStringLiteral("cv.sock"))));
    platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
    corvane_host::MainWindow window;
    corvane::runApplication(window, {});
    window.show();
    EXPECT_TRUE(testing_support::waitUntil([] { return corvane::LocalApiService::instance().server() != nullptr; }));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvane"));
    EXPECT_EQ(window.size(), corvane_host::MainWindow::defaultSize());
    ASSERT_NE(window.centralWidget(), nullptr);
    EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("applicationRoot"));
    const auto labels = window.centralWidget()->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->textFormat(), Qt::PlainText);

    // Closing the window first says goodbye to the companions.
    window.close();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(corvane::LocalApiService::instance().server(), nullptr);
    corvane::LocalApiService::resetInstance();
    platform::Keychain::setInstance(nullptr);
    qunsetenv("CV_IPC_SOCKET");
}

} // namespace
