#include "app/services/url_launcher.h"
#include "app/ui/shared/platform_names.h"
#include "app/ui/shell/flow_wiring.h"

#include <QApplication>
#include <QDesktopServices>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Widgets are drawn offscreen; no display is needed. The checks that need
    // a real X server (run on a virtual display by their own ctest entries)
    // name the platform in CORVANE_TEST_QPA.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("CORVANE_TEST_QPA") ? qgetenv("CORVANE_TEST_QPA")
                                                                              : QByteArray("offscreen"));
    // Audio and video go through GStreamer, which answers sanely without a device.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneTests"));
    QApplication::setOrganizationName(QStringLiteral("CorvaneTests"));
    corvane::applyPlatformNames();
    // The features reach each other's flows as the program wires them.
    corvane::installFeatureFlows();
    // Links and folders reach the tests' own URL handlers (QDesktopServices::
    // setUrlHandler) instead of the desktop's opener.
    corvane::setDesktopOpenerForTests([](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
