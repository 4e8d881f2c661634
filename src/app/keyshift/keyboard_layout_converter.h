#pragma once

#include "app/keyshift/keyboard_layout.h"

#include <QList>
#include <QString>

#include <optional>

namespace keyshift {

// Text re-mapped key by key: `from` is the layout it was typed in, `to` the
// one it was converted to.
struct KeyboardLayoutConversion {
    QString text;
    const KeyboardLayout *from = nullptr;
    const KeyboardLayout *to = nullptr;
};

// Re-maps text typed with the wrong layout active ("ghbdtn" meant as
// "привет"), deciding from the characters alone which layout was used and
// which was meant. Pure: made for one conversion and dropped.
class KeyboardLayoutConverter {
public:
    explicit KeyboardLayoutConverter(QList<const KeyboardLayout *> layouts) : m_layouts(std::move(layouts)) {}

    const QList<const KeyboardLayout *> &layouts() const { return m_layouts; }

    // Detects the layout the text was typed in and the one meant, and
    // converts; nothing when nothing is detected or the text would not change.
    std::optional<KeyboardLayoutConversion> autoConvert(const QString &text) const;

    // Replaces every character by the one on the same key of `target`.
    // Unshifted non-letters whose counterpart is also a non-letter (digits,
    // "-", "/" against ".") stay as typed.
    static QString convert(const QString &text, const KeyboardLayout &source, const KeyboardLayout &target);

private:
    QList<const KeyboardLayout *> m_layouts;
};

} // namespace keyshift
