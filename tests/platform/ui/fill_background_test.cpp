// A filled page shows its colour, also where a scroll area's viewport
// paints with a role of its own.
#include "platform/ui/fill_background.h"

#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

TEST(FillBackground, APlainWidgetAndAScrollAreaViewportShowTheColour)
{
    const QColor dark(0x12, 0x13, 0x14);
    QWidget page;
    QScrollArea area;
    for (QWidget *widget : {&page, area.viewport()}) {
        platform::ui::fillBackground(widget, dark);
        widget->resize(40, 40);
        const QImage image = widget->grab().toImage();
        EXPECT_EQ(image.pixelColor(20, 20).rgb(), dark.rgb()) << widget->metaObject()->className();
    }
}

} // namespace
