/*
 * Exercises a LocalApiService through real client connections on its socket, checking both the
 * replies and the events pushed to clients. Most tests store an identity, start the service,
 * connect a Client and pair it with "hello". The pairing question lands in a scripted coroutine
 * that takes its yes or no from a queue the test body fills, so an answer has to be queued before
 * a blocking call. Events wait on the connection until read, so tests take the "who" sent after
 * pairing before they expect another event.
 */
#include "app/services/local_api_service.h"

#include "app/crypto/bip39.h"
#include "app/crypto/identity_keys.h"
#include "app/cv_ipc/endpoint.h"
#include "app/services/app_flags.h"
#include "app/cv_ipc/ipc_test_support.h"
#include "local_api_fixture.h"
#include "platform/core/codecs.h"
#include "vault_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

#include <deque>

using corvane::LocalApiService;
using ipc_test::Client;
using ipc_test::sleepMs;
using ipc_test::LogCapture;
using ipc_test::object;
using platform::Json;
using vault_test::run;

namespace {

using local_api_test::error;

// Stands in for the user behind the pairing prompt. The service calls confirm(), which records
// each question in `asked` and takes its reply from `answers`, so a test can see what was asked
// and decide when and how it is answered.
class LocalApiServiceTest : public local_api_test::LocalApiSocketTest {
protected:
    void SetUp() override
    {
        LocalApiSocketTest::SetUp();
        // The arguments are moved into confirm's by-value parameters, which live in the
        // coroutine's own frame. They therefore stay valid while the question is suspended, long
        // after this lambda has returned.
        service().setConfirmPairing([this](QString name, QString code, std::optional<QByteArray> avatar) {
            return confirm(std::move(name), std::move(code), std::move(avatar));
        });
    }

    // The assertion ends only this helper, not the calling test: a failed bind is reported here,
    // and the test body still runs on.
    void start()
    {
        run(service().start());
        ASSERT_NE(service().server(), nullptr);
    }
    // Each call generates a fresh mnemonic, so a second call in the same test stores a different
    // identity. The wipe tests rely on that to tell a new owner from the old one.
    QString storeIdentity()
    {
        const auto keys = corvane::identityKeysFromSeed(corvane::mnemonicToSeed(corvane::generateMnemonic()));
        run(store().saveIdentity(keys, {}));
        return keys.address();
    }
    // Pairs the client with the next scripted answer "allow"; gives its token.
    QString pair(Client &client, const QString &app = QStringLiteral("com.example.chat"), Json extra = Json::object())
    {
        // Queued before the call, because "hello" gets its reply only after confirm() has found an
        // answer.
        answers.push_back(true);
        Json params = object({{"app", platform::toStd(app)}, {"name", "Chat"}, {"pairCode", "1234"}});
        // Members of `extra` are added to the defaults or replace them, which is how a test passes
        // a "pid" or "package" along.
        params.update(extra);
        const Json answer = client.call(100, QStringLiteral("hello"), params);
        EXPECT_EQ(answer["result"]["paired"], true) << answer.dump();
        return QString::fromStdString(answer["result"].value("token", std::string()));
    }

    // The scripted user: answers in order; with none left it waits for one.
    QCoro::Task<bool> confirm(QString name, QString code, std::optional<QByteArray> avatar)
    {
        // Recorded before the wait, so a test can watch the size of `asked` to know that a
        // question is open and still unanswered.
        asked << name + QLatin1Char(' ') + code + (avatar ? QStringLiteral(" +avatar") : QString());
        // Looks again every 10 ms without blocking the event loop, so the test and other
        // connections go on meanwhile. There is no time limit: the question stays open until an
        // answer is pushed.
        while (answers.empty())
            co_await sleepMs(10);
        const bool allowed = answers.front();
        answers.pop_front();
        // The failure flag works only together with a "no"; a queued "yes" is still returned as
        // given.
        if (!allowed && failConfirmation)
            throw platform::StateError(QStringLiteral("the sheet broke"));
        co_return allowed;
    }

    QStringList asked;
    std::deque<bool> answers;
    bool failConfirmation = false;
};

TEST_F(LocalApiServiceTest, TheUnlockedFlagStartsLowered)
{
    EXPECT_FALSE(corvane::apiUnlocked());
    corvane::setApiUnlocked(true);
    EXPECT_TRUE(corvane::apiUnlocked());
}

TEST_F(LocalApiServiceTest, StatusAndShowNeedNoPairing)
{
    int shown = 0;
    service().setShowWindow([&] { ++shown; });
    start();
    Client client(path);
    EXPECT_EQ(client.call(1, QStringLiteral("status"))["result"], object({{"identity", false}}));
    EXPECT_EQ(client.call(2, QStringLiteral("show"))["result"], Json::object());
    EXPECT_EQ(shown, 1);
    storeIdentity();
    // The same running service now reports true, so status reflects the stored identity at the
    // time of the call and not what was found at the start.
    EXPECT_EQ(client.call(3, QStringLiteral("status"))["result"], object({{"identity", true}}));
    // The start rewrote the marker with what it found: no identity then.
    EXPECT_TRUE(testing_support::waitUntil([] { return QFile::exists(cv_ipc::CvIpcEndpoint::statusFilePath()); }));
}

// Fixes the order of the checks by lifting one obstacle at a time: the method name, then the
// pairing, then the unlocked flag, and last the stored keys. Pairing itself works while the flag
// is still lowered.
TEST_F(LocalApiServiceTest, UnknownMethodsFirstThenPairingThenTheUnlockedState)
{
    storeIdentity();
    start();
    Client client(path);
    // Methods still to come answer as unknown, paired or not.
    EXPECT_EQ(client.call(1, QStringLiteral("sign"))["error"], error("bad_request", "unknown method sign"));
    EXPECT_EQ(client.call(2, QStringLiteral("getProfile"), object({{"x", 1}}))["error"], error("not_paired", "not_paired"));
    EXPECT_EQ(client.call(3, QStringLiteral("unlink"))["error"], error("not_paired", "not_paired"));
    pair(client);
    EXPECT_EQ(client.call(4, QStringLiteral("getProfile"))["error"], error("locked", "locked"));
    corvane::setApiUnlocked(true);
    EXPECT_TRUE(client.call(5, QStringLiteral("getProfile")).contains("result"));
    // Takes the keys out of the keychain directly, leaving the pairing and the raised flag as they
    // were. The error code stays "locked"; only the message tells the two causes apart.
    testing_support::runSync(keychain->backend.remove(corvane::SecureStore::kIdentityKeys));
    EXPECT_EQ(client.call(6, QStringLiteral("getProfile"))["error"], error("locked", "no identity yet"));
}

TEST_F(LocalApiServiceTest, GetProfileAnswersAddressNameAndCheckDigits)
{
    const QString own = storeIdentity();
    corvane::setApiUnlocked(true);
    start();
    Client client(path);
    pair(client);
    const auto keys = run(store().loadKeyPair());
    // No display name is set yet, and the member is then left out altogether instead of being sent
    // empty.
    Json expected = object({{"address", platform::toStd(own)},
                            {"checkDigits", platform::toStd(corvane::digestDigits(keys.x25519Public()))}});
    EXPECT_EQ(client.call(1, QStringLiteral("getProfile"))["result"], expected);
    corvane::AppFlags::setDisplayName(QStringLiteral("  Ann "));
    expected = object({{"address", platform::toStd(own)}, {"name", "Ann"}, {"checkDigits", expected["checkDigits"]}});
    // Compared as text, so the order of the members counts too: the trimmed name "Ann" stands
    // between the address and the check digits.
    EXPECT_EQ(client.call(2, QStringLiteral("getProfile"))["result"].dump(), expected.dump());
}

TEST_F(LocalApiServiceTest, HelloRefusesWhatCannotPair)
{
    storeIdentity();
    start();
    Client client(path);
    // Several rows break two rules at once and so show which check wins. A blank app without a
    // code gets the app error, and a textual pid without a code gets the type error, so both are
    // checked before the code. The code needs exactly four digits: "123", "12345" and "12a4" all
    // fail. An unknown token is no error but an ordinary result with paired set to false.
    const struct {
        Json params;
        Json answer; // the error, or the result
    } cases[] = {
        {object({{"name", "Chat"}, {"pairCode", "1234"}}), error("bad_request", "app and name are required")},
        {object({{"app", " "}, {"name", "Chat"}}), error("bad_request", "app and name are required")},
        {object({{"app", "a"}, {"name", "Chat"}}),
         error("bad_request", "pairCode (4 digits) is required for a new pairing")},
        {object({{"app", "a"}, {"name", "Chat"}, {"pairCode", "123"}}),
         error("bad_request", "pairCode (4 digits) is required for a new pairing")},
        {object({{"app", "a"}, {"name", "Chat"}, {"pairCode", "12345"}}),
         error("bad_request", "pairCode (4 digits) is required for a new pairing")},
        {object({{"app", "a"}, {"name", "Chat"}, {"pairCode", "12a4"}}),
         error("bad_request", "pairCode (4 digits) is required for a new pairing")},
        {object({{"app", "a"}, {"name", "Chat"}, {"token", "no-such-token"}}), object({{"paired", false}})},
        {object({{"app", 7}, {"name", "Chat"}}), error("internal", "parameter \"app\" must be a text")},
        {object({{"app", "a"}, {"name", "Chat"}, {"pid", "12"}}), error("internal", "parameter \"pid\" must be a number")},
    };
    qint64 id = 1;
    for (const auto &c : cases) {
        const Json answer = client.call(id++, QStringLiteral("hello"), c.params);
        EXPECT_EQ(answer.contains("error") ? answer["error"] : answer["result"], c.answer) << c.params.dump();
    }
    // Every row was turned down before the user was bothered with a question.
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(LocalApiServiceTest, APairingNeedsAnIdentityAndTheUsersYes)
{
    start();
    Client client(path);
    // The spaces around the code are deliberate: the question recorded below reads "Chat 4321", so
    // the code is trimmed before it is checked and shown.
    const Json hello = object({{"app", "a"}, {"name", "Chat"}, {"pairCode", " 4321 "}});
    EXPECT_EQ(client.call(1, QStringLiteral("hello"), hello)["error"], error("locked", "no identity yet"));
    storeIdentity();
    answers = {false};
    EXPECT_EQ(client.call(2, QStringLiteral("hello"), hello)["error"], error("denied", "denied"));
    // A single entry after two calls: the first attempt failed for want of an identity before
    // anyone was asked.
    EXPECT_EQ(asked, QStringList{"Chat 4321"});
    failConfirmation = true;
    answers = {false};
    // An exception from the prompt reaches the client as an "internal" error carrying the
    // exception's message, and the connection remains usable for the next call.
    EXPECT_EQ(client.call(3, QStringLiteral("hello"), hello)["error"], error("internal", "the sheet broke"));
    // With no prompt installed nobody can agree, so the pairing is refused just as if the user had
    // said no.
    service().setConfirmPairing({});
    EXPECT_EQ(client.call(4, QStringLiteral("hello"), hello)["error"], error("denied", "denied"));
    EXPECT_TRUE(run(store().loadIpcClients()).isEmpty());
}

TEST_F(LocalApiServiceTest, PairingsAreConfirmedOneAtATimeAndADenialDoesNotBlock)
{
    storeIdentity();
    start();
    Client first(path);
    Client second(path);
    // Sent with request(), which does not wait for the reply; call() would wait here for an answer
    // that is queued only further down.
    first.request(1, QStringLiteral("hello"), object({{"app", "a"}, {"name", "First"}, {"pairCode", "1111"}}));
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked.size() == 1; }));
    second.request(2, QStringLiteral("hello"), object({{"app", "b"}, {"name", "Second"}, {"pairCode", "2222"}}));
    // The second hello gets neither a reply nor a question of its own while the first is open. If
    // both prompts were up together, `asked` would already hold two entries.
    EXPECT_TRUE(second.quiet(300));
    EXPECT_EQ(asked.size(), 1);
    answers.push_back(false);
    EXPECT_EQ(first.answer(1)["error"], error("denied", "denied"));
    // The "no" to the first client lets the second question through. Its "yes" is pushed only now,
    // so it cannot be taken by the first question.
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked.size() == 2; }));
    answers.push_back(true);
    EXPECT_EQ(second.answer(2)["result"]["paired"], true);
    EXPECT_EQ(asked, (QStringList{"First 1111", "Second 2222"}));
    EXPECT_TRUE(service().hasLivePairedClient());
}

TEST_F(LocalApiServiceTest, AnsweringByTokenAndTheResultMembers)
{
    storeIdentity();
    start();
    Client client(path);
    const QString token = pair(client);
    Client again(path);
    // The token alone decides: there is no pairCode, and the app and name differ from those that
    // were paired, yet the same token comes back.
    const Json answer = again.call(1, QStringLiteral("hello"),
                                   object({{"app", "other"}, {"name", "Other"}, {"token", platform::toStd(token)}}));
    const Json &result = answer["result"];
    std::vector<std::string> keys;
    for (auto it = result.begin(); it != result.end(); ++it)
        keys.push_back(it.key());
    // Lists the keys in the order they were sent, so moving a member fails the test as much as
    // dropping one.
    EXPECT_EQ(keys, (std::vector<std::string>{"paired", "token", "launchPath", "avatar", "caps"}));
    EXPECT_EQ(result["token"], platform::toStd(token));
    EXPECT_EQ(result["launchPath"], platform::toStd(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(result["caps"], Json::array({"file_uri"}));
    const auto logo = platform::tryDecodeBase64(QByteArray::fromStdString(result["avatar"].get<std::string>()));
    ASSERT_TRUE(logo);
    EXPECT_TRUE(logo->startsWith("\x89PNG"));
    EXPECT_EQ(asked.size(), 1); // a token pairs without asking
}

TEST_F(LocalApiServiceTest, ARepairingRetiresTheOldTokenAndItsConnections)
{
    storeIdentity();
    corvane::setApiUnlocked(true);
    start();
    Client old(path);
    const QString oldToken = pair(old);
    EXPECT_EQ(old.next()["event"], "who"); // no name, no avatar yet
    Client renewed(path);
    // Both clients pair under the same default app id, which makes this a renewal and not a second
    // pairing. The old token is replaced, and the connection that used it is told so and loses its
    // access.
    const QString newToken = pair(renewed);
    EXPECT_NE(newToken, oldToken);
    EXPECT_EQ(old.next(), Json::parse(R"({"event":"unlinked"})"));
    EXPECT_EQ(old.call(1, QStringLiteral("getProfile"))["error"], error("not_paired", "not_paired"));
    EXPECT_TRUE(renewed.call(2, QStringLiteral("getProfile")).contains("result"));
    Client stale(path);
    EXPECT_EQ(stale.call(3, QStringLiteral("hello"),
                         object({{"app", "x"}, {"name", "X"}, {"token", platform::toStd(oldToken)}}))["result"],
              object({{"paired", false}}));
}

TEST_F(LocalApiServiceTest, AvatarsUpToTheLimitAreStored)
{
    storeIdentity();
    start();
    // The limit applies to the decoded bytes: 65536 are stored, 65537 are "too_large". A refused
    // avatar does not stop the pairing; the reply still says paired and names the reason in
    // avatarError. Each row has its own app id, so no row can find the avatar of another.
    const struct {
        const char *app;
        QByteArray avatarText;
        std::optional<qsizetype> stored;
        const char *error;
    } cases[] = {
        {"exact", platform::encodeBase64(QByteArray(65536, 'a')), 65536, nullptr},
        {"over", platform::encodeBase64(QByteArray(65537, 'a')), std::nullopt, "too_large"},
        {"broken", "not base64!", std::nullopt, "bad_base64"},
        {"one byte", "AA==", 1, nullptr},
    };
    for (const auto &c : cases) {
        Client client(path);
        answers.push_back(true);
        const Json answer = client.call(1, QStringLiteral("hello"),
                                        object({{"app", c.app}, {"name", "Chat"}, {"pairCode", "1234"},
                                                {"avatar", c.avatarText.toStdString()}}));
        EXPECT_EQ(answer["result"]["paired"], true) << c.app;
        EXPECT_EQ(answer["result"].value("avatarError", std::string()), c.error ? c.error : "") << c.app;
        const auto stored = run(store().clientAvatar(QString::fromUtf8(c.app)));
        // Compares optionals, so "nothing stored" is kept apart from an avatar of zero bytes.
        EXPECT_EQ(stored ? std::optional<qsizetype>(stored->size()) : std::nullopt, c.stored) << c.app;
    }
}

TEST_F(LocalApiServiceTest, AsksWhoOnlyWhenTheOwnNameOrAvatarIsMissing)
{
    const QString own = storeIdentity();
    start();
    Client client(path);
    pair(client);
    EXPECT_EQ(client.next(), object({{"event", "who"}, {"params", object({{"address", platform::toStd(own)}})}}));
    corvane::AppFlags::setDisplayName(QStringLiteral("Ann"));
    // The own avatar is kept in the same place as those of contacts, under the own address. With
    // the name set above as well, nothing is missing and the next client to pair is not asked.
    run(store().saveContactAvatar(own, QByteArray("png")));
    Client other(path);
    pair(other, QStringLiteral("another.app"));
    EXPECT_TRUE(other.quiet());
}

TEST_F(LocalApiServiceTest, FocusGoesBackToTheClientOnlyWhenItSaidWhichOne)
{
    storeIdentity();
    start();
    LogCapture log;
    Client client(path);
    pair(client, QStringLiteral("a"));
    // The condition never holds, so this simply lets the event loop run for 300 ms and gives an
    // unwanted log line time to appear. It has to come first, since the captured log keeps the
    // lines of the later pairings.
    testing_support::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(log.contains(QStringLiteral("focus back")));
    // A fractional pid is accepted as a number; the pairing succeeds and the focus attempt
    // follows.
    pair(client, QStringLiteral("b"), object({{"pid", 4242.9}}));
    // No native side answers "activatePid" on this platform yet.
    EXPECT_TRUE(testing_support::waitUntil([&] { return log.contains(QStringLiteral("[LocalApi] focus back failed: ")); }));
    pair(client, QStringLiteral("c"), object({{"package", "com.example"}}));
    EXPECT_TRUE(testing_support::waitUntil([&] { return log.contains(QStringLiteral("[LocalApi] focus back to client: false")); }));
}

TEST_F(LocalApiServiceTest, UnlinkEndsOnlyThisConnectionsPairing)
{
    storeIdentity();
    corvane::setApiUnlocked(true);
    start();
    Client client(path);
    const QString token = pair(client);
    Client sibling(path);
    // Joins with the same token, so two connections now share one stored pairing.
    sibling.call(1, QStringLiteral("hello"), object({{"app", "a"}, {"name", "A"}, {"token", platform::toStd(token)}}));
    EXPECT_EQ(client.call(2, QStringLiteral("unlink"))["result"], Json::object());
    EXPECT_EQ(client.call(3, QStringLiteral("getProfile"))["error"], error("not_paired", "not_paired"));
    // The stored record is gone, as the next check shows, yet the sibling keeps working: a
    // connection that has already paired is not cut off when another one unlinks.
    EXPECT_TRUE(sibling.call(4, QStringLiteral("getProfile")).contains("result"));
    EXPECT_TRUE(run(store().loadIpcClients()).isEmpty());
}

TEST_F(LocalApiServiceTest, EventsReachTheRightConnections)
{
    storeIdentity();
    start();
    Client paired(path);
    Client bystander(path);
    const QString token = pair(paired);
    paired.next(); // "who"
    EXPECT_TRUE(service().notifyOutgoing(QStringLiteral("ARMOR"), QStringLiteral("cv1peer")));
    EXPECT_EQ(paired.next(),
              object({{"event", "outgoing_message"}, {"params", object({{"recipient", "cv1peer"}, {"armored", "ARMOR"}})}}));
    // This address is neither the own one nor a saved contact, so the paired companion is asked
    // for its name.
    run(service().queryPeerName(QStringLiteral("cv1peer")));
    EXPECT_EQ(paired.next(), object({{"event", "who"}, {"params", object({{"address", "cv1peer"}})}}));
    EXPECT_TRUE(bystander.quiet());

    // A token that matches no connection changes nothing; only the matching one below ends the
    // pairing.
    service().notifyUnlinked(QStringLiteral("another token"));
    EXPECT_TRUE(paired.quiet());
    service().notifyUnlinked(token);
    EXPECT_EQ(paired.next(), Json::parse(R"({"event":"unlinked"})"));
    EXPECT_FALSE(service().hasLivePairedClient());
    EXPECT_FALSE(service().notifyOutgoing(QStringLiteral("ARMOR"), QStringLiteral("cv1peer")));

    run(service().stop());
    // The farewell goes to every open connection, to the one just unlinked and to the one that
    // never paired, and then the server closes them. Unlinking had therefore left the first
    // connection open.
    for (Client *client : {&paired, &bystander}) {
        EXPECT_EQ(client->next(), Json::parse(R"({"event":"shutting_down"})"));
        EXPECT_TRUE(client->closedByServer());
    }
    EXPECT_FALSE(service().notifyOutgoing(QStringLiteral("ARMOR"), QStringLiteral("cv1peer")));
}

TEST_F(LocalApiServiceTest, AWipeUnpairsEveryConnectionAndARelockDoesNot)
{
    storeIdentity();
    corvane::setApiUnlocked(true);
    start();
    Client client(path);
    pair(client);
    client.next(); // "who"
    // A relock lowers nothing: the guarded methods keep working.
    EXPECT_TRUE(client.call(1, QStringLiteral("getProfile")).contains("result"));

    run(store().wipe());
    corvane::setApiUnlocked(false);
    // The wipe ends the pairing but not the connection, which can still ask and, further down,
    // pair again. The reply is "not_paired" although the flag is lowered too, because pairing is
    // checked first.
    EXPECT_EQ(client.next(), Json::parse(R"({"event":"unlinked"})"));
    EXPECT_EQ(client.call(2, QStringLiteral("getProfile"))["error"], error("not_paired", "not_paired"));

    // A new identity in the same process: paired anew, but locked until the
    // user unlocks it.
    storeIdentity();
    pair(client);
    EXPECT_EQ(client.call(3, QStringLiteral("getProfile"))["error"], error("locked", "locked"));
}

TEST_F(LocalApiServiceTest, AYesGivenAcrossAWipeDoesNotPair)
{
    storeIdentity();
    start();
    Client client(path);
    client.request(1, QStringLiteral("hello"), object({{"app", "a"}, {"name", "Chat"}, {"pairCode", "1234"}}));
    // Makes sure the question is already open, so that the wipe really falls between the asking
    // and the answer.
    ASSERT_TRUE(testing_support::waitUntil([&] { return asked.size() == 1; }));
    run(store().wipe());
    // With a new identity in place, the refusal below cannot come from a missing one. The late
    // "yes" was given for the identity that was wiped, so it must not store a client for its
    // successor.
    storeIdentity();
    corvane::setApiUnlocked(false);
    answers.push_back(true);
    EXPECT_EQ(client.answer(1)["error"], error("denied", "denied"));
    EXPECT_TRUE(run(store().loadIpcClients()).isEmpty());
}

TEST_F(LocalApiServiceTest, AFailedBindLeavesTheServiceWithoutAServerAndALaterStartRetries)
{
    // Another copy of the program serves the socket already.
    auto other = run(cv_ipc::CvIpcServer::bind({}));
    {
        LogCapture log;
        // A bind that fails is logged and not thrown. The service stays usable without a server:
        // notifications return false and no client counts as live.
        run(service().start());
        EXPECT_EQ(service().server(), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("[LocalApi] bind failed: cv_ipc: server already listening on ") + path));
        EXPECT_FALSE(service().notifyOutgoing(QStringLiteral("ARMOR"), QStringLiteral("cv1peer")));
        EXPECT_TRUE(log.contains(QStringLiteral("[LocalApi] outgoing_message skip: server not bound")));
        EXPECT_FALSE(service().hasLivePairedClient());
    }
    // Closing the other server frees the socket, and the same service object can then be started
    // successfully.
    run(other->close());
    start();
}

TEST_F(LocalApiServiceTest, WithoutABoundServerTheQueryDoesNothing)
{
    // Not even the key pair is read: no identity is no error here.
    EXPECT_NO_THROW(run(service().queryPeerName(QStringLiteral("cv1peer"))));
    EXPECT_EQ(keychain->reads, 0);
}

TEST_F(LocalApiServiceTest, AsksPairedCompanionsOnlyForUnnamedPeers)
{
    const QString own = storeIdentity();
    run(store().saveContacts({corvane::Contact{QStringLiteral("Ann"), QStringLiteral("cv1ann")},
                              corvane::Contact{QStringLiteral("  "), QStringLiteral("cv1blank")}}));
    QStringList sent;
    // The sink receives the events even though the service is never started here, so the query
    // does its work without a bound server once a sink is set.
    service().setPairedEventSink([&](const QString &event, const platform::Json &params) {
        sent << event + QLatin1Char(' ') + QString::fromUtf8(platform::jsonBytes(params));
    });
    for (const QString &address : {own, QStringLiteral("cv1ann"), QStringLiteral("cv1blank"), QStringLiteral("cv1new")})
        run(service().queryPeerName(address));
    // Two of the four addresses are asked about. The own address and "cv1ann" are skipped;
    // "cv1blank" counts as unnamed because its name is only spaces, and "cv1new" has no contact at
    // all.
    EXPECT_EQ(sent, (QStringList{QStringLiteral(R"(who {"address":"cv1blank"})"),
                                 QStringLiteral(R"(who {"address":"cv1new"})")}));
}

TEST_F(LocalApiServiceTest, ABoundServerWithoutIdentityFailsTheQuery)
{
    start();
    // Caught by hand because the message is checked as well as the type. Once a server is bound
    // the query needs the key pair, and its absence reaches the caller as an exception.
    try {
        run(service().queryPeerName(QStringLiteral("cv1peer")));
        ADD_FAILURE() << "no error";
    } catch (const platform::StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Identity keys are not stored"));
    }
}

TEST(LocalApiMailboxPing, IsSchemeCvWithHostIpc)
{
    // Scheme and host are compared without regard to case, and a query string is ignored. "cv:ipc"
    // fails because without the slashes "ipc" is a path and not a host.
    const struct {
        const char *uri;
        bool ping;
    } cases[] = {{"cv://ipc", true}, {"cv://ipc?cb=x", true}, {"CV://IPC", true},
                 {"cv://other", false}, {"https://ipc", false}, {"cv:ipc", false}, {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(LocalApiService::isMailboxPing(QString::fromUtf8(c.uri)), c.ping) << c.uri;
}

} // namespace

TEST_F(LocalApiServiceTest, LiveConnectionValueFollowsPairingDisconnectsAndStop)
{
    storeIdentity();
    start();
    platform::Observable<bool> &live = service().livePairedClient();
    QList<bool> seen;
    // Records every change, so the final list proves the order and also that no value was
    // announced twice: true on pairing, false on the disconnect, true on the token hello, false on
    // the stop.
    QObject::connect(&live, &platform::ObservableBase::changed, &live, [&] { seen << live.value(); });
    // Held by pointer so that it can be destroyed in mid-test, which closes its socket.
    auto client = std::make_unique<Client>(path);
    EXPECT_FALSE(live.value());
    const QString token = pair(*client);
    EXPECT_TRUE(live.value());
    // The companion quits: its connection closes without a word.
    client.reset();
    // The server learns of the closed socket through the event loop, so this has to be waited for,
    // unlike the change on pairing, which is in place once the reply has arrived.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !live.value(); }));

    Client again(path);
    again.call(1, QStringLiteral("hello"),
               object({{"app", "com.example.chat"}, {"name", "Chat"}, {"token", platform::toStd(token)}}));
    EXPECT_TRUE(live.value());
    run(service().stop());
    EXPECT_FALSE(live.value());
    EXPECT_EQ(seen, (QList<bool>{true, false, true, false}));
}
