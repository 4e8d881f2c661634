#pragma once

#include <QString>

namespace keyshift {

// Splits Hangul syllables into the jamo typed on a two-set Korean keyboard and
// composes typed jamo back into syllables, so that a Korean layout can be
// converted key by key. Characters outside the jamo and syllables pass through.
class Hangul {
public:
    Hangul() = delete;

    static QString decompose(const QString &text);
    static QString compose(const QString &text);
};

} // namespace keyshift
