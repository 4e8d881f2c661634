#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

namespace facetkit {

// The picker's sections: `recent` is the picker's own list, the others hold
// the catalogue's emoji.
enum class EmojiCategory { recent, smileys, animals, foods, activities, travel, objects, symbols, flags };

inline constexpr std::array<EmojiCategory, 9> kEmojiCategories{
    EmojiCategory::recent,     EmojiCategory::smileys, EmojiCategory::animals,
    EmojiCategory::foods,      EmojiCategory::activities, EmojiCategory::travel,
    EmojiCategory::objects,    EmojiCategory::symbols, EmojiCategory::flags,
};

// "smileys"
QString emojiCategoryName(EmojiCategory category);
// "EmojiCategory.smileys"
QString toString(EmojiCategory category);

// One catalogue emoji.
struct EmojiData {
    QString emoji; // without a skin tone
    QString name;
    QStringList keywords; // English, lower case
    // Search words by language code; only languages with words are present.
    QMap<QString, QStringList> localizedKeywords;
    bool hasSkinTone = false;
};

} // namespace facetkit
