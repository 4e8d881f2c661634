#pragma once

#include <QString>
#include <QStringView>

namespace keyshift {

// Walks `text` by code point: a high surrogate directly followed by a low one
// is one code point; any other code unit, a lone surrogate included, is one
// by itself. `visit` gets the code point and its code units.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit &&visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text[i + 1]), text.mid(i, 2));
            i += 2;
        } else {
            visit(char32_t(c.unicode()), text.mid(i, 1));
            i += 1;
        }
    }
}

} // namespace keyshift
