/*
 * Checks a table editor in two layers: TableEditorGrid, which holds the cells, keeps the row and
 * column rules and writes the markdown, and TableEditorScreen, which shows the grid as fields and
 * buttons. The grid tests call the model directly. The screen tests send focus, key and click
 * events to a shown, active window and read the outcome from the widgets or through grid(). The
 * last one opens the screen through a Navigator and takes the finished table from the returned
 * task.
 */
#include "app/facetkit/markdown/table_editor_screen.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "platform/ui/navigator.h"

using facetkit::MarkdownComposerL10n;
using facetkit::TableEditorGrid;
using facetkit::TableEditorScreen;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

using Rows = QList<QStringList>;

// The first row sets the width, held between 1 and 8; longer rows are cut and shorter ones padded.
// Rows {} and {"x", "y"} thus give one column and lose "y". A blank row to type in is kept at the
// end, and spaces alone count as blank.
TEST(TableEditorGrid, StartingGrid)
{
    const QStringList ten{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const struct {
        const char *name;
        std::optional<Rows> initial;
        Rows expected;
    } cases[] = {
        {"new table: 3 × 3", std::nullopt, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
        {"an empty list is a new table", Rows{}, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
        {"10 cells give 8 columns", Rows{ten, {"a"}},
         {ten.mid(0, 8), {"a", "", "", "", "", "", "", ""}, QStringList(8, QString())}},
        {"one cell gives one column", Rows{{"h"}, {"x"}}, {{"h"}, {"x"}, {""}}},
        {"header only: an empty row below", Rows{{"A", "B"}}, {{"A", "B"}, {"", ""}}},
        {"a blank last row gets no extra one", Rows{{"A", "B"}, {" ", ""}}, {{"A", "B"}, {" ", ""}}},
        {"an empty first row still gives a column", Rows{{}, {"x", "y"}}, {{""}, {"x"}, {""}}},
    };
    for (const auto &c : cases) {
        const TableEditorGrid grid(c.initial);
        EXPECT_EQ(grid.rows(), c.expected) << c.name;
        EXPECT_EQ(grid.columnCount(), c.expected.first().size()) << c.name;
    }
}

TEST(TableEditorGrid, TypingIntoTheLastRowOpensAnother)
{
    // The return value of setCell tells whether a row was added. Typing is stricter than loading:
    // a space in the last row opens another one here, while a loaded last row of spaces gets none.
    TableEditorGrid grid;
    EXPECT_FALSE(grid.setCell(1, 0, "x")); // not the last row
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_TRUE(grid.setCell(2, 1, " ")); // a space counts
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_FALSE(grid.setCell(2, 1, "")); // rows never go away while editing
    EXPECT_EQ(grid.rowCount(), 4);
}

TEST(TableEditorGrid, ColumnsStayBetweenOneAndEight)
{
    // The last row has text, so the grid starts with a third, blank row. Removing a column drops
    // its text for good: "b" does not come back when columns are added again.
    TableEditorGrid grid(Rows{{"a", "b"}, {"c", "d"}});
    EXPECT_TRUE(grid.removeColumn());
    EXPECT_EQ(grid.rows(), (Rows{{"a"}, {"c"}, {""}}));
    EXPECT_FALSE(grid.canRemoveColumn());
    EXPECT_FALSE(grid.removeColumn());
    // Ends because addColumn() returns false at the limit.
    while (grid.addColumn()) {
    }
    EXPECT_EQ(grid.columnCount(), 8);
    EXPECT_FALSE(grid.canAddColumn());
    EXPECT_EQ(grid.rows().first(), (QStringList{"a", "", "", "", "", "", "", ""}));
}

TEST(TableEditorGrid, ResultDropsTrailingBlankRowsOnly)
{
    EXPECT_EQ(TableEditorGrid().result(), QString());
    TableEditorGrid grid(Rows{{"Name", "Qty"}, {"a|b", ""}, {"", ""}, {"c", "1"}});
    // The four given rows get a blank fifth, and the space typed there opens a sixth. Both are
    // dropped from the result, but the blank row in the middle stays. A pipe inside a cell is
    // escaped so that it does not split the cell.
    grid.setCell(4, 0, " "); // a blank row that still opened a new one
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.result(), "| Name | Qty |\n| --- | --- |\n| a\\|b |  |\n|  |  |\n| c | 1 |");
    TableEditorGrid blank(Rows{{" ", ""}, {"", "  "}});
    EXPECT_EQ(blank.result(), QString());
}

TEST(TableEditorGrid, CellWidth)
{
    // The figures fit 32 off the width and 8 for each gap between columns: (400 - 48) / 3 =
    // 117.33, and 400 - 32 = 368 for one column. At 300 the share would be 84, so the minimum of
    // 110 applies.
    EXPECT_NEAR(TableEditorGrid::cellWidth(400, 3), 117.33, 0.01);
    EXPECT_EQ(TableEditorGrid::cellWidth(300, 3), 110);
    EXPECT_EQ(TableEditorGrid::cellWidth(400, 1), 368);
}

MarkdownComposerL10n texts()
{
    MarkdownComposerL10n l10n;
    l10n.tableEditorTitle = "Table";
    l10n.tableAddColumn = "Add column";
    l10n.tableRemoveColumn = "Remove column";
    l10n.tableHeaderHint = "Header";
    return l10n;
}

class TableEditorScreenTest : public ::testing::Test {
protected:
    // The setting is static and so holds for every navigator. Without animations a pushed page
    // needs no transition time.
    void SetUp() override { platform::ui::Navigator::setAnimationsEnabled(false); }

    testing_support::UiStateGuard guard;
};

TEST_F(TableEditorScreenTest, ButtonsFollowTheColumnCountAndCellsTheWidth)
{
    TableEditorScreen screen(std::nullopt, texts());
    screen.resize(400, 600);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    EXPECT_TRUE(screen.cellField(0, 0)->hasFocus());
    EXPECT_EQ(screen.cellField(0, 0)->placeholderText(), "Header");
    EXPECT_TRUE(screen.cellField(1, 0)->placeholderText().isEmpty());
    EXPECT_EQ(screen.columnCountLabel()->text(), "3");
    EXPECT_TRUE(screen.removeColumnButton()->isEnabled());
    EXPECT_TRUE(screen.addColumnButton()->isEnabled());
    // Measured on the viewport, not on the 400 of the screen, and cut to whole pixels.
    EXPECT_EQ(screen.currentCellWidth(),
              int(TableEditorGrid::cellWidth(screen.scrollArea()->viewport()->width(), 3)));

    screen.removeColumn();
    screen.removeColumn();
    EXPECT_EQ(screen.columnCountLabel()->text(), "1");
    EXPECT_FALSE(screen.removeColumnButton()->isEnabled());
    // Seven clicks lead from one column to eight. A click on a disabled button does nothing, so a
    // button disabled too early would show as a lower count.
    for (int i = 0; i < 7; ++i)
        screen.addColumnButton()->click();
    EXPECT_EQ(screen.grid().columnCount(), 8);
    EXPECT_FALSE(screen.addColumnButton()->isEnabled());
    EXPECT_TRUE(screen.removeColumnButton()->isEnabled());
    // Eight columns of 110 do not fit in 400: the grid scrolls sideways.
    QCoreApplication::processEvents();
    // Read after the pending events have run, since layout and scroll range follow a column change
    // through the event loop. Eight cells alone need 880.
    EXPECT_EQ(screen.currentCellWidth(), 110);
    EXPECT_GT(screen.scrollArea()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(TableEditorScreenTest, TypingAndReturnMoveThroughTheGrid)
{
    TableEditorScreen screen(Rows{{"A", "B"}, {"1", "2"}}, texts());
    screen.resize(500, 600);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    EXPECT_FALSE(screen.cellField(0, 0)->hasFocus()); // an edited table takes no focus
    // Two rows were given and the last has text, so a blank third is there to type in.
    ASSERT_EQ(screen.grid().rowCount(), 3);
    screen.cellField(2, 1)->setFocus();
    QTest::keyClicks(screen.cellField(2, 1), "x");
    ASSERT_EQ(screen.grid().rowCount(), 4);
    EXPECT_EQ(screen.grid().cell(2, 1), "x");
    // Return in the last column goes to the first cell of the next row, which exists because
    // typing "x" has just opened it.
    QTest::keyClick(screen.cellField(2, 1), Qt::Key_Return);
    EXPECT_TRUE(screen.cellField(3, 0)->hasFocus());
}

TEST_F(TableEditorScreenTest, ConfirmClosesThePageWithTheTable)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *navigator = new platform::ui::Navigator;
    layout->addWidget(navigator);
    auto *home = new QWidget;
    navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, home));
    window.resize(600, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto task = facetkit::showTableEditorScreen(home, std::nullopt, texts());
    TableEditorScreen *screen = nullptr;
    // The page need not be there when the call returns its task, so typing waits until it is found
    // and visible.
    ASSERT_TRUE(waitUntil([&] {
        screen = window.findChild<TableEditorScreen *>();
        return screen && screen->isVisible();
    }));
    QTest::keyClicks(screen->cellField(0, 0), "H");
    screen->confirmButton()->click();
    // The task is waited for only after the click, because it finishes when the page closes. The
    // blank rows are dropped, and a header with one filled cell still makes a table of all three
    // columns.
    EXPECT_EQ(runSync(std::move(task)), std::optional<QString>("| H |  |  |\n| --- | --- | --- |"));
}

} // namespace
