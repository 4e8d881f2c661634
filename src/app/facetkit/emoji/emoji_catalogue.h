#pragma once

#include <span>

namespace facetkit {

// The emoji catalogue as the platform hands it over: plain UTF-8 texts, so
// the built-in catalogue is constant data and a test can write a small one.

struct EmojiCatalogueEntry {
    const char *emoji;
    const char *name; // the English display name ("Grinning Face")
    bool hasSkinTone;
};

// One category of the catalogue. `position` is the category's place in the
// catalogue's list: 1 to 8 for smileys, animals, foods, activities, travel,
// objects, symbols and flags; 0 is the catalogue's own recent list.
struct EmojiCatalogueGroup {
    int position;
    std::span<const EmojiCatalogueEntry> entries;
};

// An emoji's keyword text: keywords joined by " | ".
struct EmojiKeywordRow {
    const char *emoji;
    const char *keywords;
};

struct EmojiKeywordSet {
    const char *language;
    std::span<const EmojiKeywordRow> rows;
};

struct EmojiCatalogue {
    std::span<const EmojiCatalogueGroup> groups;
    std::span<const EmojiKeywordRow> english;
    // The keyword sets of other languages, in the order they are consulted.
    std::span<const EmojiKeywordSet> localized;
};

// The catalogue compiled into the program (tools/gen_emoji_catalogue.py).
const EmojiCatalogue &builtInEmojiCatalogue();

} // namespace facetkit
