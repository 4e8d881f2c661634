#include "app/facetkit/buttons.h"
#include "app/facetkit/check_box.h"
#include "ui_state_guard.h"
#include "app/facetkit/keyboard_focus.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using facetkit::KeyboardFocus;
using facetkit::PrimaryButton;

namespace {

struct Window {
    QWidget widget;
    QLineEdit *field = new QLineEdit;
    PrimaryButton *button = new PrimaryButton(QStringLiteral("Next"));
    QCheckBox *box = new QCheckBox(QStringLiteral("I have written them down"));
    int presses = 0;

    Window()
    {
        KeyboardFocus::install(*qApp);
        auto *layout = new QVBoxLayout(&widget);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addWidget(box);
        button->setAction([this] { ++presses; });
        widget.resize(320, 240);
        widget.show();
        QApplication::setActiveWindow(&widget);
        field->setFocus(Qt::MouseFocusReason);
    }
    ~Window() { KeyboardFocus::uninstall(); }
};

} // namespace

TEST(KeyboardFocusTest, TabShowsARingThatFollowsTheFocusAndAClickHidesIt)
{
    Window window;
    EXPECT_EQ(KeyboardFocus::ringTarget(), nullptr);
    window.button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(KeyboardFocus::ringTarget(), window.button);
    window.box->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(KeyboardFocus::ringTarget(), window.box);
    window.field->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(KeyboardFocus::ringTarget(), nullptr);
}

TEST(KeyboardFocusTest, TheRingIsDrawnAroundTheButtonFaceInTheAccent)
{
    Window window;
    window.button->setFocus(Qt::TabFocusReason);
    const QImage with = window.button->grab().toImage();
    window.field->setFocus(Qt::MouseFocusReason);
    const QImage without = window.button->grab().toImage();
    int changed = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x)
            changed += with.pixel(x, y) != without.pixel(x, y);
    }
    // At least the ring's length around the face: two long sides.
    EXPECT_GT(changed, 2 * (window.button->width() - 80));
}

TEST(KeyboardFocusTest, EnterPressesTheFocusedButtonButNotACheckBox)
{
    Window window;
    window.button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.button, Qt::Key_Return);
    QTest::keyClick(window.button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(window.presses, 2);
    QTest::keyClick(window.button, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window.presses, 2);

    window.box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.box, Qt::Key_Return);
    EXPECT_FALSE(window.box->isChecked());
    QTest::keyClick(window.box, Qt::Key_Space);
    EXPECT_TRUE(window.box->isChecked());
}

// The check box reads on the surface of either theme, ticked or not: its
// darkest or lightest pixel stands well apart from the surface beneath.
TEST(CheckBoxTest, ReadsOnTheSurfaceOfEitherTheme)
{
    const testing_support::UiStateGuard restore;
    for (const platform::ui::Brightness brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
        platform::ui::Theme::instance().setBrightness(brightness);
        const QColor surface = platform::ui::Theme::instance().color(platform::ui::ColorRole::surface);
        for (const bool checked : {false, true}) {
            facetkit::CheckBox box;
            box.setChecked(checked);
            box.resize(box.sizeHint());
            QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(surface);
            box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            int contrast = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    contrast = qMax(contrast, std::abs(qGray(image.pixel(x, y)) - qGray(surface.rgb())));
            }
            EXPECT_GT(contrast, 90) << int(brightness) << " checked " << checked;
        }
    }
}
