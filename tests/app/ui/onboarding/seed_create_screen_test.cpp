#include "app/ui/onboarding/seed_create_screen.h"

#include "onboarding_test_support.h"
#include "platform/ui/text_scale.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>

using corvane::SeedCreateScreen;

namespace {

class SeedCreateScreenTest : public onboarding_test::OnboardingTest {
protected:
    QScrollBar *verticalBar(SeedCreateScreen *screen)
    {
        auto *scroll = screen->findChild<QScrollArea *>();
        return scroll ? scroll->verticalScrollBar() : nullptr;
    }
};

// The page scrolls only when its words, warning and box do not fit: the
// wrapping phrase and texts count at the width they get, not at their
// narrowest.
TEST_F(SeedCreateScreenTest, ScrollsOnlyWhenThePageDoesNotFit)
{
    const struct {
        const char *name;
        QSize window;
        qreal textScale;
        bool scrolls;
    } cases[] = {
        {"a phone-sized window", {420, 780}, 1.0, false},
        {"a phone-sized window, large text", {420, 780}, 1.4, false},
        {"a short window", {420, 360}, 1.0, true},
        {"a short window, large text", {420, 480}, 1.4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *screen = new SeedCreateScreen;
        showPage(screen, c.window);
        platform::ui::TextScale::setFactor(window.get(), c.textScale);
        settle();
        QScrollBar *bar = verticalBar(screen);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->isVisible(), c.scrolls);
        if (!c.scrolls) {
            // Everything fits, the box just above Next included.
            QWidget *box = screen->acknowledgeBox();
            const QPoint bottom = box->mapTo(screen, QPoint(0, box->height()));
            EXPECT_LE(bottom.y(), screen->nextButton()->mapTo(screen, QPoint()).y());
        }
    }
}

} // namespace
