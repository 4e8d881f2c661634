#pragma once

// Messages of one to three emoji are shown large, as plain text.

#include <QString>

namespace facetkit {

bool isJumboEmojiText(const QString &text);
// 56 for one grapheme cluster, 44 for two, 36 for more; blanks between the
// emoji count as clusters.
qreal jumboEmojiFontSize(const QString &text);

} // namespace facetkit
