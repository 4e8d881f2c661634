#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <string>

namespace platform {

// Every stored and wire object keeps the key order it was written in.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text) { return text.toStdString(); }
// Library strings are UTF-8; one that is not fails with FormatException.
QString fromStd(const std::string &text);

// Compact text of a JSON value as UTF-8 bytes (non-ASCII kept as is).
QByteArray jsonBytes(const Json &value);

// One JSON document from UTF-8 bytes, in time linear in their size. Bad syntax
// or UTF-8, trailing data or nesting past kMaxJsonDepth (json_depth.h) throws
// FormatException(message), which never quotes the input (it may be secret).
Json parseJson(QByteArrayView bytes, const QString &message = QStringLiteral("Invalid JSON"));

// A member that must be a string; absent or of another type throws
// FormatException(message).
QString jsonString(const Json &object, const char *key, const QString &message);

} // namespace platform
