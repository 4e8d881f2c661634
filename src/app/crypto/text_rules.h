#pragma once

// Character classes that the address and armor texts are defined by, so that
// text pasted from any messenger is read the same way everywhere.

#include <QString>
#include <QStringView>

namespace corvane::text_rules {

// The white space of regular expressions' \s: ASCII tab to carriage return
// and blank, no-break space, the Unicode space separators, the line and
// paragraph separators and the byte-order mark U+FEFF.
inline bool isRegexSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// White space that trimming removes: the class above plus U+0085.
inline bool isTrimSpace(char16_t c) { return c == 0x85 || isRegexSpace(c); }

inline QString trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace corvane::text_rules
