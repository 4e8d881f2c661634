#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace corvane::l10n {

// The canonical language code of a locale, country and script ignored, with
// deprecated codes replaced by their current ones ("iw" is "he", "in" is
// "id"). Qt's C locale has the code "C", which matches no catalog.
QString languageCode(const QLocale &locale);
// The same for a locale name: "pt_BR", "pt-BR", "pt_BR.UTF-8" and "pt" all
// give "pt". A language Qt does not know keeps its own code, in lower case.
QString languageCode(QStringView localeName);

// The locale as people write it in messages: "de", "pt_BR", "C".
QString displayName(const QLocale &locale);

} // namespace corvane::l10n
