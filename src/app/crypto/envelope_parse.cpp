#include "app/crypto/envelope_parse.h"

#include "app/crypto/bech32.h"
#include "app/crypto/text_rules.h"
#include "platform/core/codecs.h"
#include "platform/core/errors.h"

namespace corvane {

namespace {

constexpr qsizetype kBeginLength = sizeof kArmorBegin - 1;
constexpr qsizetype kEndLength = sizeof kArmorEnd - 1;
static_assert(kBeginLength == 33 && kEndLength == 31);

} // namespace

QString extractArmor(const QString &text)
{
    const qsizetype begin = text.indexOf(QLatin1String(kArmorBegin));
    const qsizetype end = text.indexOf(QLatin1String(kArmorEnd));
    // An end marker that starts inside the begin marker (they can share the
    // closing dashes) leaves no body: refused like a missing marker.
    if (begin < 0 || end < 0 || end < begin + kBeginLength)
        throw platform::FormatException(QStringLiteral("Missing armor markers"));
    return text.sliced(begin, end + kEndLength - begin);
}

QByteArray decodeArmor(const QString &text)
{
    const QString armor = extractArmor(text);
    const QStringView body = QStringView(armor).sliced(kBeginLength, armor.size() - kBeginLength - kEndLength);
    QByteArray base64;
    base64.reserve(body.size());
    for (QChar c : body) {
        if (text_rules::isRegexSpace(c.unicode()))
            continue;
        // Anything outside ASCII is not Base64; keep it so the decoder refuses it.
        base64.append(c.unicode() < 0x80 ? char(c.unicode()) : '\x80');
    }
    return platform::decodeBase64(base64, platform::Base64Alphabet::standard, QStringLiteral("Invalid Base64 in armor"));
}

QString senderAddressFromArmor(const QString &text)
{
    const QByteArray bytes = decodeArmor(text);
    if (bytes.size() < 33)
        throw platform::FormatException(QStringLiteral("Envelope too short"));
    return encodeIdentityAddress(QByteArrayView(bytes).sliced(1, 32));
}

bool looksLikeArmor(const QString &text) { return text.contains(QLatin1String("-----BEGIN SECRET MESSAGE")); }

} // namespace corvane
