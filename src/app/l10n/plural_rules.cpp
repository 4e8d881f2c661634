/*
 * Picks which form of a plural text fits a number, by asking ICU for the count's category and then
 * checking that the text has that form. Rule sets are cached per language for the life of the
 * process and shared by all callers.
 */
#include "app/l10n/plural_rules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace corvane::l10n {

namespace {

// ICU builds a language's rules from its data on each forLocale(); a catalog
// asks for them on every plural text, so keep one set per language.
const icu::PluralRules *rulesFor(const char *language)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
    // The lock covers both lookup and insertion. The returned pointer is used after it is
    // released, which works because entries are never erased and a map does not move its nodes.
    const std::lock_guard lock(mutex);
    auto it = cache.find(language);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language), status));
        if (U_FAILURE(status))
            rules.reset();
        // A failed load is stored as null, so the language is not tried again and its counts use
        // "other".
        it = cache.emplace(language, std::move(rules)).first;
    }
    return it->second.get();
}

bool supplies(PluralForms forms, PluralCategory category)
{
    switch (category) {
    case PluralCategory::zero: return forms.zero;
    case PluralCategory::one: return forms.one;
    case PluralCategory::two: return forms.two;
    case PluralCategory::few: return forms.few;
    case PluralCategory::many: return forms.many;
    case PluralCategory::other: return true;
    }
    return true;
}

} // namespace

PluralCategory cardinalCategory(const char *language, int count)
{
    const icu::PluralRules *rules = rulesFor(language);
    if (!rules)
        return PluralCategory::other;
    const icu::UnicodeString keyword = rules->select(static_cast<int32_t>(count));
    static const std::pair<const char16_t *, PluralCategory> categories[] = {
        {u"zero", PluralCategory::zero}, {u"one", PluralCategory::one}, {u"two", PluralCategory::two},
        {u"few", PluralCategory::few},   {u"many", PluralCategory::many},
    };
    for (const auto &[name, category] : categories) {
        if (keyword == icu::UnicodeString(name))
            return category;
    }
    return PluralCategory::other;
}

PluralCategory choosePluralForm(const char *language, int count, PluralForms supplied)
{
    // These shortcuts go ahead of the rules: English puts 2 in "other", yet a text with a two-form
    // uses it. A Russian 21 passes both by and gets "one" from the rules.
    if (count == 1 && supplied.one)
        return PluralCategory::one;
    if (count == 2 && supplied.two)
        return PluralCategory::two;
    const PluralCategory category = cardinalCategory(language, count);
    return supplies(supplied, category) ? category : PluralCategory::other;
}

} // namespace corvane::l10n
