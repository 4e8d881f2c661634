#include "app/crypto/address_text.h"

#include "app/crypto/bech32.h"
#include "app/crypto/primitives.h"
#include "app/crypto/text_rules.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"

#include <QHash>

namespace corvane {

namespace {

using text_rules::trimmed;

// A link query that is not valid form encoding. It is kept apart from the
// format errors of the address forms so that it is not taken as "no address
// here, look for one in the text"; parseAddressText turns it into a
// FormatException with the same text on the way out.
struct QueryEncodingError {
    QString message;
};

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

QString decodeQueryComponent(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 127)
            throw QueryEncodingError{QStringLiteral("Illegal percent encoding in URI")};
        if (c == u'%') {
            if (i + 3 > text.size())
                throw QueryEncodingError{QStringLiteral("Truncated URI")};
            const int high = hexValue(text[i + 1].unicode());
            const int low = hexValue(text[i + 2].unicode());
            if (high < 0 || low < 0)
                throw QueryEncodingError{QStringLiteral("Invalid URL encoding")};
            bytes.append(char(high << 4 | low));
            i += 2;
        } else if (c == u'+') {
            bytes.append(' ');
        } else {
            bytes.append(char(c));
        }
    }
    return platform::decodeUtf8(bytes, QStringLiteral("Invalid UTF-8 in address query"));
}

QHash<QString, QString> splitQuery(QStringView query)
{
    QHash<QString, QString> values;
    for (QStringView pair : query.split(QLatin1Char('&'))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (!pair.isEmpty())
                values.insert(decodeQueryComponent(pair), QString());
        } else if (equals > 0) {
            // Key before value: which of two bad components is reported, and
            // so whether the text is searched for another address, depends
            // on it.
            QString key = decodeQueryComponent(pair.left(equals));
            values.insert(std::move(key), decodeQueryComponent(pair.sliced(equals + 1)));
        }
    }
    return values;
}

// Addresses and their marks are ASCII; matching them code unit by code unit,
// with case folded for ASCII letters only, keeps a look-alike such as the
// Kelvin sign from counting as "k", and a lone surrogate elsewhere in a pasted
// text from hiding the address (the regular-expression engine refuses such a
// text as a whole).
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool isBech32Letter(char16_t c)
{
    static constexpr char16_t charset[] = u"qpzry9x8gf2tvdw0s3jn54khce6mua7l";
    const char16_t lower = asciiLower(c);
    for (qsizetype i = 0; i < 32; ++i) {
        if (charset[i] == lower)
            return true;
    }
    return false;
}

// "name <address>": the whole text ends in ">", and the last "<" or ">"
// before that is a "<" with at least one character between them. Whatever
// stands before that "<" (line breaks included) is the name.
struct NamedForm {
    QStringView name;
    QStringView address;
};

std::optional<NamedForm> namedForm(QStringView text)
{
    if (text.size() < 3 || text.back() != QLatin1Char('>'))
        return std::nullopt;
    qsizetype open = text.size() - 2;
    while (open >= 0 && text[open] != QLatin1Char('<') && text[open] != QLatin1Char('>'))
        --open;
    if (open < 0 || text[open] != QLatin1Char('<') || open == text.size() - 2)
        return std::nullopt;
    return NamedForm{text.first(open), text.sliced(open + 1, text.size() - open - 2)};
}

std::optional<QString> nameOf(const QString &candidate)
{
    QString name = trimmed(candidate);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// An address a person hands over must name a key an honest peer can have:
// the variants of a key (isCanonicalX25519PublicKey) would open as the same
// person under another address.
void checkAddressKey(const QString &address)
{
    if (!isCanonicalX25519PublicKey(decodeBech32(address)))
        throw platform::FormatException(QStringLiteral("Invalid X25519 public key"));
}

ParsedAddress parseAddressForm(const QString &input)
{
    QString text = trimmed(input);
    if (text.left(3).toLower() == QLatin1String("cv:"))
        text = trimmed(QStringView(text).sliced(3));

    const qsizetype question = text.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        const QString address = trimmed(QStringView(text).left(question));
        checkAddressKey(address);
        const QHash<QString, QString> query = splitQuery(QStringView(text).sliced(question + 1));
        return {nameOf(query.value(QStringLiteral("name"))), address.toLower()};
    }

    const std::optional<NamedForm> named = namedForm(text);
    const QString candidate = trimmed(named ? named->address : QStringView(text));
    checkAddressKey(candidate);
    return {named ? nameOf(named->name.toString()) : std::nullopt, candidate.toLower()};
}

std::optional<QString> addressTokenIn(const QString &text)
{
    // The first "cv1" (either case) followed by at least one Bech32
    // character, and every Bech32 character after it.
    qsizetype start = -1;
    for (qsizetype i = 0; i + 3 < text.size(); ++i) {
        if (asciiLower(text[i].unicode()) == u'c' && asciiLower(text[i + 1].unicode()) == u'v'
            && text[i + 2] == QLatin1Char('1') && isBech32Letter(text[i + 3].unicode())) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return std::nullopt;
    qsizetype end = start + 4;
    while (end < text.size() && isBech32Letter(text[end].unicode()))
        ++end;
    // A link keeps its query: the token runs on to the next white space.
    if (end < text.size() && text[end] == QLatin1Char('?')) {
        while (end < text.size() && !text_rules::isRegexSpace(text[end].unicode()))
            ++end;
    }
    return text.sliced(start, end - start);
}

} // namespace

ParsedAddress parseAddressText(const QString &text)
{
    try {
        try {
            return parseAddressForm(trimmed(text));
        } catch (const platform::FormatException &) {
            const std::optional<QString> token = addressTokenIn(text);
            if (!token)
                throw;
            return parseAddressForm(*token);
        }
    } catch (const QueryEncodingError &error) {
        throw platform::FormatException(error.message);
    }
}

QString formatAddressQr(const QString &address, const std::optional<QString> &name)
{
    const QString link = QStringLiteral("cv:") + address;
    const QString trimmedName = name ? trimmed(*name) : QString();
    if (trimmedName.isEmpty())
        return link;
    QString encoded;
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    for (char byte : trimmedName.toUtf8()) {
        const auto c = quint8(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            encoded.append(QLatin1Char(char(c)));
        } else if (c == ' ') {
            encoded.append(QLatin1Char('+'));
        } else {
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(hexDigits[c >> 4]));
            encoded.append(QLatin1Char(hexDigits[c & 15]));
        }
    }
    return link + QStringLiteral("?name=") + encoded;
}

} // namespace corvane
