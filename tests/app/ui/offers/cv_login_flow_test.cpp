/*
 * Runs the sign-in flow from a link or a scanned text to its last sheet, with a scripted transport
 * in place of the network. A test queues the relay's answers, starts a run, agrees or refuses on
 * the consent sheet, and then checks the sheet, the posted bodies, the clipboard or the launched
 * links. The flow is a coroutine kept in runs, and finished() waits for the newest one. Login
 * settings and the lock counter are process-wide, so SetUp and TearDown put them in place and back
 * around each test.
 */
#include "app/ui/offers/cv_login_flow.h"

#include "app/ui/lock/lock_screen.h"
#include "offers_test_support.h"
#include "app/services/cv_login_test_support.h"
#include "app/services/vault_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextEdit>
#include <qcoro6/qcoro/qcorotimer.h>

using namespace cv_login_test;
using testing_support::waitUntil;

namespace {

// A distinctive value, so that the log test can search for it without chance matches.
const QString kSid = QStringLiteral("sid-3141-secret");

class CvLoginFlowTest : public offers_test::OffersTest {
protected:
    void SetUp() override
    {
        OffersTest::SetUp();
        // The flow is told the address of the fixture's own relay keys, the same ones
        // goodChallenge() answers with. Other keys here would make the challenge come from a
        // stranger.
        setLoginRelayForTests(QStringLiteral("https://relay.test/cv.ashx"), relay.address());
        setLoginTransportForTests(transport);
    }
    void TearDown() override
    {
        // The counter is static. A test that stops while it is 1 would otherwise leave the next
        // one waiting for an unlock.
        LockScreen::visibleCount().set(0);
        resetLoginForTests();
        OffersTest::TearDown();
    }

    static QString link(const char *v = "1")
    {
        return QStringLiteral("cv://auth?sid=") + kSid + QStringLiteral("&v=") + QString::fromLatin1(v)
               + QStringLiteral("&target=talvin");
    }
    // Starts a run as if the companion on this device had opened the link. Such a run can go back
    // to the companion at the end.
    void startLink(const QString &text)
    {
        auto flow = handleCvLoginLink(page(), user, text);
        runs.push_back(std::move(flow));
        shared_test::Window::settle();
    }
    // Starts a run as if the text had been scanned from another device. There is no application
    // here to return to, so a success ends in a sheet.
    void startScanned(const QString &text)
    {
        auto flow = handleCvLoginText(page(), user, text);
        runs.push_back(std::move(flow));
        shared_test::Window::settle();
    }
    bool consentShown() { return sheetMessage().startsWith(QStringLiteral("Sign in or create an account")); }
    bool waitForMessage(const QString &start)
    {
        return waitUntil([&] { return sheetMessage().startsWith(start); }, 4000);
    }
    // Looks at the newest run, so a test must finish one run before it starts the next.
    bool finished() { return waitUntil([this] { return !runs.empty() && runs.back().isReady(); }, 4000); }
    // Joins the visible text fields of the window, as an error's detail stands in such a field and
    // not in the sheet's message. Hidden ones are left out so that old text can't match.
    QString detail()
    {
        QStringList texts;
        for (QTextEdit *text : window->window->findChildren<QTextEdit *>())
            if (text->isVisible())
                texts << text->toPlainText();
        return texts.join(QLatin1Char('\n'));
    }
    // A challenge from the relay to the user that names the same session as link(). The code is a
    // parameter because some tests look for it on the screen, in the clipboard or in the log.
    ScriptedTransport::Answer goodChallenge(const QString &code = QStringLiteral("7319"))
    {
        return challengeFrom(user, relay, code, challengeMeta(QStringLiteral("talvin"), kSid));
    }

    IdentityKeys user = keysFrom('u');
    IdentityKeys relay = keysFrom('r');
    // Shared with the flow: the test fills script before a run and reads posted after it, on the
    // same object the flow posts through.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::vector<QCoro::Task<void>> runs;
};

// The counter stands at 1 before the link arrives, so the run has to hold back its consent sheet.
// Setting it to 0 lets the same run go on, without a second link.
TEST_F(CvLoginFlowTest, WhileLockedItWaitsForTheUnlockAndEveryRunAsks)
{
    LockScreen::visibleCount().set(1);
    startLink(link());
    EXPECT_FALSE(consentShown());
    LockScreen::visibleCount().set(0);
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    EXPECT_EQ(window->find<QLabel>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Sign in to Talvin Chat"));
    // No: nothing goes out.
    click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(finished());
    // An empty list shows that the consent comes before the first request, not just before the
    // confirmation.
    EXPECT_TRUE(transport->posted.isEmpty());

    // A second link asks again: nothing is remembered.
    startLink(link());
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    // Escape counts as a refusal, just like the cancel button in the first run.
    key(Qt::Key_Escape);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(transport->posted.isEmpty());
}

// Version 2 is turned down before consent, so the closing click is enough to end the run and
// nothing is posted.
TEST_F(CvLoginFlowTest, AnUnsupportedLinkShowsOnlyItsSheet)
{
    startLink(link("2"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("This sign-in link is not supported")));
    click(QStringLiteral("closeButton"));
    ASSERT_TRUE(finished());
    EXPECT_TRUE(transport->posted.isEmpty());
}

TEST_F(CvLoginFlowTest, OutcomesEndInTheirSheets)
{
    struct Case {
        const char *name;
        // Builds the replies in the order of the requests. "done" needs two: the first request
        // gets the challenge, the second, which sends the code back, gets 200. The failing cases
        // stop at their first reply.
        std::function<std::vector<ScriptedTransport::Answer>()> answers;
        const char *message;
        const char *detail; // empty: none checked
    } cases[] = {
        {"network", [] { return std::vector<ScriptedTransport::Answer>{timesOut()}; },
         "Could not reach the server.", "time-out"},
        {"expired", [] { return std::vector<ScriptedTransport::Answer>{reply(410, "Gone for good")}; },
         "The code has expired.", "Gone for good"},
        {"server", [] { return std::vector<ScriptedTransport::Answer>{reply(500, "Oops")}; },
         "The Talvin Chat server returned an error.", "Oops"},
        {"done", [this] { return std::vector<ScriptedTransport::Answer>{goodChallenge(), reply(200)}; },
         "Done. Continue on the device", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops replies that an earlier pass may have left, which would otherwise answer this one.
        transport->script.clear();
        for (auto &answer : c.answers())
            transport->script.push_back(answer);
        // Scanned from another device: a success shows its sheet.
        startScanned(link());
        ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
        click(QStringLiteral("confirmButton"));
        ASSERT_TRUE(waitForMessage(QString::fromUtf8(c.message))) << sheetMessage().toStdString();
        // An empty detail means that none is compared, as in the success case.
        if (*c.detail)
            EXPECT_TRUE(detail().contains(QString::fromUtf8(c.detail))) << detail().toStdString();
        click(QStringLiteral("closeButton"));
        ASSERT_TRUE(finished());
    }
}

TEST_F(CvLoginFlowTest, TheProgressSheetShowsWhileTheRelayAnswers)
{
    // The relay answers only when the test lets it.
    bool answered = false;
    // Holds the request open for as long as the test wants, so the progress sheet can be seen. An
    // immediate reply could replace it before the test looks.
    class SlowTransport final : public CvLoginTransport {
    public:
        explicit SlowTransport(bool &answered) : m_answered(answered) {}
        QCoro::Task<CvLoginHttpReply> post(QUrl, QByteArray) override
        {
            // Sleeps in short steps on the event loop, so the window keeps painting while the
            // request is open. A blocking wait would stop the test as well.
            while (!m_answered)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            throw CvLoginNetworkFailure(QStringLiteral("unreachable"));
        }

    private:
        // Refers to the test's local variable, so the run has to finish before the test returns;
        // the final finished() sees to that.
        bool &m_answered;
    };
    // Takes the place of the scripted transport from SetUp for the flow that starts next.
    setLoginTransportForTests(std::make_shared<SlowTransport>(answered));
    startScanned(link());
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    click(QStringLiteral("confirmButton"));
    EXPECT_TRUE(waitUntil([this] {
        for (QLabel *label : window->window->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == QStringLiteral("Sending confirmation…"))
                return true;
        return false;
    }));
    // The next turn of the sleeping loop sees this and throws, which ends the progress sheet in
    // the network message.
    answered = true;
    ASSERT_TRUE(waitForMessage(QStringLiteral("Could not reach the server.")));
    click(QStringLiteral("closeButton"));
    ASSERT_TRUE(finished());
}

TEST_F(CvLoginFlowTest, ACodeFromTheScannerHasNoReturnButtonAndEnterCloses)
{
    // The challenge is good, but sending the code back fails with 503. The flow then shows the
    // code so that the person can type it over.
    transport->script = {goodChallenge(QStringLiteral("5807")), reply(503)};
    startScanned(link());
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    click(QStringLiteral("confirmButton"));
    auto *code = waitFor<QLabel>(QStringLiteral("cvLoginCode"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), QStringLiteral("5807"));
    EXPECT_TRUE(sheetMessage().startsWith(QStringLiteral("Couldn't send the confirmation code automatically.")));
    EXPECT_FALSE(shown(QStringLiteral("cvLoginCopyReturn")));
    // Without the return button Return has one thing left to do, which is to close the sheet.
    key(Qt::Key_Return);
    ASSERT_TRUE(finished());
}

TEST_F(CvLoginFlowTest, ACodeFromTheCompanionCopiesAndReturns)
{
    // Without a handler for the scheme the companion could not be opened again.
    handlers.installHandler(QStringLiteral("talvin"));
    transport->script = {goodChallenge(QStringLiteral("5807")), reply(503)};
    startLink(link());
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    click(QStringLiteral("confirmButton"));
    ASSERT_NE(waitFor(QStringLiteral("cvLoginCopyReturn")), nullptr);
    // The same key as in the scanner test, but here it presses the copy button: the code lands in
    // the clipboard, the companion is launched, and the run ends.
    key(Qt::Key_Return);
    ASSERT_TRUE(finished());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("5807"));
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QStringLiteral("talvin://cv-login"))});
}

TEST_F(CvLoginFlowTest, ASuccessReturnsToTheCompanionWithoutASheet)
{
    // The companion opens: nothing more is shown.
    handlers.installHandler(QStringLiteral("talvin"));
    transport->script = {goodChallenge(), reply(200)};
    startLink(link());
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    click(QStringLiteral("confirmButton"));
    // No button was clicked after the consent, so a sheet left open here would keep the run from
    // finishing.
    ASSERT_TRUE(finished());
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QStringLiteral("talvin://cv-login"))});
}

TEST_F(CvLoginFlowTest, WhenTheCompanionCannotOpenTheDoneSheetShows)
{
    // The replies are those of the successful run above; the difference is the uninstalled
    // handler. The flow can't hand over to the companion and has to say itself that it is done.
    transport->script = {goodChallenge(), reply(200)};
    startLink(link());
    ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Done. Continue on the device")));
    click(QStringLiteral("closeButton"));
    ASSERT_TRUE(finished());
}

TEST_F(CvLoginFlowTest, LogsOfWholeRunsHoldNoSecret)
{
    // Starts before the first run, so the capture also covers the arrival of the link and the
    // consent.
    vault_test::LogCapture log;
    QStringList bodies;
    // Four ways a run can end: success, a failed confirmation after a good challenge, a refused
    // first request, and a time-out. The code and the reply text are chosen to be easy to find.
    const std::vector<std::vector<ScriptedTransport::Answer>> scripts = {
        {goodChallenge(QStringLiteral("918273")), reply(200)},
        {goodChallenge(QStringLiteral("918273")), reply(500, "relay-body-text")},
        {reply(500, "relay-body-text")},
        {timesOut()},
    };
    for (const auto &script : scripts) {
        transport->script.assign(script.begin(), script.end());
        startLink(link());
        ASSERT_TRUE(waitUntil([this] { return consentShown(); }));
        click(QStringLiteral("confirmButton"));
        // The last sheet differs by script: the one that shows the code has its own close button,
        // the others share the common one. Either means that the run has reached its end.
        ASSERT_TRUE(waitUntil([this] {
            return window->find(QStringLiteral("closeButton")) || window->find(QStringLiteral("cvLoginClose"));
        }));
        key(Qt::Key_Escape);
        ASSERT_TRUE(finished());
    }
    for (const QByteArray &body : transport->posted)
        bodies << QString::fromUtf8(body);
    const QString text = log.text();
    // Searches for the session, the code, the relay's reply, the word BEGIN and the whole link.
    // One of them in a log line of one of the four runs fails the test.
    for (const QString &secret : {kSid, QStringLiteral("918273"), QStringLiteral("relay-body-text"),
                                  QStringLiteral("BEGIN"), link()}) {
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    }
    // The start of a posted body is enough to recognise it, even if a log line had cut it short.
    for (const QString &body : bodies)
        EXPECT_FALSE(text.contains(body.left(200)));
}

} // namespace
