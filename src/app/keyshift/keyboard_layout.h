#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace keyshift {

// One keyboard layout as the characters on its 47 keys, position 1 (left of
// the digit 1) first. A key the layout lacks holds U+0000. Every key is one
// UTF-16 code unit, so a position is an index into the key strings.
//
// Two layouts are the same layout only as the same object: compare
// `const KeyboardLayout *`, never the fields.
struct KeyboardLayout {
    QString id;
    QString lang;        // 2 or 3 lower-case letters; names the input source to switch to
    QString displayName;
    QString script;      // as scriptOfRune names it
    QString unshifted;
    QString shifted;
};

// The kit's layouts, in the order that breaks every tie in detection.
const QList<const KeyboardLayout *> &kitLayouts();
const KeyboardLayout &englishUsLayout();  // "en"
const KeyboardLayout &russianMacLayout(); // "ru-mac"
const KeyboardLayout &russianPcLayout();  // "ru"

// The script of one code point ("latin" for the ASCII letters only,
// "cyrillic", "hangul", …), or nothing for digits, punctuation, accented
// Latin letters, emoji and the like.
std::optional<QString> scriptOfRune(char32_t codePoint);

} // namespace keyshift
