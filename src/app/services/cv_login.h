#pragma once

// Signing in to a companion messenger on another device with this identity:
// the sign-in link, the table of known targets and the two sealed requests
// to the target's login relay.

#include "app/crypto/identity_keys.h"
#include "platform/core/errors.h"

#include <QByteArray>
#include <QMap>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

struct CvLoginTarget {
    QString id;
    QString displayName;
    QString relayUrl;
    QString relayAddress;
    QString returnUrl;
    friend bool operator==(const CvLoginTarget &, const CvLoginTarget &) = default;
};

// The targets this build serves, by id. The relay's address and identity
// come from the build settings (tests: setLoginRelayForTests).
const QMap<QString, CvLoginTarget> &knownLoginTargets();

struct CvLoginRequest {
    QString sid;
    std::optional<CvLoginTarget> target; // nothing: a sign-in link this version cannot serve
    friend bool operator==(const CvLoginRequest &, const CvLoginRequest &) = default;
};

enum class CvLoginResult { ok, okOneStep, codeFallback, sidExpired, serverError, networkError };
QString toString(CvLoginResult result);

struct CvLoginResponse {
    CvLoginResult result = CvLoginResult::serverError;
    QString detail;
    QString code; // set with codeFallback only
};

std::optional<CvLoginRequest> parseCvLoginUri(const QUrl &uri);
std::optional<CvLoginRequest> parseCvLoginText(const QString &text);

// A relay request that never got a whole answer: a time-out, a socket, TLS
// or HTTP failure, or a body over the cap. The exchange turns it into a
// result; anything else thrown reaches the caller.
class CvLoginNetworkFailure : public platform::Exception {
public:
    using Exception::Exception;
};

struct CvLoginHttpReply {
    int status = 0;
    QByteArray body; // as received, at most kCvLoginMaxBodyBytes
};

// A relay body holds one armor and a short text; anything longer is refused
// rather than read into memory without end.
inline constexpr qsizetype kCvLoginMaxBodyBytes = 1024 * 1024;
// Each step of a relay request (connecting, sending, waiting, reading).
inline constexpr std::chrono::milliseconds kCvLoginStepLimit{15000};

// One POST of an armored text to a relay; throws CvLoginNetworkFailure for
// every failure to get a whole answer.
class CvLoginTransport {
public:
    virtual ~CvLoginTransport() = default;
    virtual QCoro::Task<CvLoginHttpReply> post(QUrl url, QByteArray body) = 0;
};

// The HTTPS transport: Qt's certificate checks, no redirect followed (a 3xx
// is the relay's answer), the step limit on the program's clock, the body cap.
// `ssl` replaces the system's TLS settings (tests: a CA of their own).
std::unique_ptr<CvLoginTransport> makeNetworkLoginTransport(std::optional<QSslConfiguration> ssl = std::nullopt);

QCoro::Task<QString> buildCvLoginEnvelope(IdentityKeys keys, QString sid, CvLoginTarget target);
QCoro::Task<QString> buildCvLoginCodeEnvelope(QString code, IdentityKeys keys, QString sid, CvLoginTarget target);
QCoro::Task<CvLoginResponse> sendCvLogin(IdentityKeys keys, QString sid, CvLoginTarget target);
// Opens the target's own program on this device; false (and logged) when
// no program handles its link or opening failed.
QCoro::Task<bool> returnToTargetApp(CvLoginTarget target);

// Tests: the transport every exchange uses (nothing: the HTTPS one) and the
// talvin row's relay (an https URL with the path "/cv.ashx" and a valid
// address, else ArgumentError); resetLoginForTests restores the build's.
void setLoginTransportForTests(std::shared_ptr<CvLoginTransport> transport);
void setLoginRelayForTests(const QString &relayUrl, const QString &relayAddress);
void resetLoginForTests();

} // namespace corvane
