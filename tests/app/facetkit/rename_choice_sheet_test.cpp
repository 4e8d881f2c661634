/*
 * Opens rename and single choice sheets from a button on a page and checks what they show and what
 * they complete with. A sheet call returns a coroutine task; the fixture wraps it so that its
 * result lands in a shared outcome, which the test polls while it sends clicks and keys. Widgets
 * are looked up by object name under the one window, so a sheet must be closed before the next is
 * opened, or a lookup could find the wrong one. Events and deferred deletions are pumped after
 * each step, because sheets open, close and disappear through the event loop.
 */
#include "app/facetkit/choice_sheet.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/popup_menu.h"
#include "app/facetkit/rename_sheet.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using namespace platform::ui;
using testing_support::waitUntil;

namespace {

// A sheet's outcome: unset while it is open, then what it completed with.
template <typename T>
struct Outcome {
    // Two levels of optional keep three states apart: outer empty means still open, inner empty
    // means closed without a value, and both set means a value was chosen. The shared pointer lets
    // the waiting coroutine and the test's copies see the same slot.
    std::shared_ptr<std::optional<std::optional<T>>> value = std::make_shared<std::optional<std::optional<T>>>();
    bool finished() const { return value->has_value(); }
    // Gives nullopt for an open sheet as well as for a dismissed one, so check finished() first.
    std::optional<T> result() const { return value->value_or(std::nullopt); }
};

// Both parameters are taken by value, so they live in the coroutine's frame until the sheet
// completes. With references, the task would dangle as soon as the caller returned.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<std::optional<T>> task, std::shared_ptr<std::optional<std::optional<T>>> into)
{
    *into = co_await std::move(task);
}

class KitSheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setAnimationsEnabled(false);
        LastPointerPosition::install();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new Navigator;
        layout->addWidget(root);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageButton = new QPushButton(QStringLiteral("Rename"));
        pageLayout->addWidget(pageButton, 0, Qt::AlignTop);
        root->pushRoute(new Route(RouteKind::page, page));
        window->resize(800, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The order matters: destroying the window can queue deletions and resume waiting
        // coroutines, settle() lets those run, and the tasks are dropped last.
        window.reset();
        settle();
        tasks.clear();
    }
    // Handling one event can post another or call deleteLater, so a single pass may not be enough.
    // Deferred deletes are sent explicitly because processEvents may leave them pending.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Starts waiting for a sheet's result and settles, so on return the sheet's widgets can be
    // looked up. The outcome is filled in later, when the sheet closes.
    template <typename T>
    Outcome<T> track(QCoro::Task<std::optional<T>> task)
    {
        Outcome<T> outcome;
        tasks.push_back(capture<T>(std::move(task), outcome.value));
        settle();
        return outcome;
    }

    Outcome<QString> rename(const QString &initial, const QString &helper = {})
    {
        return track(showRenameSheet(pageButton, QStringLiteral("Name"), initial, QStringLiteral("Rename"),
                                     QStringLiteral("How you will appear"), helper));
    }

    // Clicks at a point in the widget's own coordinates, or at its centre when x is negative. The
    // event goes to the native window, so Qt chooses the receiver by position, as with a real
    // pointer. A widget that is covered or scrolled out of view would not get it.
    void click(QWidget *widget, QPoint at = {-1, -1})
    {
        const QPoint local = at.x() < 0 ? widget->rect().center() : at;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(window.get(), local));
        settle();
    }
    void key(int key)
    {
        // Keys follow the focus, so a test that wants a certain widget to get the key must focus
        // it first.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key(key));
        settle();
    }

    // Returns the first descendant of the window with that type and name, or null when there is
    // none.
    template <typename W = QWidget>
    W *find(const char *name) const
    {
        return window->findChild<W *>(QString::fromLatin1(name));
    }
    QLineEdit *field() const { return find<QLineEdit>("renameField"); }
    QLabel *mark() const { return find<QLabel>("renameErrorMark"); }
    // Null when there is no rename field, or when its direct parent is not a DecoratedField.
    DecoratedField *decorated() const { return field() ? qobject_cast<DecoratedField *>(field()->parentWidget()) : nullptr; }

    // Declared first and so destroyed last, after the window and the tasks.
    testing_support::UiStateGuard guard;
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    QPushButton *pageButton = nullptr;
    std::vector<QCoro::Task<void>> tasks;
};

} // namespace

TEST_F(KitSheetsTest, RenameSubmits)
{
    struct Case {
        const char *typed;
        bool withButton; // else Enter
        // No value means that the sheet must refuse to close.
        std::optional<QString> closesWith;
    };
    // The first row shows trimming at the ends, the second that a space inside is kept. The last
    // two are blank, one of them only after trimming.
    const Case cases[] = {
        {"  Ann  ", true, QStringLiteral("Ann")},
        {"Ann Lee", false, QStringLiteral("Ann Lee")},
        {"", true, std::nullopt},
        {"   ", false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Outcome<QString> outcome = rename(QStringLiteral("Old"));
        ASSERT_NE(field(), nullptr);
        field()->setText(QString::fromUtf8(c.typed));
        if (c.withButton) {
            click(find<SheetTitleBar>("")->confirmButton());
        } else {
            field()->setFocus();
            key(Qt::Key_Return);
        }
        if (c.closesWith) {
            // Closing goes through the event loop, so the result is waited for.
            ASSERT_TRUE(waitUntil([&] { return outcome.finished(); }));
            EXPECT_EQ(outcome.result(), c.closesWith);
            continue;
        }
        // Blank: the sheet stays, with the mark and the error border, until a
        // letter is typed.
        EXPECT_FALSE(outcome.finished());
        ASSERT_NE(mark(), nullptr);
        EXPECT_TRUE(mark()->isVisible());
        EXPECT_EQ(mark()->text(), QStringLiteral(" *"));
        EXPECT_TRUE(decorated()->decoration().hasError);
        EXPECT_EQ(find<QLabel>("renameLabel")->text(), QStringLiteral("Name")) << "the caller's label is untouched";
        field()->setFocus();
        // One letter is enough to clear the error. In the case with three spaces the field may
        // still hold them in front of the letter, but trimming gives "B" in both blank cases.
        QTest::keyClicks(field(), QStringLiteral("B"));
        EXPECT_FALSE(mark()->isVisible());
        EXPECT_FALSE(decorated()->decoration().hasError);
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return outcome.finished(); }));
        EXPECT_EQ(outcome.result(), QStringLiteral("B"));
    }
}

TEST_F(KitSheetsTest, RenameClosedWithoutConfirmingGivesNothing)
{
    const char *ways[] = {"close button", "Escape", "outside"};
    for (const char *way : ways) {
        SCOPED_TRACE(way);
        Outcome<QString> outcome = rename(QStringLiteral("Old"));
        field()->setFocus();
        // Changes the text first, so that a sheet which returned its edited text on dismissal
        // would be caught.
        QTest::keyClicks(field(), QStringLiteral("New name"));
        const QString how = QString::fromLatin1(way);
        if (how == QStringLiteral("close button"))
            click(window->findChild<SheetTitleBar *>()->closeButton());
        else if (how == QStringLiteral("Escape"))
            key(Qt::Key_Escape);
        else
            click(window.get(), QPoint(5, 5));
        // An open sheet also reports nullopt, so without this wait the next check would pass even
        // if nothing had closed.
        ASSERT_TRUE(waitUntil([&] { return outcome.finished(); }));
        EXPECT_EQ(outcome.result(), std::nullopt);
    }
}

TEST_F(KitSheetsTest, RenameShowsCallerTextsAsPlainText)
{
    // The texts are valid markup on purpose. A QLabel left on its automatic format would render
    // them as rich text, so the label and the helper must be set to plain text and show the tags
    // as typed.
    Outcome<QString> outcome =
        track(showRenameSheet(pageButton, QStringLiteral("<b>Label</b>"), QStringLiteral("<img src=x>"),
                              QStringLiteral("<i>T</i>"), QStringLiteral("<u>hint</u>"), QStringLiteral("<img src=y>")));
    EXPECT_EQ(find<QLabel>("renameLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>("renameLabel")->text(), QStringLiteral("<b>Label</b>"));
    EXPECT_EQ(find<QLabel>("renameHelper")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>("renameHelper")->text(), QStringLiteral("<img src=y>"));
    EXPECT_EQ(field()->text(), QStringLiteral("<img src=x>"));
    EXPECT_EQ(window->findChild<SheetTitleBar *>()->title(), QStringLiteral("<i>T</i>"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return outcome.finished(); }));
}

TEST_F(KitSheetsTest, TheCaretComesOnlyOnceTheSheetHasOpened)
{
    // SetUp turned animations off. They have to be on before the sheet is pushed, or there would
    // be no opening phase to observe.
    Navigator::setAnimationsEnabled(true);
    Outcome<QString> outcome = rename(QStringLiteral("Ann"));
    Route *route = Route::of(field());
    ASSERT_NE(route, nullptr);
    // Even after the settling passes in rename() the sheet is still on its way in, which makes the
    // missing focus below meaningful.
    EXPECT_LT(route->animationValue(), 1.0);
    EXPECT_FALSE(field()->hasFocus()) << "not while the sheet moves in";
    ASSERT_TRUE(waitUntil([&] { return field()->hasFocus(); }));
    EXPECT_EQ(route->animationValue(), 1.0);
    EXPECT_EQ(field()->text(), QStringLiteral("Ann"));
    // Waiting for this pointer to become null ensures that field() further down finds the second
    // sheet's edit and not the first one's.
    QPointer<QLineEdit> first = field();
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return outcome.finished() && first.isNull(); }));

    // A sheet closed while still opening never takes the focus.
    pageButton->setFocus();
    Outcome<QString> closed = rename(QStringLiteral("Bo"));
    QPointer<QLineEdit> edit = field();
    int focusIns = 0;
    // Counts focus arrivals instead of asking hasFocus() at the end, since a focus that came and
    // went would be missed. Returning false lets the events through unchanged.
    struct Counter : QObject {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::FocusIn)
                ++*count;
            return false;
        }
    } counter(&focusIns);
    edit->installEventFilter(&counter);
    // Pops the route while its opening animation is still running.
    Route::of(edit)->pop();
    ASSERT_TRUE(waitUntil([&] { return closed.finished(); }));
    // Waits until the edit is destroyed, so a late attempt to focus it would still be counted. It
    // also means that the edit is gone before the filter on the stack.
    ASSERT_TRUE(waitUntil([&] { return edit.isNull(); }, 2000));
    EXPECT_EQ(focusIns, 0);
}

TEST_F(KitSheetsTest, FocusAfterSheetOpensWithoutARouteIsImmediate)
{
    auto *loose = new QLineEdit(window.get());
    loose->show();
    // The edit sits directly in the window, outside a route, so there is no opening to wait for.
    // No events are pumped before the check: the focus must be set within the call.
    focusAfterSheetOpens(loose, loose);
    EXPECT_TRUE(loose->hasFocus());
}

TEST_F(KitSheetsTest, ChoiceMarksFollowValueEquality)
{
    // The value 1 occurs twice, so selecting it must mark both rows. A sheet that stopped at the
    // first match, or compared positions, would fail.
    const QList<ChoiceOption<int>> options = {
        {QStringLiteral("One"), 1}, {QStringLiteral("Two"), 2}, {QStringLiteral("Also one"), 1}};
    struct Case {
        std::optional<int> selected;
        QStringList marked;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {7, {}},
        {2, {QStringLiteral("Two")}},
        {1, {QStringLiteral("One"), QStringLiteral("Also one")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.value_or(-1));
        Outcome<int> outcome = track(showSingleChoiceSheet(pageButton, options, QStringLiteral("Pick"), c.selected));
        QStringList marked;
        // Rows are collected in child order, so the expected lists also follow the order of the
        // options.
        for (auto *row : window->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"))) {
            if (row->findChild<QLabel *>(QStringLiteral("choiceCheck"))->isVisible())
                marked.append(row->text());
        }
        EXPECT_EQ(marked, c.marked);
        // Closes the sheet, so that the next case does not collect this one's rows as well.
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return outcome.finished(); }));
        EXPECT_EQ(outcome.result(), std::nullopt);
    }
}

TEST_F(KitSheetsTest, ChoicePicksByClickOrKeyboardTheSelectedOneToo)
{
    const QList<ChoiceOption<QString>> options = {{QStringLiteral("<b>Off</b>"), QStringLiteral("off")},
                                                  {QStringLiteral("1 minute"), QStringLiteral("60")}};
    // The second option is already selected and is then clicked. Picking it again must return
    // "60", not count as a dismissal.
    Outcome<QString> byClick = track(showSingleChoiceSheet(pageButton, options, QString(), QStringLiteral("60")));
    EXPECT_EQ(find<QLabel>("choiceTitle"), nullptr) << "no title when empty";
    const auto rows = window->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->findChild<QLabel *>()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows[0]->findChild<QLabel *>()->text(), QStringLiteral("<b>Off</b>"));
    // The title takes the sheet's text colour, not the (unset) button text.
    QLabel *title = rows[0]->findChild<QLabel *>();
    EXPECT_EQ(title->palette().color(title->foregroundRole()), facetkit::ColorSpec{ColorRole::onSurface}.color());
    click(rows[1]);
    ASSERT_TRUE(waitUntil([&] { return byClick.finished(); }));
    EXPECT_EQ(byClick.result(), QStringLiteral("60"));

    for (int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
        Outcome<QString> byKey = track(showSingleChoiceSheet(pageButton, options, QStringLiteral("Delay")));
        auto keyRows = window->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"));
        ASSERT_EQ(keyRows.size(), 2);
        // Checked separately because setFocus() would also work on a row that the Tab key cannot
        // reach.
        EXPECT_EQ(keyRows[0]->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        keyRows[0]->setFocus(Qt::TabFocusReason);
        // The loop variable hides the member function of the same name, hence the explicit this.
        this->key(key);
        ASSERT_TRUE(waitUntil([&] { return byKey.finished(); }));
        EXPECT_EQ(byKey.result(), QStringLiteral("off")) << key;
    }
}

TEST_F(KitSheetsTest, ALongChoiceListScrollsWithinEightTenthsOfTheWindow)
{
    // Shrunk before the sheet opens, so that nine rows cannot fit. With a height of 560 the sheet
    // may be at most 448 high, and the check after it asks for more than 280.
    window->resize(800, 560);
    settle();
    QList<ChoiceOption<int>> options;
    for (int i = 0; i < 9; ++i)
        options.append({QStringLiteral("Option %1").arg(i), i});
    Outcome<int> outcome = track(showSingleChoiceSheet(pageButton, options, QStringLiteral("Jump to date"), 8));
    QWidget *sheet = find("choiceSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sheet->height(), qRound(560 * 0.8));
    EXPECT_GT(sheet->height(), 560 / 2) << "it uses the room it has";
    auto *scroll = find<QScrollArea>("choiceScroll");
    // A maximum above zero means that the content is taller than the visible area.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The last row is reachable by scrolling and still picks its value.
    auto rows = window->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"));
    // Needed because click() aims at a position in the window, and a row below the visible area
    // would not be hit there.
    scroll->ensureWidgetVisible(rows.last());
    settle();
    click(rows.last());
    ASSERT_TRUE(waitUntil([&] { return outcome.finished(); }));
    EXPECT_EQ(outcome.result(), 8);
}
