/*
 * Checks the app intro from its text helpers up to the sheet on a page. The plain tests cover
 * splitting text into runs and picking a name's first grapheme. The fixture's open() starts the
 * sheet, keeps its task in pending and returns the screen; closed() then waits for that task, so a
 * test ends by seeing the sheet's coroutine finish. In between, the tests move through steps 0 to
 * 3 by button, key or direct call, and look at the confirmation that guards an early exit. The
 * last two tests cover the one-time offer's flag and the rows on the final step.
 */
#include "app/ui/intro/app_intro_sheet.h"

#include "app/facetkit/sheets.h"
#include "app/services/app_flags.h"
#include "app/ui/intro/intro_mockups.h"
#include "app/ui/intro/intro_text.h"
#include "offers_test_support.h"
#include "platform/ui/route.h"

#include <QLineEdit>

using corvane::AppFlags;
using corvane::AppIntroScreen;
using corvane::TextRun;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// Stars count as markup in pairs. In "a ** b" the single pair has no partner and stays in the
// text, while "****" encloses nothing and gives no run at all. Empty runs are left out, so
// "**Bold** start" begins directly with its bold run.
TEST(IntroText, BoldSegments)
{
    struct Case {
        const char *text;
        QList<TextRun> runs;
    } cases[] = {
        {"a ** b", {TextRun{QStringLiteral("a ** b")}}},
        {"Write **almost** like", {TextRun{QStringLiteral("Write ")}, TextRun{QStringLiteral("almost"), true},
                                   TextRun{QStringLiteral(" like")}}},
        {"****", {}},
        {"**Bold** start", {TextRun{QStringLiteral("Bold"), true}, TextRun{QStringLiteral(" start")}}},
        {"end **bold**", {TextRun{QStringLiteral("end ")}, TextRun{QStringLiteral("bold"), true}}},
        {"plain", {TextRun{QStringLiteral("plain")}}},
    };
    for (const Case &c : cases) {
        // Names the failing text in the output, since the cases share one assertion.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(corvane::withBold(QString::fromUtf8(c.text)), c.runs);
    }
}

TEST(IntroText, PlaceholdersTakeTheViewsInOrder)
{
    const QString text = QStringLiteral("Tap [icon] or [icon] and send");
    // One view for two placeholders: the first [icon] becomes object 0, and the second stays as
    // written inside the text run that follows.
    EXPECT_EQ(corvane::stepLineRuns(text, 1),
              (QList<TextRun>{TextRun{QStringLiteral("Tap ")}, TextRun{.object = 0},
                              TextRun{QStringLiteral(" or [icon] and send")}}));
    // Views left over are dropped.
    EXPECT_EQ(corvane::stepLineRuns(QStringLiteral("Tap [icon]"), 3),
              (QList<TextRun>{TextRun{QStringLiteral("Tap ")}, TextRun{.object = 0}}));
    // Without a placeholder the line stays one text run, and neither view is placed.
    EXPECT_EQ(corvane::stepLineRuns(QStringLiteral("Open it"), 2), (QList<TextRun>{TextRun{QStringLiteral("Open it")}}));
}

TEST(IntroMockups, PeerInitialIsAWholeGrapheme)
{
    EXPECT_EQ(corvane::firstGrapheme(QStringLiteral("Robert")), QStringLiteral("R"));
    // A letter with its vowel sign is one character to the reader.
    EXPECT_EQ(corvane::firstGrapheme(QStringLiteral("রাহুল")), QStringLiteral("রা"));
    // The emoji is several code points held together by a zero-width joiner. Cutting at the first
    // code point would show another picture.
    EXPECT_EQ(corvane::firstGrapheme(QStringLiteral("👩‍👧 Ana")), QStringLiteral("👩‍👧"));
    // An empty name still gives the mockup something to draw.
    EXPECT_EQ(corvane::firstGrapheme(QString()), QStringLiteral("?"));
}

class AppIntroTest : public offers_test::OffersTest {
protected:
    AppIntroScreen *open()
    {
        auto showing = corvane::showAppIntroSheet(page());
        // Replaces the task of an earlier open(), so closed() refers to the sheet opened last.
        pending.emplace(std::move(showing));
        shared_test::Window::settle();
        return waitFor<AppIntroScreen>(QStringLiteral("appIntroScreen"));
    }
    bool closed()
    {
        return waitUntil([this] { return pending && pending->isReady(); }, 3000);
    }
    // Compares the whole message, so another sheet on top does not pass for the confirmation.
    bool confirmationShown() { return sheetMessage() == QStringLiteral("There is just a bit left: the intro shows how to start your first chat."); }
    // The running sheet. It becomes ready when the intro has closed, and is empty until a sheet
    // has been started.
    std::optional<QCoro::Task<void>> pending;
};

// Goes through the steps by click, Return and Space in turn, so each way of advancing is used
// once: 0 to 1, 1 to 2, 2 to 3. A second Return on the last step closes.
TEST_F(AppIntroTest, NextAndTheKeysWalkTheStepsToTheEnd)
{
    AppIntroScreen *intro = open();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->step(), 0);
    click(QStringLiteral("introNext"));
    EXPECT_EQ(intro->step(), 1);
    // The address bubble stands on its own; only the envelope sits in a
    // messenger window.
    EXPECT_TRUE(shown(QStringLiteral("addressExchangeMock")));
    EXPECT_FALSE(shown(QStringLiteral("messengerWindowMock")));
    key(Qt::Key_Return);
    EXPECT_EQ(intro->step(), 2);
    EXPECT_TRUE(shown(QStringLiteral("messengerWindowMock")));
    key(Qt::Key_Space);
    EXPECT_EQ(intro->step(), 3);
    // The last step has no close button; its one button closes.
    EXPECT_FALSE(shown(QStringLiteral("introClose")));
    // The button keeps its object name on the last step and changes its text, so the same lookup
    // finds it.
    EXPECT_EQ(waitFor<QAbstractButton>(QStringLiteral("introNext"))->text(), QStringLiteral("Got it!"));
    key(Qt::Key_Return);
    EXPECT_TRUE(closed());
}

TEST_F(AppIntroTest, EnterIsTheTextFieldsWhileOneHasTheFocus)
{
    AppIntroScreen *intro = open();
    ASSERT_NE(intro, nullptr);
    auto *field = new QLineEdit(intro);
    field->show();
    field->setFocus();
    shared_test::Window::settle();
    // A line edit lets Return travel on to its parent, here the intro. The intro has to notice
    // that a text field has the focus, or this key would move it to step 1.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Space);
    shared_test::Window::settle();
    EXPECT_EQ(intro->step(), 0);
}

TEST_F(AppIntroTest, EscapeAsksOnTheFirstStepsAndClosesOnTheLast)
{
    AppIntroScreen *intro = open();
    ASSERT_NE(intro, nullptr);
    click(QStringLiteral("introNext"));

    // No keeps the step.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return confirmationShown(); }));
    EXPECT_TRUE(intro->confirmationOpen());
    // The roles look reversed: the confirm button carries "No" and keeps the intro, the cancel
    // button carries "Yes" and leaves it. Swapping the two clicks would turn the test around.
    click(QStringLiteral("confirmButton")); // "No"
    EXPECT_FALSE(confirmationShown());
    EXPECT_FALSE(intro->confirmationOpen());
    EXPECT_EQ(intro->step(), 1);

    // Escape on the confirmation closes only the confirmation.
    click(QStringLiteral("introClose"));
    ASSERT_TRUE(waitUntil([this] { return confirmationShown(); }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return !confirmationShown(); }));
    // The intro's own task is still running, so this Escape did not pass through the confirmation
    // to the sheet below.
    EXPECT_FALSE(pending->isReady());
    EXPECT_EQ(intro->step(), 1);

    // Yes closes.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return confirmationShown(); }));
    click(QStringLiteral("cancelButton")); // "Yes"
    EXPECT_TRUE(closed());
}

TEST_F(AppIntroTest, OnTheLastStepEscapeClosesAtOnce)
{
    AppIntroScreen *intro = open();
    ASSERT_NE(intro, nullptr);
    // Three actions lead from step 0 to step 3, the last. A fourth would close the intro before
    // Escape is tried.
    for (int i = 0; i < 3; ++i)
        intro->primaryAction();
    key(Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(confirmationShown());
}

TEST_F(AppIntroTest, ACardInAWideWindowAPageInANarrowOne)
{
    for (const int width : {800, 500}) {
        SCOPED_TRACE(width);
        resize(width);
        AppIntroScreen *intro = open();
        ASSERT_NE(intro, nullptr);
        platform::ui::Route *route = platform::ui::Route::of(intro);
        ASSERT_NE(route, nullptr);
        // The kind of route turns at a width of 600: 800 gives a translucent route with the page
        // visible behind it, 500 an ordinary page.
        EXPECT_EQ(route->kind(), width >= 600 ? platform::ui::RouteKind::translucent : platform::ui::RouteKind::page);
        if (width >= 600)
            EXPECT_LT(intro->window()->width() - intro->width(), 800);
        // A click beside the card or Back is a dismiss attempt: it asks.
        route->navigator()->maybePop();
        // The attempt to pop may not close the sheet by itself; it has to lead to the question
        // first.
        ASSERT_TRUE(waitUntil([this] { return confirmationShown(); }));
        click(QStringLiteral("cancelButton"));
        ASSERT_TRUE(closed());
        pending.reset();
    }
}

TEST_F(AppIntroTest, TheOneTimeOfferClearsItsFlagFirst)
{
    AppFlags::setIntroPending(true);
    auto offering = corvane::maybeShowAppIntro(page());
    pending.emplace(std::move(offering));
    ASSERT_NE(waitFor<AppIntroScreen>(QStringLiteral("appIntroScreen")), nullptr);
    // Read while the intro is still open. Clearing the flag on closing instead would bring the
    // offer back after a program that ended in the middle of it.
    EXPECT_FALSE(AppFlags::introPending());
    waitFor<AppIntroScreen>(QStringLiteral("appIntroScreen"))->dismissAttempt();
    ASSERT_TRUE(waitUntil([this] { return confirmationShown(); }));
    click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(closed());

    // With the flag cleared this call finishes without a sheet. If it opened one, runSync would be
    // waiting for someone to close it.
    runSync(corvane::maybeShowAppIntro(page()));
    EXPECT_FALSE(shown(QStringLiteral("appIntroScreen")));
}

TEST_F(AppIntroTest, TheCompanionRowMarksTheOfferEvenWhenItsSheetIsClosed)
{
    AppIntroScreen *intro = open();
    ASSERT_NE(intro, nullptr);
    // The companion and wallet rows are looked for on the last step, three actions on.
    for (int i = 0; i < 3; ++i)
        intro->primaryAction();
    auto *row = waitFor(QStringLiteral("introTalvinRow"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    shared_test::Window::settle();
    // The flag is set as soon as the sheet opens, before an answer. Cancelling below neither takes
    // it back nor launches anything.
    EXPECT_TRUE(AppFlags::linkTalvinOfferAsked());
    ASSERT_NE(waitFor(QStringLiteral("linkTalvinBody")), nullptr);
    click(QStringLiteral("cancelButton"));
    EXPECT_TRUE(AppFlags::linkTalvinOfferAsked());
    EXPECT_TRUE(launched.isEmpty());

    // The wallet row opens the integrations page at its anchor.
    offers_test::WebSink web;
    auto *wallet = waitFor(QStringLiteral("introPellumoRow"));
    ASSERT_NE(wallet, nullptr);
    QTest::mouseClick(wallet, Qt::LeftButton, {}, wallet->rect().center());
    shared_test::Window::settle();
    // The row opens a web address, caught by the sink, and not an application link, which would
    // land in launched.
    ASSERT_EQ(web.opened.size(), 1);
    EXPECT_EQ(web.opened[0].fragment(), QStringLiteral("pellumo"));
    EXPECT_TRUE(web.opened[0].path().endsWith(QStringLiteral("/integrations")));
}

} // namespace
