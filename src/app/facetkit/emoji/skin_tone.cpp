/*
 * Puts a skin tone modifier into an emoji and keeps the user's default tone in the preferences
 * under its name. The order of SkinTone matters, because the modifier is counted from light, and
 * so do the names, because load finds the stored tone by comparing them. After load has read the
 * preferences once it answers from memory.
 */
#include "app/facetkit/emoji/skin_tone.h"

#include "platform/core/log.h"
#include "platform/storage/preferences.h"

#include <unicode/uchar.h>

#include <memory>

namespace facetkit {

namespace {

constexpr char32_t kFirstModifier = 0x1F3FB;
constexpr char32_t kLastModifier = 0x1F3FF;
constexpr char16_t kEmojiPresentation = 0xFE0F;

std::unique_ptr<SkinToneService> &holder()
{
    static std::unique_ptr<SkinToneService> service;
    return service;
}

} // namespace

QString skinToneName(SkinTone tone)
{
    switch (tone) {
    case SkinTone::none: return QStringLiteral("none");
    case SkinTone::light: return QStringLiteral("light");
    case SkinTone::mediumLight: return QStringLiteral("mediumLight");
    case SkinTone::medium: return QStringLiteral("medium");
    case SkinTone::mediumDark: return QStringLiteral("mediumDark");
    case SkinTone::dark: return QStringLiteral("dark");
    }
    return {};
}

QString toString(SkinTone tone)
{
    return QStringLiteral("SkinTone.") + skinToneName(tone);
}

QString applySkinTone(const QString &emoji, SkinTone tone)
{
    if (tone == SkinTone::none || emoji.isEmpty())
        return emoji;
    // A modifier anywhere counts, so a joined sequence that has a tone only on a later person is
    // left alone too.
    for (char32_t cp : emoji.toUcs4()) {
        if (cp >= kFirstModifier && cp <= kLastModifier)
            return emoji;
    }
    // The size test keeps a lone high surrogate from reading past the end of the text.
    const char32_t first = emoji.at(0).isHighSurrogate() && emoji.size() > 1
                               ? QChar::surrogateToUcs4(emoji.at(0), emoji.at(1))
                               : char32_t(emoji.at(0).unicode());
    if (!u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_MODIFIER_BASE))
        return emoji;
    const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
    qsizetype rest = firstLength;
    // U+261D U+FE0F with medium becomes U+261D U+1F3FD: the selector is skipped here and so left
    // out of the result.
    if (rest < emoji.size() && emoji.at(rest).unicode() == kEmojiPresentation)
        ++rest;
    // Light adds 0 and dark adds 4, which ends at kLastModifier.
    const char32_t modifier = kFirstModifier + char32_t(int(tone) - int(SkinTone::light));
    return emoji.left(firstLength) + QString::fromUcs4(&modifier, 1) + emoji.mid(rest);
}

SkinToneService &SkinToneService::instance()
{
    auto &service = holder();
    if (!service)
        service.reset(new SkinToneService);
    return *service;
}

void SkinToneService::resetInstance()
{
    holder().reset();
}

SkinTone SkinToneService::load()
{
    if (m_loaded)
        return m_tone;
    const std::optional<QString> stored = platform::Preferences::instance().getString(preferenceKey());
    m_tone = SkinTone::none;
    // A missing or unknown name matches nothing and leaves the tone at none.
    for (SkinTone tone : kSkinTones) {
        if (stored && *stored == skinToneName(tone)) {
            m_tone = tone;
            break;
        }
    }
    m_loaded = true;
    return m_tone;
}

void SkinToneService::set(SkinTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    try {
        platform::Preferences::instance().setString(preferenceKey(), skinToneName(tone));
    } catch (...) {
        platform::logFailure(QStringLiteral("[Emoji] storing the skin tone"), std::current_exception());
    }
    // Sent after m_tone is set and even when the write failed, so listeners read the new tone from
    // tone().
    Q_EMIT changed();
}

} // namespace facetkit
