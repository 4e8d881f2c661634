#include "app/cv_ipc/protocol.h"

#include <limits>

namespace cv_ipc {

namespace {

// Whether the text opens more than `limit` arrays and objects inside one
// another; a flat scan, safe for any input. Brackets inside strings do not
// count, and stray closers are the parser's to refuse.
bool nestsDeeperThan(QByteArrayView text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

QString lineOf(const platform::Json &json)
{
    return QString::fromUtf8(platform::jsonBytes(json));
}

} // namespace

std::optional<CvIpcRequest> CvIpcRequest::tryParse(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    // The parser copies an object's earlier members, recursively, each time
    // the object grows, so a deep enough value overflows the stack; such a
    // line is refused before it is parsed.
    if (nestsDeeperThan(bytes, kMaxRequestDepth))
        return std::nullopt;
    platform::Json json = platform::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_number_integer())
        return std::nullopt;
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
    if (code) {
        platform::Json error = platform::Json::object();
        error["code"] = platform::toStd(*code);
        error["message"] = message ? platform::Json(platform::toStd(*message)) : platform::Json();
        json["error"] = std::move(error);
    } else {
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

QString CvIpcError::toString() const
{
    return QStringLiteral("CvIpcError(%1): %2").arg(m_code, m_message.value_or(QStringLiteral("null")));
}

} // namespace cv_ipc
