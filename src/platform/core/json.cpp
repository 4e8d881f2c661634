#include "platform/core/json.h"
#include "platform/core/json_depth.h"

#include "platform/core/codecs.h"
#include "platform/core/errors.h"

#include <utility>
#include <vector>

namespace platform {

QString fromStd(const std::string &text)
{
    return decodeUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
}

QByteArray jsonBytes(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json parseJson(QByteArrayView bytes, const QString &message)
{
    // nlohmann checks UTF-8 inside strings only; check the whole text first.
    if (!tryDecodeUtf8(bytes))
        throw FormatException(message);
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception &) {
        throw FormatException(message);
    }
}

QString jsonString(const Json &object, const char *key, const QString &message)
{
    if (!object.is_object())
        throw FormatException(message);
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw FormatException(message);
    return fromStd(it->get<std::string>());
}

bool nestsDeeperThan(const Json &root, int limit)
{
    std::vector<std::pair<const Json *, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        if (depth > limit)
            return true;
        for (const Json &child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

} // namespace platform
