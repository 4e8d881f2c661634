/*
 * Supplies the relay's side of the login tests without a network. ScriptedTransport takes the
 * place of the real transport, records what is posted and answers from a queue, one entry per
 * post. The helper functions build those entries: plain replies, a time-out, and a reply with a
 * sealed challenge inside.
 */
#pragma once

#include "app/crypto/envelope.h"
#include "app/crypto/identity_keys.h"
#include "app/services/cv_login.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QUrl>

#include <deque>
#include <functional>

namespace cv_login_test {

using namespace corvane;

// The same letter gives the same identity on each call, so tests can recreate keys and compare
// addresses.
inline IdentityKeys keysFrom(char fill)
{
    return identityKeysFromSeed(QByteArray(64, fill));
}

// Answers each post from a script; every posted body is kept so a test
// can open what the relay would have read.
class ScriptedTransport final : public CvLoginTransport {
public:
    using Answer = std::function<CvLoginHttpReply(const QByteArray &posted)>;
    // Used from the front. It may be replaced between exchanges; entries that were not used stay
    // until then.
    std::deque<Answer> script;
    QList<QByteArray> posted;
    QList<QUrl> urls;

    // The URL and body are recorded before the script is consulted, so a post that fails is still
    // counted. An empty script shows up as a network failure.
    QCoro::Task<CvLoginHttpReply> post(QUrl url, QByteArray body) override
    {
        urls.append(url);
        posted.append(body);
        if (script.empty())
            throw CvLoginNetworkFailure(QStringLiteral("no answer scripted"));
        // Taken out of the queue before it is called, so an answer that throws is used up as well.
        Answer next = std::move(script.front());
        script.pop_front();
        co_return next(body);
    }
};

inline ScriptedTransport::Answer reply(int status, QByteArray body = {})
{
    // Status and body are captured by value, since the answer runs long after this function has
    // returned.
    return [status, body](const QByteArray &) { return CvLoginHttpReply{status, body}; };
}

inline ScriptedTransport::Answer timesOut()
{
    // The return type must be spelled out: the body only throws, so it would otherwise be deduced
    // as void.
    return [](const QByteArray &) -> CvLoginHttpReply {
        throw CvLoginNetworkFailure(QStringLiteral("time-out while waiting for the response"));
    };
}

inline QString challengeMeta(const QString &target, const QString &sid)
{
    // The ordered JSON type keeps type before data and target before sid, which lets tests compare
    // the meta as exact text.
    nlohmann::ordered_json meta{{"type", "cv-login-challenge"},
                                {"data", {{"target", target.toStdString()}, {"sid", sid.toStdString()}}}};
    return QString::fromStdString(meta.dump());
}

// The relay's POST 1 answer: a line of text and a challenge sealed by
// `from` to `user`.
inline ScriptedTransport::Answer challengeFrom(const IdentityKeys &user, const IdentityKeys &from, const QString &code,
                                               std::optional<QString> meta, int status = 200)
{
    // Sealed once, here; the posted request has no influence on the challenge.
    const QString armor = encryptEnvelopeNow(code, user.address(), from, meta);
    // The line of text in front means that the login code has to find the envelope inside the
    // body.
    const QByteArray body = ("Scan done.\n" + armor + "\n").toUtf8();
    return [status, body](const QByteArray &) { return CvLoginHttpReply{status, body}; };
}

} // namespace cv_login_test
