#pragma once

#include "platform/core/json.h"
#include "platform/core/json_depth.h"

#include <QString>

#include <exception>
#include <optional>

namespace cv_ipc {

// How many arrays and objects a request line may open inside one another.
// Real requests are a few levels deep ("meta.data" may hold up to 64 of its
// own, which the method refuses with an answer); deeper lines are not read.
inline constexpr int kMaxRequestDepth = platform::kMaxJsonDepth;

// One request line: {"id":7,"method":"encrypt","params":{…}}.
struct CvIpcRequest {
    qint64 id = 0;
    QString method;
    platform::Json params = platform::Json::object();

    // Nothing for a line that is not a request: not JSON, nested deeper than
    // kMaxRequestDepth, not an object, an "id" that is not an integer within
    // 64 signed bits (1.0, "1" and null are not), or a "method" that is
    // missing, not a text or empty. "params"
    // that is not an object reads as an empty one; other members are ignored.
    static std::optional<CvIpcRequest> tryParse(const QString &line);
};

// The answer to one request: {"id":7,"result":{…}} or
// {"id":7,"error":{"code":"bad_request","message":"…"}}, "message" null when
// the error has none.
struct CvIpcResponse {
    qint64 id = 0;
    platform::Json result; // an object, or null for {}
    std::optional<QString> code;
    std::optional<QString> message;

    static CvIpcResponse success(qint64 id, platform::Json result);
    static CvIpcResponse failure(qint64 id, QString code, std::optional<QString> message);

    QString encode() const;
};

// A message the application sends on its own: {"event":"who","params":{…}};
// "params" is left out when empty.
struct CvIpcEvent {
    QString event;
    platform::Json params = platform::Json::object();

    QString encode() const;
};

// The error codes the local API answers with.
namespace code {
inline const QString badRequest = QStringLiteral("bad_request");
inline const QString notPaired = QStringLiteral("not_paired");
inline const QString locked = QStringLiteral("locked");
inline const QString denied = QStringLiteral("denied");
inline const QString badAddress = QStringLiteral("bad_address");
inline const QString internal = QStringLiteral("internal");
} // namespace code

// What a handler throws to answer with a given code and message.
class CvIpcError : public std::exception {
public:
    CvIpcError(QString code, std::optional<QString> message)
        : m_code(std::move(code)), m_message(std::move(message)), m_text(toString().toUtf8())
    {
    }

    const QString &code() const noexcept { return m_code; }
    const std::optional<QString> &message() const noexcept { return m_message; }
    // "CvIpcError(code): message", for logs.
    QString toString() const;
    const char *what() const noexcept override { return m_text.constData(); }

private:
    QString m_code;
    std::optional<QString> m_message;
    QByteArray m_text;
};

} // namespace cv_ipc
