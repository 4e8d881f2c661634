/*
 * Fetches from a TLS server in the same process and checks how a bounded HTTPS request ends: as a
 * reply, possibly a failed one, or as an exception that tells which bound refused it. A coroutine
 * started by the fixture stores either ending in one variant, which the tests wait for and then
 * take apart. The request's time limits run on a fake clock while sockets and the event loop run
 * in real time, so a test has to see a network step happen before it moves the clock.
 */
#include "app/services/bounded_fetch.h"

#include "platform/core/clock.h"
#include "local_https_server.h"
#include "test_support.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <variant>

using corvane::BoundedFetchFailure;
using corvane::BoundedFetchReply;
using corvane::BoundedFetchRequest;
using corvane::BoundedFetchStep;
using https_test::LocalHttpsServer;
using testing_support::waitUntil;

namespace {

using namespace std::chrono_literals;
using Outcome = std::variant<BoundedFetchReply, BoundedFetchFailure>;

// The cap is inclusive: a body of 1,024 bytes comes back whole, one of 1,025 is refused.
constexpr qint64 kCap = 1024;

class BoundedFetchTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Clock::setInstance(&clock); }
    // The clock is a member of this fixture, so the process-wide pointer to it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    // Builds a request with every bound set. Tests that need another address or no trust change
    // the result before they start it.
    BoundedFetchRequest request(const QString &path, int maxRedirects = 0) const
    {
        BoundedFetchRequest r;
        r.url = QUrl(server.site().toString() + path);
        r.maxRedirects = maxRedirects;
        r.maxBytes = kCap;
        r.connectionLimit = 10s;
        r.responseLimit = 15s;
        r.bodyLimit = 15s;
        // The server's own certificate becomes the sole authority, for this request alone; the
        // process-wide default stays as it was.
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates({LocalHttpsServer::certificate()});
        r.ssl = trust;
        return r;
    }

    // Starts the fetch and lets it run while the clock stands.
    void start(BoundedFetchRequest r)
    {
        outcome.reset();
        // Captures nothing on purpose: a coroutine lambda's captures live in the lambda object,
        // which is gone when start() returns, while its parameters are kept in the coroutine's own
        // frame.
        auto fetching = [](BoundedFetchRequest r, std::optional<Outcome> *out) -> QCoro::Task<void> {
            try {
                auto task = corvane::boundedFetch(std::move(r));
                *out = co_await std::move(task);
            } catch (const BoundedFetchFailure &failure) {
                *out = failure;
            }
        };
        // Kept in the fixture because start() returns while the fetch is still under way.
        running.emplace(fetching(std::move(r), &outcome));
    }

    Outcome fetch(BoundedFetchRequest r)
    {
        start(std::move(r));
        // The fake clock stands still here, so none of the request's own limits can end the wait;
        // the bound given to waitUntil does.
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
        // If nothing came, a made-up failure goes back, so that the caller's checks fail instead
        // of reading an empty optional.
        return outcome.value_or(BoundedFetchFailure(BoundedFetchFailure::Kind::timedOut, QStringLiteral("no end")));
    }

    platform::FakeClock clock{1'765'000'000'000};
    LocalHttpsServer server;
    // The running coroutine writes here through a pointer, so it has to outlast the call to
    // start().
    std::optional<Outcome> outcome;
    std::optional<QCoro::Task<void>> running;
};

TEST_F(BoundedFetchTest, AnswersWithinTheBoundsComeBackForTheCallerToJudge)
{
    server.respond = [](const QByteArray &path) -> QByteArray {
        if (path == "/moved")
            return LocalHttpsServer::answer(302, "", "Location: /there\r\n");
        if (path == "/to-http")
            return LocalHttpsServer::answer(302, "", "Location: http://127.0.0.1:1/there\r\n");
        if (path == "/there")
            return LocalHttpsServer::answer(200, "arrived");
        if (path == "/gone")
            return LocalHttpsServer::answer(404, "gone");
        return LocalHttpsServer::answer(200, QByteArray(kCap, 'a'));
    };
    struct Case {
        const char *what;
        QString path;
        int maxRedirects;
        std::optional<int> status;
        bool failed;
        QByteArray body;
    };
    // The status alone does not decide `failed`: a 302 is a plain answer when no redirects are
    // allowed, but a failed reply when following was allowed and the next address is not https.
    // Its status is kept in both cases.
    const Case cases[] = {
        {"a body of exactly the cap", "/full", 0, 200, false, QByteArray(kCap, 'a')},
        {"an HTTP error", "/gone", 0, 404, true, "gone"},
        {"a redirect as the answer", "/moved", 0, 302, false, ""},
        {"a redirect followed", "/moved", 5, 200, false, "arrived"},
        {"a redirect to http is not followed", "/to-http", 5, 302, true, ""},
    };
    for (const Case &c : cases) {
        const Outcome got = fetch(request(c.path, c.maxRedirects));
        const auto *reply = std::get_if<BoundedFetchReply>(&got);
        // The message is built only when the check fails, and then the variant holds the failure
        // that std::get asks for.
        ASSERT_TRUE(reply) << c.what << ": " << std::get<BoundedFetchFailure>(got).what();
        EXPECT_EQ(reply->status, c.status) << c.what;
        EXPECT_EQ(reply->failed, c.failed) << c.what << ": " << reply->errorString.toStdString();
        EXPECT_EQ(reply->body, c.body) << c.what;
    }

    // No answer at all: a failed reply without a status.
    BoundedFetchRequest untrusted = request(QStringLiteral("/full"));
    // Without the added trust the handshake fails. That is no bound being refused, so it ends as a
    // reply and not as an exception.
    untrusted.ssl.reset();
    const Outcome got = fetch(untrusted);
    ASSERT_TRUE(std::holds_alternative<BoundedFetchReply>(got));
    EXPECT_FALSE(std::get<BoundedFetchReply>(got).status);
    EXPECT_TRUE(std::get<BoundedFetchReply>(got).failed);
}

TEST_F(BoundedFetchTest, TheBoundsRefuse)
{
    server.respond = [](const QByteArray &path) -> QByteArray {
        if (path == "/announced")
            return LocalHttpsServer::answer(200, QByteArray(kCap + 1, 'a'));
        // No length announced: the body is cut off as it arrives.
        return "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n" + QByteArray(64 * kCap, 'a');
    };
    struct Case {
        const char *what;
        QString url;
        BoundedFetchFailure::Kind kind;
        // How many requests the server must have seen: a wrong scheme has to be refused before
        // anything is sent.
        int requests;
    };
    const QString site = server.site().toString();
    const Case cases[] = {
        {"over the cap by its length", site + "/announced", BoundedFetchFailure::Kind::tooLarge, 1},
        {"over the cap as it arrives", site + "/streamed", BoundedFetchFailure::Kind::tooLarge, 1},
        {"not https", "http://127.0.0.1:1/x", BoundedFetchFailure::Kind::notHttps, 0},
        {"no scheme at all", "127.0.0.1/x", BoundedFetchFailure::Kind::notHttps, 0},
    };
    for (const Case &c : cases) {
        // The server goes on collecting paths from one fetch to the next, so the count has to
        // start from zero.
        server.paths.clear();
        BoundedFetchRequest r = request({});
        r.url = QUrl(c.url);
        const Outcome got = fetch(r);
        const auto *failure = std::get_if<BoundedFetchFailure>(&got);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->kind(), c.kind) << c.what << ": " << failure->what();
        EXPECT_EQ(server.paths.size(), c.requests) << c.what;
    }
}

// Each step has its own limit on the program's clock: a server that never
// finishes the handshake runs out the connection's, one that takes the
// request and never answers the response's.
TEST_F(BoundedFetchTest, EachStepTimesOutOnItsOwnLimit)
{
    QTcpServer mute; // takes the connection, never speaks TLS
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    // An empty answer leaves the request open, which the second case needs.
    server.respond = [](const QByteArray &) { return QByteArray(); };
    struct Case {
        const char *what;
        QUrl url;
        // Tells when the fetch has got as far as the step under test. Moving the clock sooner
        // could run out the limit of an earlier step.
        std::function<bool()> reached;
        std::chrono::milliseconds limit;
        BoundedFetchStep step;
        const char *message;
    };
    const Case cases[] = {
        {"handshake never done", QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(mute.serverPort())),
         [&] { return mute.hasPendingConnections(); }, 10s, BoundedFetchStep::connection,
         "time-out while waiting for the connection"},
        {"no answer", QUrl(server.site().toString() + "/x"), [&] { return !server.paths.isEmpty(); }, 15s,
         BoundedFetchStep::response, "time-out while waiting for the response"},
    };
    for (const Case &c : cases) {
        BoundedFetchRequest r = request({});
        r.url = c.url;
        r.connectionLimit = 10s;
        r.responseLimit = 15s;
        start(r);
        ASSERT_TRUE(waitUntil(c.reached)) << c.what;
        testing_support::pumpEvents(50); // the reply hears that its request went out
        // One millisecond short, the fetch must still be running. For the response this also shows
        // that the limits are separate: 14,999 ms is well past the connection's 10,000.
        clock.advance(c.limit - 1ms);
        testing_support::pumpEvents(50);
        EXPECT_FALSE(outcome) << c.what;
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); })) << c.what;
        const auto *failure = std::get_if<BoundedFetchFailure>(&*outcome);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->kind(), BoundedFetchFailure::Kind::timedOut) << c.what;
        EXPECT_EQ(failure->step(), c.step) << c.what;
        EXPECT_STREQ(failure->what(), c.message);
    }
}

} // namespace
