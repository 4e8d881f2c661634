/*
 * Converts between lines of text and the messages of the local API. tryParse turns a request line
 * into a CvIpcRequest, or into nothing when a rule is broken; the encode methods build a JSON
 * object and share lineOf to make it text. The id of a request is meant to come back in its
 * response, while events carry none.
 */
#include "app/cv_ipc/protocol.h"

#include "platform/core/errors.h"

#include <limits>

namespace cv_ipc {

namespace {

QString lineOf(const platform::Json &json)
{
    return QString::fromUtf8(platform::jsonBytes(json));
}

} // namespace

std::optional<CvIpcRequest> CvIpcRequest::tryParse(const QString &line)
{
    platform::Json json;
    try {
        json = platform::parseJson(line.toUtf8());
    } catch (const platform::FormatException &) {
        return std::nullopt;
    }
    if (!json.is_object())
        return std::nullopt;
    const auto id = json.find("id");
    // True for signed and unsigned integers alike, but not for 1.0, which is stored as a float.
    if (id == json.end() || !id->is_number_integer())
        return std::nullopt;
    // 9223372036854775808 is one past the largest qint64 and would otherwise read as a negative
    // id, so the answer would not match the request.
    if (id->is_number_unsigned()
        && id->get<platform::Json::number_unsigned_t>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const auto method = json.find("method");
    if (method == json.end() || !method->is_string() || method->get_ref<const std::string &>().empty())
        return std::nullopt;
    CvIpcRequest request;
    request.id = id->get<qint64>();
    request.method = QString::fromStdString(method->get_ref<const std::string &>());
    const auto params = json.find("params");
    // Other kinds of "params" leave the default empty object in place, so handlers can look up
    // members without checking the type first.
    if (params != json.end() && params->is_object())
        request.params = std::move(*params);
    return request;
}

CvIpcResponse CvIpcResponse::success(qint64 id, platform::Json result)
{
    CvIpcResponse response;
    response.id = id;
    response.result = std::move(result);
    return response;
}

CvIpcResponse CvIpcResponse::failure(qint64 id, QString code, std::optional<QString> message)
{
    CvIpcResponse response;
    response.id = id;
    response.code = std::move(code);
    response.message = std::move(message);
    return response;
}

QString CvIpcResponse::encode() const
{
    platform::Json json = platform::Json::object();
    json["id"] = id;
    // The code alone decides the shape: once it is set, result is not written, and a message
    // without a code is dropped.
    if (code) {
        platform::Json error = platform::Json::object();
        error["code"] = platform::toStd(*code);
        error["message"] = message ? platform::Json(platform::toStd(*message)) : platform::Json();
        json["error"] = std::move(error);
    } else {
        // A null result is sent as {}, so clients find an object there.
        json["result"] = result.is_null() ? platform::Json::object() : result;
    }
    return lineOf(json);
}

QString CvIpcEvent::encode() const
{
    platform::Json json = platform::Json::object();
    json["event"] = platform::toStd(event);
    if (!params.empty())
        json["params"] = params;
    return lineOf(json);
}

// The constructor calls this to fill m_text, so it may use only m_code and m_message, which are
// declared earlier and already set. Both texts go in with one arg call, so a "%2" inside the code
// is not replaced.
QString CvIpcError::toString() const
{
    return QStringLiteral("CvIpcError(%1): %2").arg(m_code, m_message.value_or(QStringLiteral("null")));
}

} // namespace cv_ipc
