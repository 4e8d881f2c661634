/*
 * Checks a list width that is shared by the whole process, kept within limits, changed by dragging
 * dividers and stored in the preferences. The width is static, so the PaneWidthTest fixture resets
 * it before and after each test and installs preferences backed by a temporary file. drag() sends
 * moves without a release, which lets a test look at the width during a drag and at the store
 * after it.
 */
#include "app/facetkit/pane_width.h"
#include "app/facetkit/style_bars.h"
#include "platform/storage/preferences.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace facetkit;

namespace {
class PaneWidthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        PaneListWidth::resetForTests();
    }
    void TearDown() override
    {
        PaneListWidth::resetForTests();
        platform::Preferences::setInstance(nullptr);
    }
    // Reads the preferences directly, past PaneListWidth; no value means that nothing was written.
    static std::optional<double> stored()
    {
        return platform::Preferences::instance().getDouble(QStringLiteral("pane_list_width"));
    }

    QTemporaryDir dir;
};

// Drags `divider` by the given horizontal steps, without releasing.
void drag(QWidget *divider, const QList<int> &steps)
{
    // x = 3 lies inside the 7 px divider. The steps add up from there, so {30, 30} visits 33 and
    // 63 and moves by 60 in all.
    QPoint at(3, 50);
    QTest::mousePress(divider, Qt::LeftButton, {}, at);
    for (int dx : steps) {
        at.rx() += dx;
        QMouseEvent move(QEvent::MouseMove, at, divider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(divider, &move);
    }
}
} // namespace

TEST_F(PaneWidthTest, LoadsOnceAndLimitsWhatWasStored)
{
    struct Case {
        std::optional<double> stored;
        double loaded;
    } cases[] = {{std::nullopt, 320}, {900, 500}, {100, 260}, {333.5, 333.5}};
    for (const Case &c : cases) {
        // Forgets the earlier load, as otherwise load() would keep the value of the case before.
        PaneListWidth::resetForTests();
        platform::Preferences::instance().remove(QStringLiteral("pane_list_width"));
        if (c.stored)
            platform::Preferences::instance().setDouble(QStringLiteral("pane_list_width"), *c.stored);
        PaneListWidth::load();
        EXPECT_EQ(PaneListWidth::value().value(), c.loaded);
        // Read once per process: a later change of the store is not seen.
        platform::Preferences::instance().setDouble(QStringLiteral("pane_list_width"), 400);
        PaneListWidth::load();
        EXPECT_EQ(PaneListWidth::value().value(), c.loaded);
    }
    // The screens' maximum: available − 327, within 260…500.
    EXPECT_EQ(PaneListWidth::maxFor(1000), 500);
    // The three results: 1000 - 327 = 673 is cut to 500, 700 - 327 = 373 stays, and 500 - 327 =
    // 173 is raised to 260.
    EXPECT_EQ(PaneListWidth::maxFor(700), 373);
    EXPECT_EQ(PaneListWidth::maxFor(500), 260);
}

TEST_F(PaneWidthTest, DragStopsAtTheLimitsAndSavesOnRelease)
{
    QWidget window;
    window.resize(800, 400);
    auto *chats = new PaneDragDivider(PaneListWidth::maxFor(800), st::paneDivider(), &window);
    auto *settings = new PaneDragDivider(PaneListWidth::maxFor(800), st::paneDivider(), &window);
    chats->setGeometry(320, 0, 7, 400);
    EXPECT_EQ(chats->width(), 7);
    EXPECT_EQ(chats->cursor().shape(), Qt::SplitHCursor);
    int seen = 0;
    QObject::connect(&PaneListWidth::value(), &platform::ObservableBase::changed, &window, [&] { ++seen; });

    // From the default of 320 the two steps lead to 380. The limits for a window of 800 are 260
    // and 800 - 327 = 473.
    drag(chats, {30, 30});
    EXPECT_EQ(PaneListWidth::value().value(), 380);
    EXPECT_FALSE(stored()); // nothing written during the drag
    drag(chats, {-1000});
    EXPECT_EQ(PaneListWidth::value().value(), 260);
    drag(chats, {2000});
    EXPECT_EQ(PaneListWidth::value().value(), 473);
    QTest::mouseRelease(chats, Qt::LeftButton, {}, QPoint(3, 50));
    EXPECT_EQ(stored(), 473.0);
    // At least one change for each of the three drags; the number of signals within a drag is left
    // open.
    EXPECT_GE(seen, 3);

    // The other screen's divider moves the same width; right to left, the
    // list lies right of the divider and grows as the pointer goes left.
    settings->setLayoutDirection(Qt::RightToLeft);
    settings->setGeometry(400, 0, 7, 400);
    // The width starts at 473, and 50 to the right now takes away: 423.
    drag(settings, {50});
    EXPECT_EQ(PaneListWidth::value().value(), 423);
    QTest::mouseRelease(settings, Qt::LeftButton, {}, QPoint(3, 50));
    EXPECT_EQ(stored(), 423.0);

    // A window whose maximum is 260 keeps the list at 260.
    settings->setMaxWidth(PaneListWidth::maxFor(500));
    // Left asks for more and right for less in this direction, but minimum and maximum meet at
    // 260, so both drags end there.
    drag(settings, {-300});
    EXPECT_EQ(PaneListWidth::value().value(), 260);
    drag(settings, {300});
    EXPECT_EQ(PaneListWidth::value().value(), 260);
}
