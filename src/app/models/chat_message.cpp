/*
 * Converts chat messages and chat list rows to and from JSON, checking the type of each known
 * field on the way in. Required fields are read through fieldOf and optional ones through member,
 * and both end in the same typed readers, which throw errors naming the record and field. toJson
 * leaves out some values that equal the struct defaults, and fromJson relies on those defaults to
 * fill them in again, so the two must change together. Times travel as milliseconds since the
 * epoch.
 */
#include "app/models/chat_message.h"

#include "app/crypto/envelope.h"
#include "platform/core/errors.h"

#include <limits>

namespace corvane {

namespace {

using platform::Json;

[[noreturn]] void wrongType(const char *record, const char *field, const char *type)
{
    throw platform::FormatException(QStringLiteral("%1 %2 must be %3").arg(QLatin1String(record), QLatin1String(field),
                                                                            QLatin1String(type)));
}

// An absent key gives a shared null value, so a missing required field fails the caller's type
// check like one of the wrong type.
const Json &fieldOf(const Json &object, const char *key)
{
    static const Json absent;
    auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

// Absent and null both give a null pointer; a present value of the wrong type is still refused by
// the reader called next.
const Json *member(const Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The JSON library can hold integers above the signed range as unsigned, and get<qint64> would
// wrap them: 9223372036854775808 would turn negative, so it is a RangeError here. A number such as
// 5.0 is floating point and is refused as not an integer.
qint64 integerOf(const Json &value, const char *record, const char *field)
{
    if (!value.is_number_integer())
        wrongType(record, field, "an integer");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        throw platform::RangeError(QStringLiteral("%1 %2 out of range").arg(QLatin1String(record), QLatin1String(field)));
    return value.get<qint64>();
}

QString stringOf(const Json &value, const char *record, const char *field)
{
    if (!value.is_string())
        wrongType(record, field, "a string");
    return platform::fromStd(value.get<std::string>());
}

bool boolOf(const Json &value, const char *record, const char *field)
{
    if (!value.is_boolean())
        wrongType(record, field, "a boolean");
    return value.get<bool>();
}

QDateTime localTimeOf(const Json &value, const char *record, const char *field)
{
    return epochMsToTime(integerOf(value, record, field)).toLocalTime();
}

std::optional<QString> optionalString(const Json &object, const char *record, const char *field)
{
    const Json *value = member(object, field);
    return value ? std::optional(stringOf(*value, record, field)) : std::nullopt;
}

constexpr const char *kMessage = "Chat message";
constexpr const char *kSummary = "Chat summary";

} // namespace

ChatMessage ChatMessage::withHandedOff(bool newDelivered) const
{
    ChatMessage copy = *this;
    // Whatever newDelivered is, the copy counts as handed off, so a delivered message cannot come
    // out as still waiting.
    copy.handedOff = true;
    copy.delivered = newDelivered;
    return copy;
}

Json ChatMessage::toJson() const
{
    Json json = Json::object();
    json["id"] = platform::toStd(id);
    json["text"] = platform::toStd(text);
    json["outgoing"] = outgoing;
    json["at"] = timeToEpochMs(at);
    if (sentAt)
        json["sentAt"] = timeToEpochMs(*sentAt);
    if (editedAt)
        json["editedAt"] = timeToEpochMs(*editedAt);
    if (meta)
        json["meta"] = platform::toStd(*meta);
    json["armored"] = platform::toStd(armored);
    json["armorSha"] = platform::toStd(armorSha);
    if (fileName)
        json["fileName"] = platform::toStd(*fileName);
    if (fileSize)
        json["fileSize"] = *fileSize;
    if (cvfName)
        json["cvfName"] = platform::toStd(*cvfName);
    // handedOff defaults to true and delivered to false, so just the other value is written;
    // changing a default would change the meaning of stored messages.
    if (!handedOff)
        json["handedOff"] = false;
    if (delivered)
        json["delivered"] = true;
    return json;
}

ChatMessage ChatMessage::fromJson(const Json &json)
{
    if (!json.is_object())
        throw platform::FormatException(QStringLiteral("Chat message must be an object"));
    ChatMessage message;
    message.id = stringOf(fieldOf(json, "id"), kMessage, "id");
    message.text = stringOf(fieldOf(json, "text"), kMessage, "text");
    message.outgoing = boolOf(fieldOf(json, "outgoing"), kMessage, "outgoing");
    message.at = localTimeOf(fieldOf(json, "at"), kMessage, "at");
    // Kept as epochMsToTime gives it, while at and editedAt are turned into local time.
    if (const Json *sentAt = member(json, "sentAt"))
        message.sentAt = epochMsToTime(integerOf(*sentAt, kMessage, "sentAt"));
    if (const Json *editedAt = member(json, "editedAt"))
        message.editedAt = localTimeOf(*editedAt, kMessage, "editedAt");
    message.meta = optionalString(json, kMessage, "meta");
    // A missing armored reads as empty, but armorSha is required for every message.
    message.armored = optionalString(json, kMessage, "armored").value_or(QString());
    message.armorSha = stringOf(fieldOf(json, "armorSha"), kMessage, "armorSha");
    message.fileName = optionalString(json, kMessage, "fileName");
    if (const Json *fileSize = member(json, "fileSize"))
        message.fileSize = integerOf(*fileSize, kMessage, "fileSize");
    message.cvfName = optionalString(json, kMessage, "cvfName");
    if (const Json *handedOff = member(json, "handedOff"))
        message.handedOff = boolOf(*handedOff, kMessage, "handedOff");
    if (const Json *delivered = member(json, "delivered"))
        message.delivered = boolOf(*delivered, kMessage, "delivered");
    return message;
}

// Counts UTF-16 units. If unit 256, at index 255, is the first half of a pair, the cut falls
// before it and 255 units remain; a text of up to 256 units comes back whole.
QString ChatSummary::previewOf(const QString &text)
{
    if (text.size() <= kPreviewLength)
        return text;
    qsizetype length = kPreviewLength;
    // Never half a surrogate pair.
    if (text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

Json ChatSummary::toJson() const
{
    Json json = Json::object();
    json["peer"] = platform::toStd(peer);
    json["lastText"] = platform::toStd(lastText);
    if (lastAt)
        json["lastAt"] = timeToEpochMs(*lastAt);
    json["lastOutgoing"] = lastOutgoing;
    // Zero is left out and comes back as the default.
    if (unreadCount > 0)
        json["unreadCount"] = unreadCount;
    return json;
}

ChatSummary ChatSummary::fromJson(const Json &json)
{
    if (!json.is_object())
        throw platform::FormatException(QStringLiteral("Chat summary must be an object"));
    ChatSummary summary;
    summary.peer = stringOf(fieldOf(json, "peer"), kSummary, "peer");
    // Indexes written before the preview was bounded may hold a whole text.
    summary.lastText = previewOf(optionalString(json, kSummary, "lastText").value_or(QString()));
    if (const Json *lastAt = member(json, "lastAt"))
        summary.lastAt = localTimeOf(*lastAt, kSummary, "lastAt");
    if (const Json *lastOutgoing = member(json, "lastOutgoing"))
        summary.lastOutgoing = boolOf(*lastOutgoing, kSummary, "lastOutgoing");
    if (const Json *unread = member(json, "unreadCount")) {
        const qint64 count = integerOf(*unread, kSummary, "unreadCount");
        // Checked before the cast to int: 2147483648 would not fit and is refused, as are negative
        // counts.
        if (count < 0 || count > std::numeric_limits<int>::max())
            throw platform::RangeError(QStringLiteral("Chat summary unreadCount out of range"));
        summary.unreadCount = int(count);
    }
    return summary;
}

} // namespace corvane
