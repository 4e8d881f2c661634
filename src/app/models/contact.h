#pragma once

#include "platform/core/json.h"

#include <QString>

#include <optional>

namespace corvane {

// An address-book entry. Contacts are told apart by their address alone,
// compared exactly.
struct Contact {
    QString name; // may be empty: a contact added automatically has no name
    QString address;
    bool isFavorite = false;

    // Always keeps the address.
    Contact copyWith(std::optional<QString> newName = std::nullopt,
                     std::optional<bool> newIsFavorite = std::nullopt) const;

    // {"name":…,"address":…,"isFavorite":…}, always all three, in this order.
    platform::Json toJson() const;
    // "name" and "address" must be strings; "isFavorite" may be absent or
    // null (false); other members are ignored. Anything else throws
    // FormatException.
    static Contact fromJson(const platform::Json &json);

    friend bool operator==(const Contact &, const Contact &) = default;
};

} // namespace corvane
