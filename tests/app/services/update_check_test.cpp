/*
 * Runs the update checker against a local HTTPS server, with a fake clock and private preferences
 * in place of the real ones. The fixture clears the checker's process-wide state, points it at the
 * server and answers the host channel, so a test varies just the served manifest, the time or the
 * host's answer. Checks go through start, onUsed or checkNow, and their effect is read from the
 * requested paths, the available and dismissed values and the stored preferences. Inside a test,
 * resetForTests plays the part of a restart and is followed by trustTheServer, which sets the
 * certificate and the site again.
 */
#include "app/services/update_check.h"

#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"
#include "platform/core/spawn.h"
#include "local_https_server.h"
#include "vault_test_support.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrlQuery>

#include <functional>

using corvane::UpdateCheck;
using corvane::UpdateCheckResult;
using corvane::UpdateInfo;
using https_test::LocalHttpsServer;
using https_test::readFixture;
using vault_test::run;

namespace {

using namespace std::chrono_literals;

// Holds the server and the manifest it serves. Build 60 in the default manifest counts as an
// update, while build 53 counts as up to date.
class UpdateCheckTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        // Runs first, so that the private preferences and the fake clock are installed before the
        // checker is reset and used.
        VaultTest::SetUp();
        UpdateCheck::resetForTests();
        trustTheServer();
        // The lambda reads the manifest when a request arrives, so a test can assign a new one
        // later without replacing respond.
        server.respond = [this](const QByteArray &) { return LocalHttpsServer::answer(200, manifest); };
        // Of the answers tried in this suite, a plain false is the one that turns the checker on.
        answerStoreInstall(false);
    }
    void TearDown() override
    {
        // The empty handler takes this test's answer off the channel, so that the next test does
        // not inherit it.
        platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/system_info"), {});
        // Comes before the base teardown, while the preferences and the clock are still installed.
        UpdateCheck::resetForTests();
        VaultTest::TearDown();
    }

    void trustTheServer()
    {
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        // This replaces the list of authorities instead of adding to it, so the server's own
        // certificate is the one accepted.
        trust.setCaCertificates({LocalHttpsServer::certificate()});
        UpdateCheck::setSslConfiguration(trust);
        UpdateCheck::setSite(server.site());
    }

    // Takes a QVariant so that a test can also send no value or a value of the wrong type. The
    // handler keeps its own copy, because it outlives this call.
    void answerStoreInstall(QVariant answer)
    {
        platform::Messenger::instance().setHandler(
            platform::Side::host, QStringLiteral("corvane/system_info"),
            [answer](platform::MethodCall call) -> QCoro::Task<QVariant> {
                if (call.method != QLatin1String("isStoreInstall"))
                    platform::notImplemented(call);
                co_return answer;
            });
    }

    // For build 60 this gives {"<platform>":{"build":60,"version":"1.60"}}. The rest lands beside
    // the platform's object at the top level, so it has to start with a comma.
    QByteArray manifestFor(qint64 build, const QByteArray &rest = {})
    {
        return "{\"" + UpdateCheck::platformKey().toUtf8() + "\":{\"build\":" + QByteArray::number(build)
               + ",\"version\":\"1." + QByteArray::number(build) + "\"}" + rest + "}";
    }

    LocalHttpsServer server;
    QByteArray manifest = manifestFor(60, ",\"notes\":[\"n\"]");
};

// Each row is parsed as if build 53 were running, which makes 54 the lowest build that is offered
// and 53 itself no update.
TEST_F(UpdateCheckTest, ParsesTheManifest)
{
    const QString os = UpdateCheck::platformKey();
    const QString fallback = UpdateCheck::fallbackPage().toString();
    // %1 is the platform key, %2 its object and %3 further top-level members with their leading
    // comma. The three-argument arg() substitutes in one pass, so a percent sign in the inserted
    // text would not be replaced again.
    const auto doc = [&](const QString &inner, const QString &rest = {}) {
        return QStringLiteral("{\"%1\":%2%3}").arg(os, inner, rest);
    };
    // The build has to be an integer: 54.0 and "54" are both refused. A page that is a number
    // rejects the whole manifest, whereas a null, empty, relative or non-https page falls back to
    // the default one. Notes that are not strings are dropped one by one, so ["a",1,"b"] gives a
    // and b, and an empty date counts as none.
    const struct {
        QString text;
        bool found;
        QString page;
        QStringList notes;
        std::optional<QString> date;
    } cases[] = {
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":53,\"version\":\"2.0\"}")), false, {}, {}, {}},
        {doc(QStringLiteral("{\"build\":54.0,\"version\":\"2.0\"}")), false, {}, {}, {}},
        {doc(QStringLiteral("{\"build\":\"54\",\"version\":\"2.0\"}")), false, {}, {}, {}},
        {doc(QStringLiteral("{\"build\":54}")), false, {}, {}, {}},
        {doc(QStringLiteral("[]")), false, {}, {}, {}},
        {QStringLiteral("{\"other\":{\"build\":54,\"version\":\"2.0\"}}"), false, {}, {}, {}},
        {QStringLiteral("not json"), false, {}, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":5")), false, {}, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":null")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":\"download\"")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":\"\"")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":\"http://x.example/d\"")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":\"file:///etc/passwd\"")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":\"cv:abc\"")), true, fallback, {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"page\":\"https://x.example/d\"")), true,
         QStringLiteral("https://x.example/d"), {}, {}},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"notes\":[\"a\",1,\"b\"],\"date\":\"2026-01-02\"")),
         true, fallback, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("2026-01-02")},
        {doc(QStringLiteral("{\"build\":54,\"version\":\"2.0\"}"), QStringLiteral(",\"notes\":\"text\",\"date\":\"\"")), true, fallback, {}, {}},
    };
    for (const auto &c : cases) {
        const auto info = UpdateCheck::parseManifest(c.text, 53);
        ASSERT_EQ(info.has_value(), c.found) << c.text.toStdString();
        // The assertion above has shown that found is false here, so the row has no fields to
        // compare.
        if (!info)
            continue;
        EXPECT_EQ(info->version, QStringLiteral("2.0"));
        EXPECT_EQ(info->build, 54);
        EXPECT_EQ(info->page.toString(), c.page) << c.text.toStdString();
        EXPECT_EQ(info->notes, c.notes);
        EXPECT_EQ(info->date, c.date);
    }
}

// Persian and Russian get a path prefix, while English and a language without its own page keep
// the plain path.
TEST_F(UpdateCheckTest, DownloadPageCarriesLanguageAndInstaller)
{
    // Carries a query item and a fragment, to show that adding the installer kind leaves both in
    // place.
    const QUrl page(QStringLiteral("https://x.example/download?ref=a#top"));
    const struct { QString lang, path; } cases[] = {
        {QStringLiteral("fa"), QStringLiteral("/fa/download")},
        {QStringLiteral("ru"), QStringLiteral("/ru/download")},
        {QStringLiteral("en"), QStringLiteral("/download")},
        {QStringLiteral("de"), QStringLiteral("/download")},
    };
    for (const auto &c : cases) {
        const QUrl url = UpdateCheck::downloadPage(UpdateInfo{QStringLiteral("2"), 60, page, {}, {}}, c.lang);
        EXPECT_EQ(url.path(), c.path);
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("ref")), QStringLiteral("a"));
        // Asks for the full list of values under the key, so a second install item would fail the
        // comparison too.
        EXPECT_EQ(query.allQueryItemValues(QStringLiteral("install")), QStringList{UpdateCheck::installKind()});
        EXPECT_EQ(url.host(), QStringLiteral("x.example"));
        EXPECT_EQ(url.fragment(), QStringLiteral("top"));
    }
}

TEST_F(UpdateCheckTest, OnlyHttpsSites)
{
    // The last entry has the right scheme but no host, and is refused like the others.
    for (const char *site : {"http://x.example", "file:///tmp", "ftp://x.example", "https://"})
        EXPECT_THROW(UpdateCheck::setSite(QUrl(QString::fromLatin1(site))), platform::ArgumentError) << site;
}

TEST_F(UpdateCheckTest, FindsPersistsAndDismisses)
{
    // Nothing is stored yet, so no earlier attempt holds this first check back.
    run(UpdateCheck::start());
    EXPECT_TRUE(UpdateCheck::active().value());
    ASSERT_EQ(server.paths, QList<QByteArray>{"/version.json"});
    ASSERT_TRUE(UpdateCheck::available().value());
    // A copy, kept to compare with what is restored after the reset below.
    const UpdateInfo found = *UpdateCheck::available().value();
    EXPECT_EQ(found.build, 60);
    EXPECT_EQ(found.notes, QStringList{QStringLiteral("n")});
    // The stamp comes from the fake clock, and the daily limit is measured from it.
    EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_last_success_ms")), clock.nowMs());

    EXPECT_TRUE(UpdateCheck::shouldOffer(found));
    UpdateCheck::dismissOffer(found);
    EXPECT_FALSE(UpdateCheck::shouldOffer(found));
    // A dismissal holds for a build number: 60 stays quiet, and 61 is offered again.
    EXPECT_TRUE(UpdateCheck::shouldOffer(UpdateInfo{QStringLiteral("x"), 61, found.page, {}, {}}));

    // A new process restores the found update and the dismissal.
    UpdateCheck::resetForTests();
    // The reset left the preferences and the clock alone, so what the checker knows from here on
    // comes from the store.
    trustTheServer();
    run(UpdateCheck::start());
    EXPECT_EQ(server.paths.size(), 1) << "the daily limit survives a restart";
    // No second request was made, so this value was read back from the preferences and not
    // downloaded again.
    EXPECT_EQ(UpdateCheck::available().value(), found);
    EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 60);

    // The running build catching up clears it all.
    manifest = manifestFor(53);
    // The clock has not moved since the last success, yet checkNow still asks the server: the
    // daily limit does not bind it.
    EXPECT_EQ(run(UpdateCheck::checkNow()), UpdateCheckResult::upToDate);
    EXPECT_EQ(UpdateCheck::available().value(), std::nullopt);
    // Zero stands for no dismissal.
    EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 0);
    EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_found_build")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_offer_dismissed_build")));
}

TEST_F(UpdateCheckTest, StoredPageThatIsNotHttpsIsIgnored)
{
    // Lays out a found update as an earlier run would have stored it, but with a page that is not
    // https.
    prefs->setInt(QStringLiteral("update_check_found_build"), 70);
    prefs->setString(QStringLiteral("update_check_found_version"), QStringLiteral("7"));
    prefs->setString(QStringLiteral("update_check_found_page"), QStringLiteral("file:///etc/passwd"));
    // The fresh success stamp holds back the request at start. Without it the server's build 60
    // would become available and hide what happened to the stored entry.
    prefs->setInt(QStringLiteral("update_check_last_success_ms"), clock.nowMs());
    run(UpdateCheck::start());
    EXPECT_EQ(UpdateCheck::available().value(), std::nullopt);
    EXPECT_TRUE(prefs->contains(QStringLiteral("update_check_found_build"))) << "left in the store";
}

// Two waits are tested at their edges: one hour after a failure and 24 hours after a success. In
// both, the exact moment already allows a new request.
TEST_F(UpdateCheckTest, TimingRules)
{
    server.respond = [](const QByteArray &) { return LocalHttpsServer::answer(500, "no"); };
    run(UpdateCheck::start());
    EXPECT_EQ(server.paths.size(), 1);
    clock.advance(5min);
    run(UpdateCheck::onUsed());
    EXPECT_EQ(server.paths.size(), 1) << "within the hour after a failure";
    // 5 + 55 minutes make exactly one hour since the failed attempt.
    clock.advance(55min);
    // The next check succeeds, which changes the wait that follows from an hour to a day.
    server.respond = [this](const QByteArray &) { return LocalHttpsServer::answer(200, manifest); };
    run(UpdateCheck::onUsed());
    EXPECT_EQ(server.paths.size(), 2) << "exactly an hour later";

    clock.advance(23h);
    run(UpdateCheck::onUsed());
    EXPECT_EQ(server.paths.size(), 2) << "23 hours after a success";
    clock.advance(1h);
    run(UpdateCheck::onUsed());
    EXPECT_EQ(server.paths.size(), 3) << "exactly 24 hours after";
}

TEST_F(UpdateCheckTest, FailedChecksChangeNothing)
{
    run(UpdateCheck::start());
    const auto before = UpdateCheck::available().value();
    ASSERT_TRUE(before);
    const qint64 success = *prefs->getInt(QStringLiteral("update_check_last_success_ms"));
    // Moves time on, so that a stamp written by a failed check would differ from the saved one.
    clock.advance(1min);

    // Well-formed JSON of 8 + 102400 + 2 = 102410 bytes, so its syntax gives no reason to refuse
    // it.
    const QByteArray big = "{\"pad\":\"" + QByteArray(100 * 1024, 'a') + "\"}";
    const QByteArray httpTarget = "Location: http://127.0.0.1:1/version.json\r\n";
    // std::function lets lambdas with different captures share one array. Two of them refer to big
    // and httpTarget, which live until the loop is done. The byte 0xff in the last row cannot
    // occur in UTF-8.
    const struct { const char *what; std::function<QByteArray(const QByteArray &)> respond; } cases[] = {
        {"404", [](const QByteArray &) { return LocalHttpsServer::answer(404, "gone"); }},
        {"100 KiB body", [&](const QByteArray &) { return LocalHttpsServer::answer(200, big); }},
        {"redirect to http", [&](const QByteArray &) { return LocalHttpsServer::answer(302, "", httpTarget); }},
        {"bad UTF-8", [](const QByteArray &) { return LocalHttpsServer::answer(200, "{\"a\":\"\xff\"}"); }},
    };
    for (const auto &c : cases) {
        server.respond = c.respond;
        EXPECT_EQ(run(UpdateCheck::checkNow()), UpdateCheckResult::failed) << c.what;
        EXPECT_EQ(UpdateCheck::available().value(), before) << c.what;
        EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_last_success_ms")), success) << c.what;
    }
}

TEST_F(UpdateCheckTest, UntrustedServerFails)
{
    // Without the test's own configuration the server's certificate is not accepted, and the check
    // ends as failed.
    UpdateCheck::setSslConfiguration(std::nullopt);
    EXPECT_EQ(run(UpdateCheck::checkNow()), UpdateCheckResult::failed);
}

// The limit is 15 seconds of the fake clock: after 14 there is no result, and one more second
// brings the failure.
TEST_F(UpdateCheckTest, TimeOutsRunOnTheClock)
{
    server.respond = [](const QByteArray &) { return QByteArray(); }; // the server stalls
    std::optional<UpdateCheckResult> result;
    // The closure has a name because the coroutine reaches result through it, so it has to live as
    // long as the task does.
    auto checking = [&]() -> QCoro::Task<void> { result = co_await UpdateCheck::checkNow(); };
    platform::spawn(checking(), QStringLiteral("test"));
    // The clock may move only once the request is under way, otherwise the seconds would not be
    // measured against a waiting reply.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !server.paths.isEmpty(); }));
    testing_support::pumpEvents(50); // the reply hears that its request went out
    // A second check while one is in flight answers at once.
    EXPECT_EQ(run(UpdateCheck::checkNow()), UpdateCheckResult::failed);
    // The refused second check sent no request of its own.
    EXPECT_EQ(server.paths.size(), 1);
    clock.advance(14s);
    testing_support::pumpEvents(50);
    EXPECT_FALSE(result);
    clock.advance(1s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, UpdateCheckResult::failed);
}

TEST_F(UpdateCheckTest, OnlyAPositiveHostAnswerActivates)
{
    // QVariant converts both the empty value and the string "false" to a bool of false, so these
    // rows show that the answer's type counts as well.
    const QVariant answers[] = {QVariant(true), QVariant(), QVariant(QStringLiteral("false"))};
    for (const QVariant &answer : answers) {
        // A fresh state for each answer, so that the outcome of one round cannot show in the next.
        UpdateCheck::resetForTests();
        trustTheServer();
        answerStoreInstall(answer);
        run(UpdateCheck::start());
        EXPECT_FALSE(UpdateCheck::active().value()) << answer.toString().toStdString();
    }
    UpdateCheck::resetForTests();
    trustTheServer();
    platform::Messenger::instance().setHandler(platform::Side::host, QStringLiteral("corvane/system_info"), {});
    run(UpdateCheck::start());
    EXPECT_FALSE(UpdateCheck::active().value()) << "no host answer";
    run(UpdateCheck::onUsed());
    // Covers the rounds above too: an inactive checker contacts the server neither at start nor on
    // use.
    EXPECT_TRUE(server.paths.isEmpty());
}

} // namespace
