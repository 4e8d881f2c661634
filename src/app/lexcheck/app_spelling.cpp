/*
 * Connects the spelling kit to the application. Settings and locale are handed over as functions,
 * so the engine reads their present values at each use and a changed autocorrect switch works
 * without a new engine.
 */
#include "app/lexcheck/app_spelling.h"

#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"

namespace lexcheck {

bool isAppCustomWord(const QString &word)
{
    const QString key = word.trimmed().toLower();
    if (key.isEmpty())
        return false;
    for (const QString &custom : corvane::AppFlags::spellCustomWordsCached()) {
        if (custom.toLower() == key)
            return true;
    }
    return false;
}

QLocale appSpellLocale()
{
    // Outside a locale scope the checks are asked in English.
    const corvane::LocaleScope *scope = corvane::LocaleScope::current();
    return scope ? scope->locale() : QLocale(QLocale::English);
}

SpellComposerEngine *createAppSpellComposerEngine(platform::ui::TextController *controller, FocusNode *composerFocus,
                                                  QObject *parent)
{
    return new SpellComposerEngine(
        [] { return corvane::AppFlags::spellAutocorrectCached(); }, controller, composerFocus, isAppCustomWord,
        appSpellLocale, [](QString word) -> QCoro::Task<void> {
            corvane::AppFlags::addSpellCustomWord(std::move(word));
            co_return;
        }, parent);
}

LexcheckL10n appLexcheckL10n(const corvane::AppLocalizations &l10n)
{
    // The revert label's function holds `l10n` by reference, so the catalog must outlive the
    // returned value.
    return LexcheckL10n{
        l10n.spellAddToDictionary(),
        l10n.spellCloseTooltip(),
        [&l10n](const QString &word) { return l10n.spellRevertAutocorrect(word); },
    };
}

} // namespace lexcheck
