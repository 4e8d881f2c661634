/*
 * Converts the record of a paired application to and from JSON, with its pairing time as
 * milliseconds.
 */
#include "app/models/ipc_client.h"

#include "platform/core/errors.h"

namespace corvane {

platform::Json IpcClient::toJson() const
{
    platform::Json json = platform::Json::object();
    json["token"] = platform::toStd(token);
    json["app"] = platform::toStd(app);
    json["name"] = platform::toStd(name);
    // An invalid time has no milliseconds value, so it is written as 0; reading that back gives
    // the epoch, a valid time, so the two do not compare equal.
    json["pairedAt"] = pairedAt.isValid() ? pairedAt.toMSecsSinceEpoch() : qint64(0);
    return json;
}

IpcClient IpcClient::fromJson(const platform::Json &json)
{
    IpcClient client;
    client.token = platform::jsonString(json, "token", QStringLiteral("Paired application token must be a string"));
    client.app = platform::jsonString(json, "app", QStringLiteral("Paired application app must be a string"));
    client.name = platform::jsonString(json, "name", QStringLiteral("Paired application name must be a string"));
    qint64 ms = 0;
    auto pairedAt = json.find("pairedAt");
    if (pairedAt != json.end() && !pairedAt->is_null()) {
        // A fractional number such as 1.5 is refused too, not rounded.
        if (!pairedAt->is_number_integer())
            throw platform::FormatException(QStringLiteral("Paired application pairedAt must be an integer"));
        ms = pairedAt->get<qint64>();
    }
    client.pairedAt = QDateTime::fromMSecsSinceEpoch(ms);
    return client;
}

} // namespace corvane
