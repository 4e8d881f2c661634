#pragma once

#include "app/lexcheck/spell_composer_engine.h"
#include "app/lexcheck/spell_suggestion_toolbar.h"

namespace corvane {
class AppLocalizations;
}

namespace lexcheck {

// How the application fills the spelling kit's hooks: its settings, its
// interface language and its catalog.

// Whether `word` is in the user's dictionary: trimmed, ignoring letter case.
bool isAppCustomWord(const QString &word);
// The interface language, which checks are asked in.
QLocale appSpellLocale();
// An engine for the field behind `controller` and `composerFocus`, over the
// application's autocorrect setting and dictionary.
SpellComposerEngine *createAppSpellComposerEngine(platform::ui::TextController *controller, FocusNode *composerFocus,
                                                  QObject *parent = nullptr);
LexcheckL10n appLexcheckL10n(const corvane::AppLocalizations &l10n);

} // namespace lexcheck
