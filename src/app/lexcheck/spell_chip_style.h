#pragma once

#include "app/facetkit/style_composer.h"

namespace lexcheck {

// The look of the suggestion chips; its values are the kit's (style_composer.cpp).
using SpellChipStyle = facetkit::SpellChipStyle;

// The one instance the chips use.
inline const SpellChipStyle &defaultSpellChipStyle()
{
    return facetkit::st::spellChip();
}

} // namespace lexcheck
