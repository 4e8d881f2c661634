#pragma once

namespace corvane::l10n {

enum class PluralCategory { zero, one, two, few, many, other };

// Which forms a plural text supplies; every plural text supplies "other".
struct PluralForms {
    bool zero = false;
    bool one = false;
    bool two = false;
    bool few = false;
    bool many = false;
};

// The CLDR cardinal category of count in the language (a bare language
// code such as "ru"), from ICU's plural rules; "other" when ICU has no rules
// for it.
PluralCategory cardinalCategory(const char *language, int count);

// The form a plural text uses for count: 1 takes the one-form and 2 the
// two-form where supplied; otherwise the count's CLDR category, falling back
// to "other" where the text has no form for it (an Arabic 0 is "zero" in
// CLDR, but no text supplies that form).
PluralCategory choosePluralForm(const char *language, int count, PluralForms supplied);

} // namespace corvane::l10n
