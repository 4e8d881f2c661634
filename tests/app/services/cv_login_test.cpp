/*
 * Drives the cv sign-in code from link to result: a link is parsed into a request, the request
 * becomes one or two sealed posts to a relay, and the relay's replies are mapped to a single
 * result with a detail text. The fixture points the login code at a test relay address and a
 * scripted transport, so a test fills the script first, runs sendCvLogin, then opens the recorded
 * bodies with the relay's keys. The relay setting and the transport are held outside the fixture
 * and have to be reset after each test. The last test swaps the scripted transport for the network
 * one and talks to a local HTTPS server.
 */
#include "app/services/cv_login.h"

#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "cv_login_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <deque>
#include <functional>
#include <variant>

using namespace corvane;
using testing_support::runSync;
using namespace cv_login_test;

namespace {

// The login code and the fixture share one transport object, which is why a test can still load
// the script after SetUp has installed the transport. The identities come from fixed seeds, so
// their addresses are the same on every run.
class CvLoginTest : public ::testing::Test {
protected:
    IdentityKeys user = keysFrom('u');
    IdentityKeys relay = keysFrom('r');
    // Stands for a sender or recipient that is neither the signing-in user nor the relay.
    IdentityKeys stranger = keysFrom('s');
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();

    void SetUp() override
    {
        // The relay must be set before talvin() is called, because the tests expect the target
        // table to report this URL and address.
        setLoginRelayForTests(QStringLiteral("https://relay.test/cv.ashx"), relay.address());
        setLoginTransportForTests(transport);
    }
    // Both overrides outlive the fixture object, so without the reset a later test would run
    // against this relay and transport.
    void TearDown() override { resetLoginForTests(); }

    // Looked up on each call and not stored, so a test that sets another relay gets a target that
    // matches it. An unknown key would yield a default-constructed target, not an error.
    CvLoginTarget talvin() const { return knownLoginTargets().value(QStringLiteral("talvin")); }

    // Fixes the recipient to the test user; `from` stays open so a test can have the wrong party
    // seal the challenge.
    ScriptedTransport::Answer challenge(const IdentityKeys &from, const QString &code, std::optional<QString> meta,
                                        int status = 200) const
    {
        return challengeFrom(user, from, code, meta, status);
    }
};

// Two answers are checked separately: whether a link is a sign-in link at all, and whether it is
// complete enough to get a target. A link with an unsupported version still parses, keeps its sid
// and merely lacks a target.
TEST_F(CvLoginTest, ParsesSignInLinks)
{
    // The pair brackets the length limit: 256 characters still get a target, 257 do not, though
    // the long sid is still reported.
    const QString long257(257, QLatin1Char('a'));
    const QString long256(256, QLatin1Char('a'));
    struct Case {
        QString link;
        // False means that parsing returns no request. The rows show that the cv scheme needs the
        // place `auth`, a web link needs the path /auth with or without a closing slash, and a sid
        // or target parameter must be present.
        bool isSignIn;
        QString sid;
        // True only in rows with v=1, a known target name and a sid of 1 to 256 characters.
        bool hasTarget;
    } cases[] = {
        {"cv://auth?sid=abc&v=1&target=talvin", true, "abc", true},
        {"cv://auth/?sid=abc&v=1&target=talvin", true, "abc", true},
        {"cv:auth?sid=abc&v=1&target=talvin", true, "abc", true},
        {"CV://auth?sid=abc&v=1&target=talvin", true, "abc", true},
        {"cv://auth?sid=a%20b%26c&v=1&target=talvin", true, "a b&c", true},
        {"cv://auth?sid=abc&v=2&target=talvin", true, "abc", false},
        {"cv://auth?sid=abc&v=1&target=other", true, "abc", false},
        {"cv://auth?sid=abc&target=talvin", true, "abc", false},
        {"cv://auth?sid=&v=1&target=talvin", true, "", false},
        {"cv://auth?sid=" + long257 + "&v=1&target=talvin", true, long257, false},
        {"cv://auth?sid=" + long256 + "&v=1&target=talvin", true, long256, true},
        {"cv://auth?sid=abc", true, "abc", false},
        {"cv://auth", false, "", false},
        {"cv://auth?other=1", false, "", false},
        {"cv://auth/x?sid=abc&v=1&target=talvin", false, "", false},
        {"cv://other?sid=abc&v=1&target=talvin", false, "", false},
        {"cv:other?sid=abc", false, "", false},
        {"https://anywhere.example/auth/?target=talvin", true, "", false},
        {"http://anywhere.example/auth?sid=abc&v=1&target=talvin", true, "abc", true},
        {"https://anywhere.example/login?sid=abc&v=1&target=talvin", false, "", false},
        {"https://anywhere.example/auth/x?sid=abc", false, "", false},
        {"ftp://anywhere.example/auth?sid=abc", false, "", false},
        {"talvin://auth?sid=abc&v=1&target=talvin", false, "", false},
    };
    for (const Case &c : cases) {
        // Cut to 80 characters so that the rows with a very long sid don't flood a failure
        // message.
        SCOPED_TRACE(c.link.left(80).toStdString());
        const auto request = parseCvLoginUri(QUrl(c.link));
        // A mismatch ends the test here, since the checks below dereference the request. Rows that
        // expect no request agree at this point and are skipped.
        ASSERT_EQ(request.has_value(), c.isSignIn);
        if (!request)
            continue;
        // The sid is compared after percent-decoding: `a%20b%26c` has to arrive as `a b&c`, with
        // the encoded ampersand not taken for a separator.
        EXPECT_EQ(request->sid, c.sid);
        EXPECT_EQ(request->target.has_value(), c.hasTarget);
        if (request->target)
            EXPECT_EQ(*request->target, talvin());
    }
    // The scanned text form trims and refuses what is no link.
    EXPECT_TRUE(parseCvLoginText(QStringLiteral("  cv://auth?sid=abc&v=1&target=talvin\n"))->target);
    // Text that is no link, and a null string, give an empty result and no exception.
    EXPECT_FALSE(parseCvLoginText(QStringLiteral("just words")));
    EXPECT_FALSE(parseCvLoginText(QString()));
}

TEST_F(CvLoginTest, TargetComesFromTheTableNotTheLink)
{
    // The host in the link has no say in where the login goes: only the name talvin is used, and
    // the relay URL, relay address, return URL and display name come from the table.
    const auto request = parseCvLoginUri(QUrl("https://evil.example/auth?sid=abc&v=1&target=talvin"));
    ASSERT_TRUE(request && request->target);
    EXPECT_EQ(request->target->relayUrl, QStringLiteral("https://relay.test/cv.ashx"));
    EXPECT_EQ(request->target->relayAddress, relay.address());
    EXPECT_EQ(request->target->returnUrl, QStringLiteral("talvin://cv-login"));
    EXPECT_EQ(request->target->displayName, QStringLiteral("Talvin Chat"));
}

TEST_F(CvLoginTest, RelaySettingsAreChecked)
{
    // A valid address, so that the first two calls can fail only because of the URL: one has the
    // wrong scheme, the other the wrong path.
    const QString good = relay.address();
    EXPECT_THROW(setLoginRelayForTests(QStringLiteral("http://relay.test/cv.ashx"), good), platform::ArgumentError);
    EXPECT_THROW(setLoginRelayForTests(QStringLiteral("https://relay.test/other"), good), platform::ArgumentError);
    // Keeps the start of a valid address and spoils the rest, so a check of the prefix alone would
    // let it through.
    EXPECT_THROW(setLoginRelayForTests(QStringLiteral("https://relay.test/cv.ashx"), good.left(60) + 'q'),
                 platform::ArgumentError);
    EXPECT_THROW(setLoginRelayForTests(QStringLiteral("https://relay.test/cv.ashx"), QStringLiteral("cv1")),
                 platform::ArgumentError);
}

// Follows the normal two-step exchange: the first post carries only the meta, the relay answers
// with a sealed code, and the second post returns that code.
TEST_F(CvLoginTest, RequestsAreSealedToTheRelayWithTheSidOnlyInTheMeta)
{
    // The é shows that the sid survives the trip through UTF-8 and JSON unchanged; the expected
    // meta below holds the character itself, not an escape.
    const QString sid = QStringLiteral("sid-\u00e9-42");
    // The blanks around the code are deliberate: the second post must carry `7319` without them.
    transport->script = {challenge(relay, QStringLiteral("  7319  "), challengeMeta("talvin", sid)), reply(200)};
    const CvLoginResponse response = runSync(sendCvLogin(user, sid, talvin()));
    EXPECT_EQ(response.result, CvLoginResult::ok);
    // Has to hold before posted[0] and posted[1] are read.
    ASSERT_EQ(transport->posted.size(), 2);
    for (const QUrl &url : transport->urls)
        EXPECT_EQ(url, QUrl(QStringLiteral("https://relay.test/cv.ashx")));

    // Opening the body with the relay's keys proves that it was sealed to the relay; the text is
    // empty because the first post has no code to send yet.
    const EnvelopeContent first = decryptEnvelopeNow(QString::fromUtf8(transport->posted[0]), relay);
    EXPECT_EQ(first.text, QString());
    // Compared as exact text, so the key order type, data, target, v, sid is part of what is
    // checked. The raw string is split to put the é in as a UTF-16 character.
    EXPECT_EQ(first.meta, QStringLiteral(R"({"type":"cv-login","data":{"target":"talvin","v":1,"sid":"sid-)")
                              + QChar(0xe9) + QStringLiteral(R"(-42"}})"));
    const EnvelopeContent second = decryptEnvelopeNow(QString::fromUtf8(transport->posted[1]), relay);
    EXPECT_EQ(second.text, QStringLiteral("7319"));
    // The same data as in the first post; only the type differs, which tells the relay that a code
    // is being returned.
    EXPECT_EQ(second.meta, QStringLiteral(R"({"type":"cv-login-code","data":{"target":"talvin","v":1,"sid":"sid-)")
                               + QChar(0xe9) + QStringLiteral(R"(-42"}})"));
    for (const QByteArray &body : transport->posted)
        EXPECT_FALSE(body.contains("sid-")) << "the sid travels only sealed";
    // Sealed to the user as well: every envelope is readable by its sender.
    EXPECT_NO_THROW(decryptEnvelopeNow(QString::fromUtf8(transport->posted[0]), user));
}

// Runs one exchange per row. The step at which it breaks decides the result: before a valid
// challenge is opened there is no code to fall back on, afterwards most failures hand the code to
// the user.
TEST_F(CvLoginTest, RepliesTurnIntoOneResult)
{
    const QString sid = QStringLiteral("abc");
    const QString good = challengeMeta("talvin", sid);
    const QByteArray long5000(5000, 'x');
    // The detail keeps at most 4096 characters of the body and marks the cut with an ellipsis. Of
    // the 5000 characters, 904 are dropped, and the status line comes on top of the 4096.
    const QString cut = QStringLiteral("HTTP 200\n") + QString(4096, QLatin1Char('x')) + QChar(0x2026);
    // One byte past the limit, the smallest body that has to be refused.
    const QByteArray overCap(kCvLoginMaxBodyBytes + 1, 'x');

    struct Case {
        const char *name;
        std::vector<ScriptedTransport::Answer> answers;
        CvLoginResult result;
        // Posts that reach the transport, including one that times out. A 1 shows that no code was
        // sent back after a bad challenge.
        int posts;
        QString detailStart; // empty: not checked
        // An empty end matches every string, so such a row leaves the end unchecked as well.
        QString detailEnd;
        // Set in the codeFallback rows only; in all others the code in the response must be empty,
        // even when a challenge was opened.
        bool hasCode;
    };
    // A 200 without an envelope counts as a finished one-step login. At POST 1 a 404 means an
    // expired sid, while at POST 2 a 410 does. For POST 2 only the JSON boolean false in `sent`
    // leads to the fallback; the text "false", an empty body or plain words still count as
    // success.
    const std::vector<Case> cases = {
        {"404", {reply(404, "gone")}, CvLoginResult::sidExpired, 1, "HTTP 404\ngone", "", false},
        {"500", {reply(500)}, CvLoginResult::serverError, 1, "HTTP 500", "HTTP 500", false},
        {"302", {reply(302)}, CvLoginResult::serverError, 1, "HTTP 302", "", false},
        {"101", {reply(101)}, CvLoginResult::serverError, 1, "HTTP 101", "", false},
        {"empty 200", {reply(200)}, CvLoginResult::okOneStep, 1, "HTTP 200", "HTTP 200", false},
        {"5000 characters", {reply(200, long5000)}, CvLoginResult::okOneStep, 1, cut, cut, false},
        {"over the cap", {reply(200, overCap)}, CvLoginResult::networkError, 1, "relay reply larger", "", false},
        {"time-out at POST 1", {timesOut()}, CvLoginResult::networkError, 1, "time-out", "", false},
        {"another sender", {challenge(stranger, "1234", good)}, CvLoginResult::serverError, 1, "HTTP 200\n",
         "challenge: challenge sender is not the target server", false},
        {"not for us", {[&](const QByteArray &) {
              // Sealed by the right relay but to the stranger, so the user's keys can't open it.
              // The lambda borrows `good` by reference, which works because the table is used up
              // within this function.
              return CvLoginHttpReply{200, encryptEnvelopeNow("1234", stranger.address(), relay, good).toUtf8()};
          }},
         CvLoginResult::serverError, 1, "HTTP 200\n", "", false},
        {"another sid", {challenge(relay, "1234", challengeMeta("talvin", "abd"))}, CvLoginResult::serverError, 1, "",
         "challenge: unexpected challenge meta: " + challengeMeta("talvin", "abd"), false},
        {"another target", {challenge(relay, "1234", challengeMeta("other", sid))}, CvLoginResult::serverError, 1, "",
         "challenge: unexpected challenge meta: " + challengeMeta("other", sid), false},
        {"other type", {challenge(relay, "1234", R"({"type":"cv-login","data":{"target":"talvin","sid":"abc"}})")},
         CvLoginResult::serverError, 1, "", "", false},
        {"data not an object", {challenge(relay, "1234", R"({"type":"cv-login-challenge","data":[1]})")},
         CvLoginResult::serverError, 1, "", "", false},
        {"meta not JSON", {challenge(relay, "1234", "{nope")}, CvLoginResult::serverError, 1, "", "", false},
        {"no meta", {challenge(relay, "1234", std::nullopt)}, CvLoginResult::serverError, 1, "",
         "challenge: challenge has no meta", false},
        {"blank code", {challenge(relay, " \n ", good)}, CvLoginResult::serverError, 1, "",
         "challenge: empty challenge code", false},
        {"sent false", {challenge(relay, "1234", good), reply(200, R"({"sent": false})")},
         CvLoginResult::codeFallback, 2, "POST 1: HTTP 200\n", "POST 2: HTTP 200\n{\"sent\": false}", true},
        {"sent true", {challenge(relay, "1234", good), reply(200, R"({"sent": true})")}, CvLoginResult::ok, 2,
         "POST 1: ", "", false},
        {"sent as text", {challenge(relay, "1234", good), reply(200, R"({"sent": "false"})")}, CvLoginResult::ok, 2,
         "", "", false},
        {"empty body", {challenge(relay, "1234", good), reply(200)}, CvLoginResult::ok, 2, "", "\nPOST 2: HTTP 200",
         false},
        {"plain text", {challenge(relay, "1234", good), reply(200, "thanks")}, CvLoginResult::ok, 2, "", "", false},
        {"410", {challenge(relay, "1234", good), reply(410)}, CvLoginResult::sidExpired, 2, "", "POST 2: HTTP 410",
         false},
        {"503", {challenge(relay, "1234", good), reply(503)}, CvLoginResult::codeFallback, 2, "", "POST 2: HTTP 503",
         true},
        {"302 at POST 2", {challenge(relay, "1234", good), reply(302)}, CvLoginResult::codeFallback, 2, "", "", true},
        {"time-out at POST 2", {challenge(relay, "1234", good), timesOut()}, CvLoginResult::codeFallback, 2,
         "time-out", "", true},
        {"POST 2 over the cap", {challenge(relay, "1234", good), reply(200, overCap)}, CvLoginResult::codeFallback,
         2, "relay reply larger", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole script, so an answer that the previous row left unused can't be
        // served to this one.
        transport->script.assign(c.answers.begin(), c.answers.end());
        // The transport is shared by all rows; without this the post count would add up from row
        // to row.
        transport->posted.clear();
        const CvLoginResponse response = runSync(sendCvLogin(user, sid, talvin()));
        // Compared as names, so a failure prints the result in words and not as a number.
        EXPECT_EQ(toString(response.result), toString(c.result));
        EXPECT_EQ(transport->posted.size(), c.posts);
        EXPECT_TRUE(response.detail.startsWith(c.detailStart)) << response.detail.left(200).toStdString();
        EXPECT_TRUE(response.detail.endsWith(c.detailEnd)) << response.detail.right(200).toStdString();
        // An exact comparison: a code in a row that expects none is as much a failure as a missing
        // one.
        EXPECT_EQ(response.code, c.hasCode ? QStringLiteral("1234") : QString());
    }
}

// Captures every Qt log message during two failing exchanges and searches them for the sid, the
// code, the reply body and key material.
TEST_F(CvLoginTest, LogsHoldNoSecretOfTheExchange)
{
    // The handler is a plain function pointer, so the lambda can't capture anything; static
    // storage is the way it reaches the list.
    static QStringList lines;
    // Static storage keeps its lines when the test is repeated in one process.
    lines.clear();
    // The earlier handler is kept because the installation is process-wide and has to be undone.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { lines.append(message); });
    const QString sid = QStringLiteral("secret-sid-77");
    transport->script = {challenge(relay, "code-5521", challengeMeta("talvin", sid)), reply(503, "body-9931")};
    const CvLoginResponse response = runSync(sendCvLogin(user, sid, talvin()));
    // The second run ends at the challenge, because the sender is wrong, and so covers the log
    // lines of another failure path.
    transport->script = {challenge(stranger, "code-5521", challengeMeta("talvin", sid))};
    runSync(sendCvLogin(user, sid, talvin()));
    // Restored before the checks, so nothing logged from here on is added to the list.
    qInstallMessageHandler(previous);
    // Confirms that the first run got as far as the refused second post, where code and reply body
    // were both in hand.
    EXPECT_EQ(response.result, CvLoginResult::codeFallback);
    for (const QString &line : lines)
        for (const char *secret : {"secret-sid", "code-5521", "body-9931", "BEGIN SECRET"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}

} // namespace

#include "local_https_server.h"


namespace {

// The exchange over real HTTPS: a stand-in relay on the loopback with its
// own identity, trusted only through the CA list the test hands the
// transport.
TEST_F(CvLoginTest, RealHttpsRelayIsTrustedOnlyThroughTheGivenCa)
{
    https_test::LocalHttpsServer server;
    const QString sid = QStringLiteral("https-sid");
    const QString armor = encryptEnvelopeNow(QStringLiteral("4455"), user.address(), relay,
                                             challengeMeta(QStringLiteral("talvin"), sid));
    // Counts requests so that the server can answer the first with the challenge and later ones
    // with the confirmation.
    int posts = 0;
    server.respond = [&](const QByteArray &) {
        ++posts;
        return posts == 1 ? https_test::LocalHttpsServer::answer(200, "Scan done.\n" + armor.toUtf8())
                          : https_test::LocalHttpsServer::answer(200, R"({"sent":true})");
    };
    // The path has to be /cv.ashx, since the relay setting refuses others; the port is part of the
    // server's own site URL.
    const QString relayUrl = server.site().toString() + QStringLiteral("/cv.ashx");
    // Replaces the relay from SetUp and must precede talvin(), which reads the target for the
    // exchange.
    setLoginRelayForTests(relayUrl, relay.address());

    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // Replaces the CA list and does not add to it, so the test certificate is the only root
    // accepted in this exchange.
    trust.setCaCertificates({https_test::LocalHttpsServer::certificate()});
    setLoginTransportForTests(std::shared_ptr<CvLoginTransport>(makeNetworkLoginTransport(trust)));
    const CvLoginResponse response = runSync(sendCvLogin(user, sid, talvin()));
    EXPECT_EQ(response.result, CvLoginResult::ok) << response.detail.toStdString();
    // Guards the indexing of requests[0] and requests[1] below.
    ASSERT_EQ(server.requests.size(), 2);
    for (const QByteArray &request : server.requests) {
        EXPECT_TRUE(request.startsWith("POST /cv.ashx "));
        // Header names are case-insensitive in HTTP, so the request is lowered before the search.
        EXPECT_TRUE(request.toLower().contains("content-type: text/plain; charset=utf-8"));
        EXPECT_FALSE(request.contains(sid.toUtf8())) << "the sid travels only sealed";
    }
    // The body starts after the blank line that ends the headers; the 4 skips the two CRLF pairs.
    const auto bodyOf = [](const QByteArray &request) { return QString::fromUtf8(request.mid(request.indexOf("\r\n\r\n") + 4)); };
    const EnvelopeContent first = decryptEnvelopeNow(bodyOf(server.requests[0]), relay);
    EXPECT_TRUE(first.meta && first.meta->contains(QStringLiteral(R"("type":"cv-login")")));
    // The code from the challenge came back sealed, which shows that the whole exchange ran over
    // the real connection.
    EXPECT_EQ(decryptEnvelopeNow(bodyOf(server.requests[1]), relay).text, QStringLiteral("4455"));

    // The system's trust alone does not know the throw-away CA.
    server.requests.clear();
    // Were the connection accepted after all, the server would again begin with the challenge and
    // the exchange could succeed, so the check below would notice.
    posts = 0;
    // Built without a configuration, so the CA list handed over earlier no longer applies.
    setLoginTransportForTests(std::shared_ptr<CvLoginTransport>(makeNetworkLoginTransport()));
    EXPECT_EQ(runSync(sendCvLogin(user, sid, talvin())).result, CvLoginResult::networkError);
    // The certificate is refused during the TLS handshake, before an HTTP request is sent, so not
    // even the sealed body leaves.
    EXPECT_TRUE(server.requests.isEmpty());
}

} // namespace
