#include "app/keyshift/keyboard_layout_converter.h"

#include "app/keyshift/code_points.h"
#include "app/keyshift/hangul.h"

#include <algorithm>

namespace keyshift {

namespace {

using Layouts = QList<const KeyboardLayout *>;

const QString hangulScript = QStringLiteral("hangul");
const QString latinScript = QStringLiteral("latin");

bool isLetter(char32_t c)
{
    return scriptOfRune(c).has_value();
}

// The position of `s` among `keys`, or -1. Keys are single code units, and a
// hole (U+0000) is a key the layout lacks, never a match.
qsizetype keyIndex(const QString &keys, QStringView s)
{
    if (s.size() != 1 || s[0].isNull())
        return -1;
    return keys.indexOf(s[0]);
}

bool hasKey(const KeyboardLayout &layout, QStringView s)
{
    return keyIndex(layout.unshifted, s) >= 0 || keyIndex(layout.shifted, s) >= 0;
}

// A shifted symbol tells a layout apart only from its siblings of the same
// script: "!" sits on both Russian layouts, so it says nothing about either.
bool isDistinctiveShiftSymbol(QStringView s, const KeyboardLayout *layout, const Layouts &layouts)
{
    for (const KeyboardLayout *other : layouts) {
        if (other != layout && other->script == layout->script && keyIndex(other->shifted, s) >= 0)
            return false;
    }
    return true;
}

QList<int> countKeys(const QString &text, const Layouts &layouts)
{
    QList<int> counts(layouts.size(), 0);
    forEachCodePoint(text, [&](char32_t c, QStringView s) {
        const std::optional<QString> script = scriptOfRune(c);
        for (qsizetype i = 0; i < layouts.size(); ++i) {
            const KeyboardLayout *layout = layouts[i];
            if (script) {
                // A composed syllable is on no key, yet it was typed on a Hangul layout.
                if (hasKey(*layout, s) || (layout->script == hangulScript && *script == hangulScript))
                    ++counts[i];
            } else if (keyIndex(layout->shifted, s) >= 0 && isDistinctiveShiftSymbol(s, layout, layouts)) {
                ++counts[i];
            }
        }
    });
    return counts;
}

// The layout of `script` with the highest count, the first among equals.
const KeyboardLayout *bestOfScript(const QString &script, const QList<int> &counts, const Layouts &layouts)
{
    const KeyboardLayout *best = nullptr;
    int bestCount = -1;
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        if (layouts[i]->script == script && counts[i] > bestCount) {
            best = layouts[i];
            bestCount = counts[i];
        }
    }
    return best;
}

// How many code units at the start of the non-letters between two runs stay
// with the run before: white space and the characters that run's layout has
// on a key, up to the first one it does not.
qsizetype pendingCut(QStringView pending, const KeyboardLayout &layout)
{
    qsizetype cut = 0;
    bool stopped = false;
    forEachCodePoint(pending, [&](char32_t, QStringView s) {
        if (stopped)
            return;
        if ((s.size() == 1 && s[0].isSpace()) || hasKey(layout, s))
            cut += s.size();
        else
            stopped = true;
    });
    return cut;
}

// Text with Latin letters and letters of one other script: each run was typed
// in the other layout, so each is converted on its own, towards the other.
std::optional<KeyboardLayoutConversion> invertMixed(const QString &text, const QList<int> &counts,
                                                   const Layouts &layouts)
{
    bool hasLatin = false;
    std::optional<QString> otherScript;
    bool thirdScript = false;
    forEachCodePoint(text, [&](char32_t c, QStringView) {
        const std::optional<QString> script = scriptOfRune(c);
        if (!script)
            return;
        if (*script == latinScript)
            hasLatin = true;
        else if (!otherScript)
            otherScript = script;
        else if (*script != *otherScript)
            thirdScript = true;
    });
    if (thirdScript || !hasLatin || !otherScript)
        return std::nullopt;
    const KeyboardLayout *latin = bestOfScript(latinScript, counts, layouts);
    const KeyboardLayout *other = bestOfScript(*otherScript, counts, layouts);
    if (!latin || !other)
        return std::nullopt;

    struct Run {
        bool latin;
        QString text;
    };
    QList<Run> runs;
    QString leading;
    QString pending;
    forEachCodePoint(text, [&](char32_t c, QStringView s) {
        const std::optional<QString> script = scriptOfRune(c);
        if (!script) {
            (runs.isEmpty() ? leading : pending).append(s);
            return;
        }
        const bool isLatin = *script == latinScript;
        if (!runs.isEmpty() && runs.last().latin == isLatin) {
            runs.last().text.append(pending).append(s);
            pending.clear();
            return;
        }
        QString heldBack;
        if (!runs.isEmpty() && !pending.isEmpty()) {
            const qsizetype cut = pendingCut(pending, runs.last().latin ? *latin : *other);
            runs.last().text.append(pending.left(cut));
            heldBack = pending.mid(cut);
        }
        pending.clear();
        Run run{isLatin, runs.isEmpty() ? leading : QString()};
        run.text.append(heldBack).append(s);
        runs.append(run);
    });
    runs.last().text.append(pending);

    QString joined;
    for (const Run &run : runs) {
        joined += run.latin ? KeyboardLayoutConverter::convert(run.text, *latin, *other)
                            : KeyboardLayoutConverter::convert(run.text, *other, *latin);
    }
    if (joined == text)
        return std::nullopt;
    const bool endsLatin = runs.last().latin;
    return KeyboardLayoutConversion{joined, endsLatin ? latin : other, endsLatin ? other : latin};
}

} // namespace

std::optional<KeyboardLayoutConversion> KeyboardLayoutConverter::autoConvert(const QString &text) const
{
    if (text.isEmpty() || m_layouts.size() < 2)
        return std::nullopt;
    const QList<int> counts = countKeys(text, m_layouts);
    if (auto mixed = invertMixed(text, counts, m_layouts))
        return mixed;

    const qsizetype sourceIndex = std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin();
    if (counts[sourceIndex] == 0)
        return std::nullopt;
    const KeyboardLayout *source = m_layouts[sourceIndex];

    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < m_layouts.size(); ++i) {
        if (m_layouts[i]->script != source->script)
            candidates.append(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](qsizetype a, qsizetype b) { return counts[a] > counts[b]; });
    for (const qsizetype i : candidates) {
        QString output = convert(text, *source, *m_layouts[i]);
        if (output != text)
            return KeyboardLayoutConversion{std::move(output), source, m_layouts[i]};
    }
    return std::nullopt;
}

QString KeyboardLayoutConverter::convert(const QString &text, const KeyboardLayout &source,
                                         const KeyboardLayout &target)
{
    if (&source == &target || text.isEmpty())
        return text;
    // Syllables are typed as jamo, one key each.
    const QString input = source.script == hangulScript ? Hangul::decompose(text) : text;
    QString output;
    output.reserve(input.size());
    forEachCodePoint(input, [&](char32_t c, QStringView s) {
        bool shifted = false;
        qsizetype p = keyIndex(source.unshifted, s);
        if (p < 0) {
            p = keyIndex(source.shifted, s);
            shifted = p >= 0;
        }
        if (p >= 0 && p < target.unshifted.size()) {
            const QString &keys = shifted ? target.shifted : target.unshifted;
            const QChar t = p < keys.size() ? keys[p] : QChar();
            if (!t.isNull() && (shifted || isLetter(c) || isLetter(t.unicode()))) {
                output.append(t);
                return;
            }
        }
        output.append(s);
    });
    return target.script == hangulScript ? Hangul::compose(output) : output;
}

} // namespace keyshift
