#include "app/ui/platform_names.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Widgets are drawn offscreen; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneTests"));
    QApplication::setOrganizationName(QStringLiteral("CorvaneTests"));
    corvane::applyPlatformNames();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
