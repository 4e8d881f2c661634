#pragma once

#include "app/l10n/locale_scope.h"

#include <QObject>

#include <functional>

namespace corvane {

// Calls `retext` after every change of the interface language for as long
// as `context` lives: for the texts a widget took from the catalog once,
// when it was built, and keeps showing.
inline void followLanguage(QObject *context, std::function<void()> retext)
{
    if (LocaleScope *scope = LocaleScope::current())
        QObject::connect(scope, &LocaleScope::localeChanged, context, std::move(retext));
}

} // namespace corvane
