#pragma once

#include "platform/core/errors.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

namespace corvane {

// One HTTPS request whose answer must be small and come soon, as the
// companion sign-in posts to its relay and the update check reads its
// manifest. Each step has its own time limit, measured on the program's
// clock so tests can move time while a server stalls.
struct BoundedFetchRequest {
    QUrl url;                           // https only
    std::optional<QByteArray> postBody; // a POST of this body; a GET without
    QList<std::pair<QByteArray, QByteArray>> headers;
    // 0: a redirect is the answer, its 3xx comes back as it is. Otherwise
    // up to this many are followed, none from https to anything less safe.
    int maxRedirects = 0;
    qint64 maxBytes = 0; // the longest body taken
    std::chrono::milliseconds connectionLimit{0}; // connecting and sending
    std::chrono::milliseconds responseLimit{0};   // waiting for the answer's head
    std::chrono::milliseconds bodyLimit{0};       // reading the body
    std::optional<QSslConfiguration> ssl;         // else the system's trust
};

struct BoundedFetchReply {
    std::optional<int> status; // absent when no HTTP answer came
    bool failed = false;       // Qt saw an error, with or without an answer
    QString errorString;       // Qt's text for it
    QByteArray body;           // at most maxBytes
};

// The step a fetch was in when its time ran out.
enum class BoundedFetchStep { connection, response, body };

// What the bounds refuse; every other outcome, an HTTP error and a failed
// connection included, is a reply for the caller to judge.
class BoundedFetchFailure : public platform::Exception {
public:
    enum class Kind { notHttps, timedOut, tooLarge };

    BoundedFetchFailure(Kind kind, QString message, BoundedFetchStep step = BoundedFetchStep::connection)
        : Exception(std::move(message)), m_kind(kind), m_step(step)
    {
    }
    Kind kind() const { return m_kind; }
    BoundedFetchStep step() const { return m_step; } // for timedOut

private:
    Kind m_kind;
    BoundedFetchStep m_step;
};

// The step's name in the callers' "time-out while waiting for the …" lines.
QString toString(BoundedFetchStep step);

// Sends the request and waits for the whole answer; throws
// BoundedFetchFailure when the URL, or the place an answer came from after
// redirects, is not https, when a step takes longer than its limit and
// when the body (by its announced or its received length) is over
// maxBytes.
QCoro::Task<BoundedFetchReply> boundedFetch(BoundedFetchRequest request);

} // namespace corvane
