/*
 * Supplies the built-in key tables and tells which script a character belongs to. The tables list
 * the same physical keys in the same order, so a shared index is what links them: index 30 is "g"
 * in the English table and "п" in the Russian ones. Each table is built on first use and stays at
 * one address, which lets callers hold and compare plain pointers.
 */
#include "app/keyshift/keyboard_layout.h"

namespace keyshift {

namespace {

// The Russian layouts share their unshifted keys and their letters; they part
// only in the shifted digit row.
QString russianUnshifted()
{
    return QStringLiteral("ё1234567890-=йцукенгшщзхъ\\фывапролджэячсмитьбю.");
}

} // namespace

const KeyboardLayout &englishUsLayout()
{
    static const KeyboardLayout layout{
        QStringLiteral("en"), QStringLiteral("en"), QStringLiteral("English (US)"), QStringLiteral("latin"),
        QStringLiteral("`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./"),
        QStringLiteral("~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?"),
    };
    return layout;
}

const KeyboardLayout &russianMacLayout()
{
    static const KeyboardLayout layout{
        QStringLiteral("ru-mac"), QStringLiteral("ru"), QStringLiteral("Russian (ЙЦУКЕН, Apple)"),
        QStringLiteral("cyrillic"), russianUnshifted(),
        QStringLiteral("Ё!\"№%:,.;()_+ЙЦУКЕНГШЩЗХЪ/ФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,"),
    };
    return layout;
}

const KeyboardLayout &russianPcLayout()
{
    // Of the two Russian tables, only this one has "?" and "*" among the shifted keys, and only
    // the Apple one has "." there, so these symbols can tell the two apart.
    static const KeyboardLayout layout{
        QStringLiteral("ru"), QStringLiteral("ru"), QStringLiteral("Russian (ЙЦУКЕН, Windows-PC)"),
        QStringLiteral("cyrillic"), russianUnshifted(),
        QStringLiteral("Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪ/ФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,"),
    };
    return layout;
}

const QList<const KeyboardLayout *> &kitLayouts()
{
    static const QList<const KeyboardLayout *> layouts{&englishUsLayout(), &russianMacLayout(), &russianPcLayout()};
    return layouts;
}

std::optional<QString> scriptOfRune(char32_t c)
{
    struct Range {
        char32_t first;
        char32_t last;
        const char *script;
    };
    // Both ends are inclusive. Two entries for Latin keep out the punctuation between "Z" (0x5A)
    // and "a" (0x61); "й" is 0x439 and falls in the Cyrillic range.
    static constexpr Range ranges[] = {
        {0x41, 0x5A, "latin"},         {0x61, 0x7A, "latin"},       {0x400, 0x52F, "cyrillic"},
        {0x5D0, 0x5F2, "hebrew"},      {0x370, 0x3FF, "greek"},     {0x1F00, 0x1FFF, "greek"},
        {0xE01, 0xE5B, "thai"},        {0x530, 0x58F, "armenian"},  {0x10A0, 0x10FF, "georgian"},
        {0x1C90, 0x1CBF, "georgian"},  {0x620, 0x65F, "arabic"},    {0x66E, 0x6D3, "arabic"},
        {0xAC00, 0xD7A3, "hangul"},    {0x3131, 0x3163, "hangul"},  {0x1100, 0x11FF, "hangul"},
    };
    for (const Range &range : ranges) {
        if (c >= range.first && c <= range.last)
            return QString::fromLatin1(range.script);
    }
    return std::nullopt;
}

} // namespace keyshift
