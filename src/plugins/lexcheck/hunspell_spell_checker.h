#pragma once

#include "plugins/lexcheck/spell_checker.h"

#include <QHash>

#include <map>
#include <memory>

namespace lexcheck {

// The spell checker on Linux: the system's hunspell dictionaries, words found
// by ICU's word breaks. Not thread-safe: one thread owns an instance.
//
// Automatic identification judges each word by every dictionary that can
// judge its script (the writer's own language when it writes that script,
// English for Latin, Russian for Cyrillic, Arabic and Persian for Arabic
// script, Bengali for Bengali) and flags it only when all of them reject it.
// A word no dictionary can judge is never flagged, and a language without a
// dictionary finds no misspellings at all: the writer sees no underlines
// rather than every word underlined.
class HunspellSpellChecker final : public SpellChecker {
public:
    struct Options {
        QString dictionaryFolder = QStringLiteral("/usr/share/hunspell");
        // Suggestions are the slow part (tens to hundreds of milliseconds a
        // word) and the same text is checked again after every pause in
        // typing, so they are remembered; 0 turns that off.
        int suggestionCacheSize = 4096;
    };

    HunspellSpellChecker();
    explicit HunspellSpellChecker(Options options);
    ~HunspellSpellChecker() override;

    // The dictionary file name (without extension) for a language tag, or
    // nullopt for a language this checker has none for.
    static std::optional<QString> dictionaryName(const QString &languageTag);

    // Loads the dictionary of `languageTag` now; false when there is none.
    bool load(const QString &languageTag);

    void setAutomaticallyIdentifiesLanguages(bool on) override { m_automatic = on; }
    std::optional<QList<CheckingResult>> checkString(const QString &text, TextRange range, quint64 types,
                                                     const std::optional<QString> &languageHint) override;
    TextRange checkSpelling(const QString &text, qsizetype startingAt, const std::optional<QString> &language,
                            bool wrap) override;
    std::optional<QStringList> guesses(TextRange range, const QString &text,
                                       const std::optional<QString> &language) override;
    std::optional<QString> correction(TextRange range, const QString &text, const QString &language) override;

private:
    class Dictionary;
    struct Judges;

    Dictionary *dictionary(const QString &name);
    Judges judgesFor(const QString &word, const std::optional<QString> &language, bool onlyLanguage);
    bool misspelled(const QString &word, const std::optional<QString> &language, bool onlyLanguage);
    QStringList suggestions(Dictionary &dictionary, const QString &word);

    Options m_options;
    bool m_automatic = true;
    // nullptr remembers a dictionary that could not be loaded.
    std::map<QString, std::unique_ptr<Dictionary>> m_dictionaries;
    QHash<QString, QStringList> m_suggestionCache;
};

} // namespace lexcheck
