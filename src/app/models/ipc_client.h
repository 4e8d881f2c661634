#pragma once

#include "platform/core/json.h"

#include <QDateTime>
#include <QString>

namespace corvane {

// A paired companion application.
struct IpcClient {
    QString app;   // the application identifier it sent when pairing
    QString name;  // its display name
    QString token; // the pairing token: URL-safe Base64 of 32 random bytes
    QDateTime pairedAt;

    // {"token":…,"app":…,"name":…,"pairedAt": milliseconds since the epoch}.
    platform::Json toJson() const;
    // "token", "app" and "name" must be strings; "pairedAt" an integer, or
    // absent or null for the epoch. Anything else throws FormatException.
    static IpcClient fromJson(const platform::Json &json);

    friend bool operator==(const IpcClient &, const IpcClient &) = default;
};

} // namespace corvane
