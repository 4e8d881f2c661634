/*
 * Converts between precomposed Hangul syllables and the jamo typed one by one. Both directions
 * rest on three ordered tables, where a jamo's index is its term in the syllable's code, and on
 * two tables of compounds typed as two jamo. Splitting is arithmetic on each character; composing
 * feeds a Composer, which holds one unfinished syllable in three slots and writes it out when the
 * next jamo cannot join. Composing is no exact inverse: 가 followed by a lone ㄱ comes back as 각.
 */
#include "app/keyshift/hangul.h"

#include "app/keyshift/code_points.h"

#include <QHash>

namespace keyshift {

namespace {

// A syllable's code is the base + lead × 588 + vowel × 28 + tail; 19 leads, 21 vowels and 28 tails
// make 11172. 한 is 18 × 588 + 0 × 28 + 4 above the base, U+D55C.
constexpr char32_t syllableBase = 0xAC00;
constexpr int syllableCount = 11172;
constexpr int perLead = 21 * 28;

// All jamo are compatibility jamo (U+3131 to U+3163), one code unit each.
const QString &leads()
{
    static const QString s = QStringLiteral("ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ");
    return s;
}

const QString &vowels()
{
    static const QString s = QStringLiteral("ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ");
    return s;
}

// Index 0 is "no trailing consonant".
const QString &tails()
{
    static const QString s = QChar(0) + QStringLiteral("ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ");
    return s;
}

// Two typed jamo and the one jamo they make.
struct Compound {
    char16_t first;
    char16_t second;
    char16_t joined;
};

constexpr Compound compoundVowels[] = {
    {u'ㅗ', u'ㅏ', u'ㅘ'}, {u'ㅗ', u'ㅐ', u'ㅙ'}, {u'ㅗ', u'ㅣ', u'ㅚ'}, {u'ㅜ', u'ㅓ', u'ㅝ'},
    {u'ㅜ', u'ㅔ', u'ㅞ'}, {u'ㅜ', u'ㅣ', u'ㅟ'}, {u'ㅡ', u'ㅣ', u'ㅢ'},
};

// ㄲ and ㅆ have no entry and count as single jamo, so ㄱㅏㄱㄱ composes to 각ㄱ.
constexpr Compound compoundTails[] = {
    {u'ㄱ', u'ㅅ', u'ㄳ'}, {u'ㄴ', u'ㅈ', u'ㄵ'}, {u'ㄴ', u'ㅎ', u'ㄶ'}, {u'ㄹ', u'ㄱ', u'ㄺ'},
    {u'ㄹ', u'ㅁ', u'ㄻ'}, {u'ㄹ', u'ㅂ', u'ㄼ'}, {u'ㄹ', u'ㅅ', u'ㄽ'}, {u'ㄹ', u'ㅌ', u'ㄾ'},
    {u'ㄹ', u'ㅍ', u'ㄿ'}, {u'ㄹ', u'ㅎ', u'ㅀ'}, {u'ㅂ', u'ㅅ', u'ㅄ'},
};

template <std::size_t N>
QHash<char16_t, QString> splitMap(const Compound (&table)[N])
{
    QHash<char16_t, QString> map;
    for (const Compound &c : table)
        map.insert(c.joined, QString(QChar(c.first)) + QChar(c.second));
    return map;
}

// Built once, on first use, for the life of the process.
const QHash<char16_t, QString> &vowelSplit()
{
    static const QHash<char16_t, QString> map = splitMap(compoundVowels);
    return map;
}

const QHash<char16_t, QString> &tailSplit()
{
    static const QHash<char16_t, QString> map = splitMap(compoundTails);
    return map;
}

template <std::size_t N>
char16_t joined(const Compound (&table)[N], char16_t first, char16_t second)
{
    for (const Compound &c : table) {
        if (c.first == first && c.second == second)
            return c.joined;
    }
    return 0;
}

// 0 stands for an empty slot throughout: U+0000 is no jamo.
bool isLead(char16_t c) { return c && leads().contains(QChar(c)); }
bool isVowel(char16_t c) { return c && vowels().contains(QChar(c)); }
bool isTail(char16_t c) { return c && tails().indexOf(QChar(c), 1) > 0; }

class Composer {
public:
    void feed(char32_t q, QStringView unit)
    {
        // Without the range test the cast would cut U+13131 down to U+3131 and take it for ㄱ.
        const char16_t c = q <= 0xFFFF ? char16_t(q) : 0;
        if (isLead(c) || isTail(c))
            consonant(c);
        else if (isVowel(c))
            vowel(c);
        else {
            flush();
            m_out.append(unit);
        }
    }

    QString finish()
    {
        flush();
        return m_out;
    }

private:
    // A tail is set only once lead and vowel are, so the slots fill in order. Two consonants with
    // no vowel between them stay apart: ㄱㅅ is not joined to ㄳ.
    void consonant(char16_t q)
    {
        if (!m_lead) {
            if (m_vowel)
                flush();
            m_lead = q;
        } else if (!m_vowel) {
            flush();
            m_lead = q;
        } else if (m_tail) {
            // A tail that is already a compound joins nothing more, so a third consonant starts a
            // new syllable.
            if (const char16_t compound = joined(compoundTails, m_tail, q)) {
                m_tail = compound;
            } else {
                flush();
                m_lead = q;
            }
        } else if (isTail(q)) {
            m_tail = q;
        } else {
            // ㄸ, ㅃ and ㅉ cannot end a syllable.
            flush();
            m_lead = q;
        }
    }

    void vowel(char16_t q)
    {
        if (m_lead && !m_vowel) {
            m_vowel = q;
        } else if (m_lead && m_vowel && m_tail) {
            // The tail's last consonant leads the next syllable.
            char16_t moved;
            // A compound tail gives up only its second half: ㄱㅏㅂㅅ is 값, and a following ㅣ makes it
            // 갑시. A single tail moves whole, ㄱㅏㄴㅏ giving 가나. The moved jamo is kept aside because
            // flush clears the slots.
            const auto split = tailSplit().constFind(m_tail);
            if (split != tailSplit().constEnd()) {
                m_tail = split->at(0).unicode();
                moved = split->at(1).unicode();
            } else {
                moved = m_tail;
                m_tail = 0;
            }
            flush();
            m_lead = moved;
            m_vowel = q;
        } else if (const char16_t compound = m_vowel ? joined(compoundVowels, m_vowel, q) : 0) {
            m_vowel = compound;
        } else {
            flush();
            m_vowel = q;
        }
    }

    void flush()
    {
        // The lead slot can hold a jamo such as ㄳ, which only ends syllables; that has no lead
        // index, so the slots are written as separate jamo.
        if (isLead(m_lead) && isVowel(m_vowel)) {
            const int tail = m_tail ? int(tails().indexOf(QChar(m_tail))) : 0;
            m_out.append(QChar(char16_t(syllableBase + leads().indexOf(QChar(m_lead)) * perLead
                                        + vowels().indexOf(QChar(m_vowel)) * 28 + tail)));
        } else {
            for (const char16_t c : {m_lead, m_vowel, m_tail}) {
                if (c)
                    m_out.append(QChar(c));
            }
        }
        m_lead = m_vowel = m_tail = 0;
    }

    char16_t m_lead = 0;
    char16_t m_vowel = 0;
    char16_t m_tail = 0;
    QString m_out;
};

} // namespace

QString Hangul::decompose(const QString &text)
{
    QString out;
    out.reserve(text.size() * 3);
    forEachCodePoint(text, [&](char32_t c, QStringView unit) {
        // Signed, so that characters below the base turn negative instead of wrapping round.
        const qint64 d = qint64(c) - syllableBase;
        if (d < 0 || d >= syllableCount) {
            out.append(unit);
            return;
        }
        out.append(leads().at(d / perLead));
        const QChar vowel = vowels().at((d % perLead) / 28);
        // A vowel that is no compound falls back to itself. 값 has tail index 18, ㅄ, and comes out
        // as ㄱㅏㅂㅅ.
        out.append(vowelSplit().value(vowel.unicode(), QString(vowel)));
        if (const int tail = d % 28; tail > 0) {
            const QChar t = tails().at(tail);
            out.append(tailSplit().value(t.unicode(), QString(t)));
        }
    });
    return out;
}

QString Hangul::compose(const QString &text)
{
    Composer composer;
    forEachCodePoint(text, [&](char32_t c, QStringView unit) { composer.feed(c, unit); });
    // The last syllable is still in the slots when the input ends; finish writes it out.
    return composer.finish();
}

} // namespace keyshift
