/*
 * Signs the user in to a companion messenger through its relay in at most two POSTs. A link or
 * pasted text is parsed into a session id and, when the link can be served, a row of the target
 * table. sendCvLogin then seals a request to the relay's address, posts it and looks for a sealed
 * challenge in the answer. If there is one, the code inside goes back in a second sealed POST; if
 * not, the sign-in ended in one step. The target table and the transport live in one process-wide
 * state, which the test hooks at the end replace or restore.
 */
#include "app/services/cv_login.h"

#include "app/crypto/bech32.h"
#include "app/crypto/envelope.h"
#include "app/crypto/envelope_parse.h"
#include "app/services/bounded_fetch.h"
#include "app/services/url_launcher.h"
#include "platform/core/json.h"
#include "platform/core/log.h"

#include <QUrlQuery>

#include <nlohmann/json.hpp>

#ifndef CORVANE_LOGIN_RELAY_URL
// The URL and the address below form a pair: what is posted to the URL is sealed to that address,
// and a challenge counts only when that address sent it. Override both together, or no challenge
// will be accepted.
#define CORVANE_LOGIN_RELAY_URL "https://login.talvin.chat/cv.ashx"
#endif
#ifndef CORVANE_LOGIN_RELAY_ADDRESS
#define CORVANE_LOGIN_RELAY_ADDRESS "cv1yfyjs50c4ghmj09l4ze2efm4t4583hmzmwzv8r6zugee06txqpasrqe94j"
#endif

namespace corvane {
namespace {

constexpr qsizetype kShownBodyChars = 4096;
// A longer sid still parses, but the request then carries no target.
constexpr qsizetype kMaxSidChars = 256;

CvLoginTarget talvinTarget(const QString &relayUrl, const QString &relayAddress)
{
    return {QStringLiteral("talvin"), QStringLiteral("Talvin Chat"), relayUrl, relayAddress,
            QStringLiteral("talvin://cv-login")};
}

// The constructor goes through reset, so the first use and a reset leave the same state: the
// build's table and no transport. The transport is made only when a request needs it.
struct LoginState {
    QMap<QString, CvLoginTarget> targets;
    std::shared_ptr<CvLoginTransport> transport;
    LoginState() { reset(); }
    void reset()
    {
        const CvLoginTarget talvin = talvinTarget(QStringLiteral(CORVANE_LOGIN_RELAY_URL),
                                                  QStringLiteral(CORVANE_LOGIN_RELAY_ADDRESS));
        targets = {{talvin.id, talvin}};
        transport.reset();
    }
};

// The instance is built on the first call, so the order in which other static objects are set up
// does not matter.
LoginState &state()
{
    static LoginState instance;
    return instance;
}

// The reference lasts only as long as the state keeps this transport. A request that suspends must
// hold the shared pointer instead, as post does.
CvLoginTransport &transport()
{
    if (!state().transport)
        state().transport = makeNetworkLoginTransport();
    return *state().transport;
}

// The relay's answer, never logged: it is shown only as the user's
// technical detail.
struct HttpReply {
    int status = 0;
    QString body;

    // An empty body gives just "HTTP 403"; otherwise the body follows on a new line. A body of
    // 5000 characters is shown as its first 4096 and an ellipsis.
    QString detail() const
    {
        QString text = QStringLiteral("HTTP ") + QString::number(status);
        if (body.isEmpty())
            return text;
        text += QLatin1Char('\n');
        if (body.size() > kShownBodyChars)
            text += body.left(kShownBodyChars) + QChar(0x2026);
        else
            text += body;
        return text;
    }
};

// The ordered JSON type keeps the keys as inserted, for example
// {"type":"cv-login","data":{"target":"talvin","v":1,"sid":"abc"}}. The challenge check expects
// the same shape back, with its own type and the same target and sid.
QString loginMeta(const QString &type, const CvLoginTarget &target, const QString &sid)
{
    nlohmann::ordered_json data;
    data["target"] = target.id.toStdString();
    data["v"] = 1;
    data["sid"] = sid.toStdString();
    nlohmann::ordered_json meta;
    meta["type"] = type.toStdString();
    meta["data"] = std::move(data);
    return QString::fromStdString(meta.dump());
}

QCoro::Task<HttpReply> post(const CvLoginTarget &target, const QString &armor)
{
    // Hold the transport for the whole request, even if a test swaps it.
    std::shared_ptr<CvLoginTransport> held = state().transport;
    // Called for its side effect: it fills the state, and the shared pointer is then taken from
    // there.
    if (!held) {
        transport();
        held = state().transport;
    }
    auto pending = held->post(QUrl(target.relayUrl), armor.toUtf8());
    CvLoginHttpReply reply = co_await std::move(pending);
    // The network transport has the same cap, but this check also covers a transport put in by
    // setLoginTransportForTests.
    if (reply.body.size() > kCvLoginMaxBodyBytes)
        throw CvLoginNetworkFailure(QStringLiteral("relay reply larger than 1 MiB"));
    // Malformed UTF-8 is replaced, not refused: the body is only shown.
    co_return HttpReply{reply.status, QString::fromUtf8(reply.body).trimmed()};
}

// Thrown for a challenge that opened but fails a check. sendCvLogin catches it with everything
// else and reports serverError.
class ChallengeFailure : public platform::Exception {
public:
    using Exception::Exception;
};

// The code of the relay's challenge, or nothing when the body holds no
// armor. Every check that fails throws: a challenge counts only when it
// opens for us, comes from the relay and names this sign-in.
QCoro::Task<std::optional<QString>> extractChallengeCode(QString body, IdentityKeys keys, QString sid,
                                                         CvLoginTarget target)
{
    QString armor;
    try {
        armor = extractArmor(body);
    } catch (const platform::FormatException &) {
        // Only a missing armor gives nothing, which sendCvLogin reads as a sign-in done in one
        // step. An armor that is there but fails later must throw, or a bad challenge would pass
        // for success.
        co_return std::nullopt;
    }
    auto opening = decryptEnvelope(armor, keys);
    const EnvelopeContent content = co_await std::move(opening);
    // Opening with our keys proves the slot's sender key, so the sender read
    // from the armor is authenticated once it opened.
    if (senderAddressFromArmor(armor).compare(target.relayAddress, Qt::CaseInsensitive) != 0)
        throw ChallengeFailure(QStringLiteral("challenge sender is not the target server"));
    if (!content.meta)
        throw ChallengeFailure(QStringLiteral("challenge has no meta"));
    // Builds the exception without throwing it, so each caller writes the throw itself. The meta
    // text goes into the message and from there into the technical detail of the response.
    const auto unexpected = [&] {
        return ChallengeFailure(QStringLiteral("unexpected challenge meta: ") + *content.meta);
    };
    platform::Json meta;
    try {
        meta = platform::parseJson(content.meta->toUtf8());
    } catch (const platform::FormatException &) {
        throw unexpected();
    }
    if (!meta.is_object())
        throw unexpected();
    const auto type = meta.find("type");
    const auto data = meta.find("data");
    // The order of the tests matters: each iterator is compared with the end before it is
    // dereferenced.
    if (type == meta.end() || *type != "cv-login-challenge" || data == meta.end() || !data->is_object())
        throw unexpected();
    const auto dataTarget = data->find("target");
    const auto dataSid = data->find("sid");
    // The JSON values are compared with strings, so a sid sent as the number 5 does not match the
    // sid "5". The sid ties the challenge to this attempt; without it, a challenge from another
    // sign-in would be answered.
    if (dataTarget == data->end() || *dataTarget != target.id.toStdString() || dataSid == data->end()
        || *dataSid != sid.toStdString())
        throw unexpected();
    // A code of nothing but white space becomes empty here and is refused.
    const QString code = content.text.trimmed();
    if (code.isEmpty())
        throw ChallengeFailure(QStringLiteral("empty challenge code"));
    co_return code;
}

// Only an object whose "sent" is the boolean false means not delivered. Plain text such as OK, an
// array, {} and {"sent":0} all count as delivered, because the 2xx status has already reported
// success.
bool codeDelivered(const QString &body)
{
    platform::Json parsed;
    try {
        parsed = platform::parseJson(body.toUtf8());
    } catch (const platform::FormatException &) {
        return true;
    }
    if (!parsed.is_object())
        return true;
    const auto sent = parsed.find("sent");
    return !(sent != parsed.end() && sent->is_boolean() && !sent->get<bool>());
}

// The path must match exactly, so a trailing slash is refused, as is a URL with a user name or
// password. A port or a query is not examined.
bool isValidRelayUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
           && url.path() == QLatin1String("/cv.ashx") && url.userInfo().isEmpty();
}

// The length follows from Bech32: 32 bytes are 256 bits, which take 52 characters of 5 bits; with
// "cv1" and a checksum of 6 characters that makes 61. The decoder throws on malformed text, which
// counts here as invalid.
bool isValidAddress(const QString &address)
{
    try {
        return address.size() == 61 && address.startsWith(QLatin1String("cv1"), Qt::CaseInsensitive)
               && decodeBech32(address).size() == 32;
    } catch (const platform::Exception &) {
        return false;
    }
}

class NetworkLoginTransport final : public CvLoginTransport {
public:
    explicit NetworkLoginTransport(std::optional<QSslConfiguration> ssl) : m_ssl(std::move(ssl)) {}

    // Turns a failed fetch into CvLoginNetworkFailure, the one type sendCvLogin maps to a network
    // result. An HTTP error status is no failure here: it is returned for the caller to judge.
    QCoro::Task<CvLoginHttpReply> post(QUrl url, QByteArray body) override
    {
        BoundedFetchRequest request;
        request.url = std::move(url);
        request.postBody = std::move(body);
        request.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                           // No kept connection outlives the request.
                           {"Connection", "close"}};
        // A redirect is the relay's answer to judge, not a place to go.
        request.maxRedirects = 0;
        request.maxBytes = kCvLoginMaxBodyBytes;
        // The limit applies to each phase separately, so a slow request can take longer than one
        // limit in all.
        request.connectionLimit = kCvLoginStepLimit;
        request.responseLimit = kCvLoginStepLimit;
        request.bodyLimit = kCvLoginStepLimit;
        request.ssl = m_ssl;
        BoundedFetchReply reply;
        try {
            auto fetching = boundedFetch(std::move(request));
            reply = co_await std::move(fetching);
        } catch (const BoundedFetchFailure &failure) {
            if (failure.kind() == BoundedFetchFailure::Kind::tooLarge)
                throw CvLoginNetworkFailure(QStringLiteral("relay reply larger than 1 MiB"));
            throw CvLoginNetworkFailure(failure.message());
        }
        // Without a status no HTTP answer arrived, so there is nothing to classify and the error
        // text is passed on.
        if (!reply.status)
            throw CvLoginNetworkFailure(reply.errorString);
        co_return CvLoginHttpReply{*reply.status, std::move(reply.body)};
    }

private:
    std::optional<QSslConfiguration> m_ssl;
};

} // namespace

// This is the live table, not a copy: the test hooks change it in place, so don't keep iterators
// into it across such a call.
const QMap<QString, CvLoginTarget> &knownLoginTargets()
{
    return state().targets;
}

QString toString(CvLoginResult result)
{
    switch (result) {
    case CvLoginResult::ok: return QStringLiteral("ok");
    case CvLoginResult::okOneStep: return QStringLiteral("okOneStep");
    case CvLoginResult::codeFallback: return QStringLiteral("codeFallback");
    case CvLoginResult::sidExpired: return QStringLiteral("sidExpired");
    case CvLoginResult::serverError: return QStringLiteral("serverError");
    case CvLoginResult::networkError: return QStringLiteral("networkError");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a new result without a case.
    return {};
}

// There are three outcomes: nothing for a link that is no sign-in, a request without a target for
// one that cannot be served, and a request with a target. The query sid=abc&v=1&target=talvin
// gives the third; with v=2 it gives the second.
std::optional<CvLoginRequest> parseCvLoginUri(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    const QString path = uri.path();
    bool signIn = false;
    // For web links the path alone decides. The host is not used, since the relay comes from the
    // target table and not from the link.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        signIn = path == QLatin1String("/auth") || path == QLatin1String("/auth/");
    else if (scheme == QLatin1String("cv"))
        signIn = (uri.host() == QLatin1String("auth") && (path.isEmpty() || path == QLatin1String("/")))
                 || (uri.host().isEmpty() && path == QLatin1String("auth"));
    if (!signIn)
        return std::nullopt;

    const QUrlQuery query(uri);
    const QString sid = query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded);
    const bool hasV = query.hasQueryItem(QStringLiteral("v"));
    const bool hasTarget = query.hasQueryItem(QStringLiteral("target"));
    // One of the three parameters is enough to treat the link as a sign-in; a bare auth path
    // without them is left to other handlers.
    if (sid.isEmpty() && !hasV && !hasTarget)
        return std::nullopt;

    CvLoginRequest request{sid, std::nullopt};
    const QString v = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    const QString targetId = query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded);
    const auto known = knownLoginTargets().constFind(targetId);
    // Every condition must hold before the target is set. A sid of 256 characters passes and one
    // of 257 does not.
    if (hasV && v == QLatin1String("1") && hasTarget && known != knownLoginTargets().constEnd() && !sid.isEmpty()
        && sid.size() <= kMaxSidChars)
        request.target = *known;
    return request;
}

std::optional<CvLoginRequest> parseCvLoginText(const QString &text)
{
    // Strict mode rejects malformed text instead of repairing it, and a text without a scheme is
    // refused even if it parses as a relative URL.
    const QUrl uri(text.trimmed(), QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return std::nullopt;
    return parseCvLoginUri(uri);
}

QCoro::Task<QString> buildCvLoginEnvelope(IdentityKeys keys, QString sid, CvLoginTarget target)
{
    // The text is empty on purpose: the whole request is in the meta. The second envelope carries
    // the code as its text.
    auto sealing = encryptEnvelope(QString(), target.relayAddress, keys, loginMeta(QStringLiteral("cv-login"), target, sid));
    co_return co_await std::move(sealing);
}

QCoro::Task<QString> buildCvLoginCodeEnvelope(QString code, IdentityKeys keys, QString sid, CvLoginTarget target)
{
    auto sealing = encryptEnvelope(code, target.relayAddress, keys, loginMeta(QStringLiteral("cv-login-code"), target, sid));
    co_return co_await std::move(sealing);
}

// Failures to seal an envelope are outside the try blocks and reach the caller as exceptions.
// Relay and challenge failures become results.
QCoro::Task<CvLoginResponse> sendCvLogin(IdentityKeys keys, QString sid, CvLoginTarget target)
{
    auto building = buildCvLoginEnvelope(keys, sid, target);
    const QString first = co_await std::move(building);
    HttpReply reply1;
    try {
        auto posting = post(target, first);
        reply1 = co_await std::move(posting);
    } catch (const CvLoginNetworkFailure &failure) {
        co_return CvLoginResponse{CvLoginResult::networkError, failure.message(), {}};
    }
    if (reply1.status >= 400 && reply1.status <= 499)
        co_return CvLoginResponse{CvLoginResult::sidExpired, reply1.detail(), {}};
    // Redirects land here too: they are not followed, so a 302 is reported as serverError.
    if (reply1.status < 200 || reply1.status >= 300)
        co_return CvLoginResponse{CvLoginResult::serverError, reply1.detail(), {}};

    std::optional<QString> code;
    try {
        auto extracting = extractChallengeCode(reply1.body, keys, sid, target);
        code = co_await std::move(extracting);
    } catch (...) {
        co_return CvLoginResponse{CvLoginResult::serverError,
                                  reply1.detail() + QStringLiteral("\nchallenge: ")
                                      + platform::describe(std::current_exception()),
                                  {}};
    }
    if (!code)
        co_return CvLoginResponse{CvLoginResult::okOneStep, reply1.detail(), {}};

    auto buildingCode = buildCvLoginCodeEnvelope(*code, keys, sid, target);
    const QString second = co_await std::move(buildingCode);
    HttpReply reply2;
    // From here on the code is known, so a failure of the second POST hands it back with
    // codeFallback instead of losing it.
    try {
        auto posting = post(target, second);
        reply2 = co_await std::move(posting);
    } catch (const CvLoginNetworkFailure &failure) {
        co_return CvLoginResponse{CvLoginResult::codeFallback, failure.message(), *code};
    }
    const QString detail = QStringLiteral("POST 1: ") + reply1.detail() + QStringLiteral("\nPOST 2: ") + reply2.detail();
    if (reply2.status >= 200 && reply2.status <= 299) {
        if (codeDelivered(reply2.body))
            co_return CvLoginResponse{CvLoginResult::ok, detail, {}};
        co_return CvLoginResponse{CvLoginResult::codeFallback, detail, *code};
    }
    // A 4xx ends the session in this step as well, so the code is not returned. Other statuses
    // outside 2xx, such as 503, fall through to codeFallback.
    if (reply2.status >= 400 && reply2.status <= 499)
        co_return CvLoginResponse{CvLoginResult::sidExpired, detail, {}};
    co_return CvLoginResponse{CvLoginResult::codeFallback, detail, *code};
}

QCoro::Task<bool> returnToTargetApp(CvLoginTarget target)
{
    try {
        auto launching = launchUrl(QUrl(target.returnUrl));
        if (co_await std::move(launching))
            co_return true;
        platform::log(QStringLiteral("cv_login"),
                      QStringLiteral("return to ") + target.id + QStringLiteral(" failed: no program opens its link"));
    } catch (...) {
        platform::log(QStringLiteral("cv_login"), QStringLiteral("return to ") + target.id + QStringLiteral(" failed: ")
                                                      + platform::describe(std::current_exception()));
    }
    co_return false;
}

std::unique_ptr<CvLoginTransport> makeNetworkLoginTransport(std::optional<QSslConfiguration> ssl)
{
    return std::make_unique<NetworkLoginTransport>(std::move(ssl));
}

void setLoginTransportForTests(std::shared_ptr<CvLoginTransport> transport)
{
    // A request already running keeps the transport it took. Passing null makes the next request
    // create the HTTPS transport.
    state().transport = std::move(transport);
}

void setLoginRelayForTests(const QString &relayUrl, const QString &relayAddress)
{
    // Both checks come before the table is touched, so a refused call leaves the row as it was.
    if (!isValidRelayUrl(QUrl(relayUrl, QUrl::StrictMode)))
        throw platform::ArgumentError(QStringLiteral("The relay must be an https address with the path /cv.ashx"));
    if (!isValidAddress(relayAddress))
        throw platform::ArgumentError(QStringLiteral("The relay identity must be a cv address"));
    const CvLoginTarget talvin = talvinTarget(relayUrl, relayAddress);
    state().targets[talvin.id] = talvin;
}

void resetLoginForTests()
{
    state().reset();
}

} // namespace corvane
