/*
 * Turns an emoji category into text, either the plain section name or that name behind a fixed
 * prefix; the second form is built from the first, so they stay in step.
 */
#include "app/facetkit/emoji/emoji_data.h"

namespace facetkit {

QString emojiCategoryName(EmojiCategory category)
{
    switch (category) {
    case EmojiCategory::recent: return QStringLiteral("recent");
    case EmojiCategory::smileys: return QStringLiteral("smileys");
    case EmojiCategory::animals: return QStringLiteral("animals");
    case EmojiCategory::foods: return QStringLiteral("foods");
    case EmojiCategory::activities: return QStringLiteral("activities");
    case EmojiCategory::travel: return QStringLiteral("travel");
    case EmojiCategory::objects: return QStringLiteral("objects");
    case EmojiCategory::symbols: return QStringLiteral("symbols");
    case EmojiCategory::flags: return QStringLiteral("flags");
    }
    // Reached only by a value outside the enumeration; toString() then returns the bare prefix.
    return {};
}

QString toString(EmojiCategory category)
{
    return QStringLiteral("EmojiCategory.") + emojiCategoryName(category);
}

} // namespace facetkit
