/*
 * Checks the offer to link the Talvin companion and the line in an empty chat that leads to it.
 * The offer depends on whether a handler for the companion's scheme is installed, whether an
 * application is already paired, and the flag that says it was asked. The fixture keeps the
 * running offer in pending, so a test can answer the sheet and then wait for the coroutine.
 * Launched links are recorded, which tells opening the companion apart from falling back to the
 * web page.
 */
#include "app/ui/offers/link_talvin_sheet.h"

#include "app/services/app_flags.h"
#include "app/ui/shared/product_links.h"
#include "app/ui/shared/runs_text.h"
#include "offers_test_support.h"

using corvane::AppFlags;
using corvane::TalvinLineParts;
using testing_support::runSync;

namespace {

// The line is cut at the first object replacement character, U+FFFC, where the pill goes. With two
// of them, as in the last case, the second stays in the trailing text: "a", then "b", the mark and
// "c".
TEST(TalvinLine, SplitsAtTheFirstPlaceholder)
{
    const QChar mark(0xFFFC);
    struct Case {
        QString text;
        TalvinLineParts parts;
    } cases[] = {
        {QStringLiteral("- Link with ") + mark + QStringLiteral(" now."), {QStringLiteral("- Link with "), QStringLiteral(" now.")}},
        // No placeholder: the whole text, then the pill.
        {QStringLiteral("Link the app"), {QStringLiteral("Link the app"), QString()}},
        // Ending with it: no empty text after the pill.
        {QStringLiteral("Link with ") + mark, {QStringLiteral("Link with "), QString()}},
        {QString(mark) + QStringLiteral(" first"), {QString(), QStringLiteral(" first")}},
        {QStringLiteral("a") + mark + QStringLiteral("b") + mark + QStringLiteral("c"),
         {QStringLiteral("a"), QStringLiteral("b") + mark + QStringLiteral("c")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(corvane::splitTalvinLine(c.text), c.parts);
    }
}

class LinkTalvinTest : public offers_test::OffersTest {
protected:
    // For offers that are expected to show a sheet: the task stays open until the sheet is
    // answered, so runSync can't be used. Calls that should show nothing are run with runSync
    // instead.
    void offer()
    {
        auto offering = corvane::maybeOfferLinkTalvin(page());
        pending.emplace(std::move(offering));
        shared_test::Window::settle();
    }
    bool sheetShown() { return testing_support::waitUntil([this] { return shown(QStringLiteral("linkTalvinBody")); }, 3000); }
    std::optional<QCoro::Task<void>> pending;
};

TEST_F(LinkTalvinTest, TheOfferAtStartFollowsItsRules)
{
    // Without the companion nothing shows and the offer stays open for the next start.
    runSync(corvane::maybeOfferLinkTalvin(page()));
    EXPECT_FALSE(shown(QStringLiteral("linkTalvinBody")));
    // The flag has to stay unset here, or installing the companion later would not bring the
    // offer.
    EXPECT_FALSE(AppFlags::linkTalvinOfferAsked());

    // Installed: asked once, with the sheet.
    handlers.installHandler(QStringLiteral("talvin"));
    offer();
    ASSERT_TRUE(sheetShown());
    // Checked before the sheet is answered: showing it is what uses up the offer, whatever the
    // person then chooses.
    EXPECT_TRUE(AppFlags::linkTalvinOfferAsked());
    click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(testing_support::waitUntil([this] { return pending && pending->isReady(); }));
    EXPECT_TRUE(launched.isEmpty());

    // Asked already: nothing again.
    runSync(corvane::maybeOfferLinkTalvin(page()));
    EXPECT_FALSE(shown(QStringLiteral("linkTalvinBody")));
}

TEST_F(LinkTalvinTest, APairedApplicationMarksTheOfferSilently)
{
    handlers.installHandler(QStringLiteral("talvin"));
    // A paired client leaves nothing to offer. The flag is set all the same, so the question does
    // not come up later either.
    runSync(corvane::SecureStore::instance().addIpcClient(QStringLiteral("chat.talvin"), QStringLiteral("Talvin")));
    runSync(corvane::maybeOfferLinkTalvin(page()));
    EXPECT_TRUE(AppFlags::linkTalvinOfferAsked());
    EXPECT_FALSE(shown(QStringLiteral("linkTalvinBody")));
}

TEST_F(LinkTalvinTest, ConnectOpensTheCompanionOrElseTheIntegrationsPage)
{
    // The local page below hides the fixture's page(), which is why the sheet is opened through
    // this->page().
    const QUrl connect(corvane::talvinConnectLink());
    const QUrl page(corvane::integrationsPage());
    EXPECT_FALSE(runSync(corvane::isTalvinInstalled()));
    runSync(corvane::connectTalvinApp());
    EXPECT_EQ(launched, QList<QUrl>{page});

    // Drops the web page launched above, so that the comparison at the end sees the second launch
    // alone.
    launched.clear();
    handlers.installHandler(QStringLiteral("talvin"));
    EXPECT_TRUE(runSync(corvane::isTalvinInstalled()));
    auto showing = corvane::showLinkTalvinSheet(this->page());
    pending.emplace(std::move(showing));
    ASSERT_TRUE(sheetShown());
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(testing_support::waitUntil([this] { return pending->isReady(); }));
    EXPECT_EQ(launched, QList<QUrl>{connect});
    EXPECT_EQ(page.scheme(), QStringLiteral("https"));
}

TEST_F(LinkTalvinTest, TheEmptyChatLineCarriesTheTappablePill)
{
    int taps = 0;
    QWidget *line = corvane::chatEmptyTalvinLine(this->page(), [&taps] { ++taps; });
    this->page()->layout()->addWidget(line);
    // The line wraps, so its height follows from its width and has to be asked for once the width
    // is fixed.
    line->resize(300, line->heightForWidth(300));
    line->show();
    shared_test::Window::settle();
    auto *runs = qobject_cast<corvane::RunsText *>(line);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs->plainText(), QStringLiteral("- Link the app with Talvin Chat and the chat goes online, no copying needed."));
    // Paints at once, so the pill has been laid out and drawn before its rectangle is read.
    line->repaint();
    const QRect pill = runs->objectRect(0);
    ASSERT_FALSE(pill.isEmpty());
    // The words around the pill are no button.
    const QPoint word = pill.left() > 10 ? QPoint(2, pill.center().y()) : QPoint(pill.right() + 20, pill.center().y());
    // The point lies at the left edge if text stands before the pill, or else 20 pixels to its
    // right. Of the two clicks the one on the pill counts, hence one tap.
    QTest::mouseClick(line, Qt::LeftButton, {}, word);
    QTest::mouseClick(line, Qt::LeftButton, {}, pill.center());
    EXPECT_EQ(taps, 1);
    // A narrow line wraps instead of cutting the text.
    EXPECT_GT(line->heightForWidth(120), line->heightForWidth(600));
}

} // namespace
