#pragma once

// The texts in which people hand addresses to each other: a link
// ("cv:" + address, optionally "?name=…"), a name followed by the address in
// angle brackets, or an address somewhere inside a pasted message.

#include <QString>

#include <optional>

namespace corvane {

struct ParsedAddress {
    std::optional<QString> name; // trimmed, never empty
    QString address;             // lower case, known to decode
    friend bool operator==(const ParsedAddress &, const ParsedAddress &) = default;
};

// The address (and name) in a text, or a FormatException: the error of the
// whole text when it holds no address token, else the error of the token.
// A badly encoded link query ("%" without two hexadecimal digits, a
// character outside ASCII) is a FormatException too.
ParsedAddress parseAddressText(const QString &text);

// "cv:" + address, with "?name=" + the trimmed, form-encoded name when one
// with content is given. The address is used as given.
QString formatAddressQr(const QString &address, const std::optional<QString> &name = std::nullopt);

} // namespace corvane
