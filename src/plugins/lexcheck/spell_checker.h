#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lexcheck {

// A span of a text in UTF-16 code units. A location of kNotFound means that
// nothing was found.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    friend bool operator==(const TextRange &, const TextRange &) = default;
};
inline constexpr qsizetype kNotFound = -1;

// The checking-type bit of a spelling result; other bits are other kinds of
// findings, which the plug-in ignores.
inline constexpr quint64 kSpellingCheck = 2;

struct CheckingResult {
    quint64 resultType = kSpellingCheck;
    TextRange range;
};

// The system spell checker as the plug-in uses it: five operations, so that
// the plug-in's logic runs against any checker, a fake one in the tests.
// "No language" (nullopt) lets the checker choose; a language is a BCP 47
// tag as the caller sent it.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    virtual void setAutomaticallyIdentifiesLanguages(bool on) = 0;

    // Checks `range` of `text` for the kinds in `types`, identifying the
    // languages itself. `languageHint` is the language the writer is known
    // to write in, if any. nullopt counts as no findings.
    virtual std::optional<QList<CheckingResult>> checkString(const QString &text, TextRange range, quint64 types,
                                                             const std::optional<QString> &languageHint) = 0;

    // The first misspelled word of `text` from `startingAt` in `language`;
    // location kNotFound when there is none.
    virtual TextRange checkSpelling(const QString &text, qsizetype startingAt,
                                    const std::optional<QString> &language, bool wrap) = 0;

    // Replacement candidates for the word at `range` of `text`, best first.
    virtual std::optional<QStringList> guesses(TextRange range, const QString &text,
                                               const std::optional<QString> &language) = 0;

    // One correction for the word at `range` of `text`; an empty language
    // lets the checker choose.
    virtual std::optional<QString> correction(TextRange range, const QString &text, const QString &language) = 0;
};

} // namespace lexcheck
