/*
 * Runs one HTTPS request as a coroutine and keeps it within limits of time and size. boundedFetch
 * checks the scheme, sends a GET or a POST, then waits for the reply to finish while a timer,
 * renewed at each step, and a size watch look on. Either of them just sets a flag and queues an
 * abort, so a request cut short resumes at the same co_await as a finished one. The flags are then
 * turned into a BoundedFetchFailure, while HTTP errors and failed connections are returned in the
 * BoundedFetchReply.
 */
#include "app/services/bounded_fetch.h"

#include "platform/core/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro6/qcoro/qcoronetworkreply.h>

#include <memory>

namespace corvane {

namespace {

// The coroutine resumes inside the reply's finished signal, and Qt's network
// code still uses the reply after that signal returns: the reply and its
// manager are deleted from the event loop, never here.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

bool isHttps(const QUrl &url)
{
    return url.scheme() == QLatin1String("https");
}

} // namespace

QString toString(BoundedFetchStep step)
{
    switch (step) {
    case BoundedFetchStep::connection: return QStringLiteral("connection");
    case BoundedFetchStep::response: return QStringLiteral("response");
    case BoundedFetchStep::body: return QStringLiteral("body");
    }
    return {};
}

QCoro::Task<BoundedFetchReply> boundedFetch(BoundedFetchRequest request)
{
    using Failure = BoundedFetchFailure;
    if (!isHttps(request.url))
        throw Failure(Failure::Kind::notHttps, QStringLiteral("not an https address"));

    std::unique_ptr<QNetworkAccessManager, DeleteLater> network(new QNetworkAccessManager);
    QNetworkRequest outgoing(request.url);
    if (request.maxRedirects > 0) {
        outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        outgoing.setMaximumRedirectsAllowed(request.maxRedirects);
    } else {
        outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    if (request.ssl)
        outgoing.setSslConfiguration(*request.ssl);
    for (const auto &[name, value] : std::as_const(request.headers))
        outgoing.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(request.postBody ? network->post(outgoing, *request.postBody)
                                                                       : network->get(outgoing));
    // Turns null once the reply is destroyed, so the timer and progress callbacks can test it
    // before they queue an abort.
    QPointer<QNetworkReply> target(reply.get());

    std::optional<BoundedFetchStep> timedOut;
    bool tooLarge = false;
    std::unique_ptr<platform::Timer> timer;
    // Aborting from inside a timer would resume this coroutine there; the
    // queued call leaves the clock's callback first.
    auto limit = [&](BoundedFetchStep step, std::chrono::milliseconds delay) {
        timer = platform::Clock::instance().start(delay, [&timedOut, target, step] {
            timedOut = step;
            if (target)
                QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    };
    limit(BoundedFetchStep::connection, request.connectionLimit);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(),
                     [&] { limit(BoundedFetchStep::response, request.responseLimit); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                     [&] { limit(BoundedFetchStep::body, request.bodyLimit); });
    const qint64 maxBytes = request.maxBytes;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, target, maxBytes](qint64 received, qint64 total) {
                         // The total is -1 while the length is unknown and then cannot exceed the
                         // limit, so the received count decides alone. The flag keeps this to one
                         // abort.
                         if ((received > maxBytes || total > maxBytes) && !tooLarge && target) {
                             tooLarge = true;
                             QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
                         }
                     });

    co_await reply.get();
    // The callbacks refer to locals of this coroutine, while the reply outlives it until the event
    // loop deletes it. Timer and connections therefore have to go first.
    timer.reset();
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

    const QString tooLargeText = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
    // The flags are looked at before the reply's own error, because after an abort that error
    // tells only of a cancelled operation.
    if (timedOut) {
        throw Failure(Failure::Kind::timedOut, QStringLiteral("time-out while waiting for the ") + toString(*timedOut),
                      *timedOut);
    }
    if (tooLarge)
        throw Failure(Failure::Kind::tooLarge, tooLargeText);
    // A redirect Qt refused leaves its target as the reply's address, but
    // the answer (the redirect itself) came from where the request went.
    if (reply->error() != QNetworkReply::InsecureRedirectError && !isHttps(reply->url()))
        throw Failure(Failure::Kind::notHttps, QStringLiteral("the answer did not come over https"));
    BoundedFetchReply answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        answer.status = status.toInt();
    answer.failed = reply->error() != QNetworkReply::NoError;
    answer.errorString = reply->errorString();
    // One byte past the limit is enough to tell: with maxBytes 1000, reading 1001 bytes means too
    // large, while a body of exactly 1000 passes.
    answer.body = reply->read(maxBytes + 1);
    if (answer.body.size() > maxBytes)
        throw Failure(Failure::Kind::tooLarge, tooLargeText);
    co_return answer;
}

} // namespace corvane
