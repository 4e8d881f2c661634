#include "app/facetkit/buttons.h"
#include "app/facetkit/check_box.h"
#include "ui_state_guard.h"
#include "app/facetkit/keyboard_focus.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// A key the user presses, seen by the application as any key is.
void press(int key)
{
    QObject target;
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// The user's Tab (or Shift+Tab) that lands the focus on `widget`.
void tabTo(QWidget *widget, bool back = false)
{
    press(back ? Qt::Key_Backtab : Qt::Key_Tab);
    widget->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

} // namespace

TEST(KeyboardFocusTest, TabShowsARingThatFollowsTheFocusAndAClickHidesIt)
{
    Window window;
    EXPECT_EQ(KeyboardFocus::ringTarget(), nullptr);
    tabTo(window.button);
    EXPECT_EQ(KeyboardFocus::ringTarget(), window.button);
    tabTo(window.box, true);
    EXPECT_EQ(KeyboardFocus::ringTarget(), window.box);
    window.field->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(KeyboardFocus::ringTarget(), nullptr);
}

// When the focused control goes away, Qt hands the focus on "by Tab" itself:
// after an Escape (a sheet closing) that move shows no ring, where it once
// framed a whole list.
TEST(KeyboardFocusTest, AFocusMoveQtMakesItselfShowsNoRing)
{
    Window window;
    tabTo(window.button);
    ASSERT_EQ(KeyboardFocus::ringTarget(), window.button);
    press(Qt::Key_Escape);
    window.button->hide();
    EXPECT_NE(QApplication::focusWidget(), window.button);
    EXPECT_EQ(KeyboardFocus::ringTarget(), nullptr);
}

// A control that shows its own focus (a field's focused border and caret, the
// outline around a text's focused link, a paragraph that rings its links)
// gets no second ring around it; the next button gets the ring again.
TEST(KeyboardFocusTest, ControlsThatMarkTheirOwnFocusWearNoSecondRing)
{
    Window window;
    auto *notes = new QPlainTextEdit;
    auto *links = new QLabel(QStringLiteral("<a href=\"https://example.com\">terms</a>"));
    links->setTextInteractionFlags(Qt::TextBrowserInteraction);
    auto *paragraph = new QWidget;
    paragraph->setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::setOwnRing(paragraph);
    for (QWidget *widget : {static_cast<QWidget *>(notes), static_cast<QWidget *>(links), paragraph})
        window.widget.layout()->addWidget(widget);
    QApplication::processEvents();

    for (QWidget *widget : {static_cast<QWidget *>(window.field), static_cast<QWidget *>(notes),
                            static_cast<QWidget *>(links), paragraph}) {
        tabTo(window.button);
        ASSERT_EQ(KeyboardFocus::ringTarget(), window.button);
        tabTo(widget);
        EXPECT_EQ(KeyboardFocus::ringTarget(), nullptr) << widget->metaObject()->className();
    }
    notes->setReadOnly(true);
    EXPECT_FALSE(KeyboardFocus::marksOwnFocus(notes));
}

TEST(KeyboardFocusTest, TheRingIsDrawnAroundTheButtonFaceInTheAccent)
{
    Window window;
    tabTo(window.button);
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
    tabTo(window.button);
    QTest::keyClick(window.button, Qt::Key_Return);
    QTest::keyClick(window.button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(window.presses, 2);
    QTest::keyClick(window.button, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window.presses, 2);

    tabTo(window.box);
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
