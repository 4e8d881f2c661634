/*
 * Converts an address-book entry to and from JSON and makes changed copies of it that keep the
 * address.
 */
#include "app/models/contact.h"

#include "platform/core/errors.h"

namespace corvane {

// An argument left out keeps the old value, while an empty name is a value and clears the old one.
Contact Contact::copyWith(std::optional<QString> newName, std::optional<bool> newIsFavorite) const
{
    return Contact{newName.value_or(name), address, newIsFavorite.value_or(isFavorite)};
}

platform::Json Contact::toJson() const
{
    platform::Json json = platform::Json::object();
    json["name"] = platform::toStd(name);
    json["address"] = platform::toStd(address);
    json["isFavorite"] = isFavorite;
    return json;
}

Contact Contact::fromJson(const platform::Json &json)
{
    Contact contact;
    contact.name = platform::jsonString(json, "name", QStringLiteral("Contact name must be a string"));
    contact.address = platform::jsonString(json, "address", QStringLiteral("Contact address must be a string"));
    auto favorite = json.find("isFavorite");
    if (favorite != json.end() && !favorite->is_null()) {
        // Numbers and strings are not converted: 1 or "true" throws.
        if (!favorite->is_boolean())
            throw platform::FormatException(QStringLiteral("Contact isFavorite must be a boolean"));
        contact.isFavorite = favorite->get<bool>();
    }
    return contact;
}

} // namespace corvane
