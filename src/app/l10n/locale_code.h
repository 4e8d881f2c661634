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

// The ICU locale id under which the program formats dates and numbers for
// `localeName`: its own month names and patterns, but the ASCII digits the
// catalogs insert their values with, so one screen never mixes two digit
// scripts ("ar_EG" gives "ar_EG@numbers=latn").
QByteArray formatLocaleId(const QString &localeName);

} // namespace corvane::l10n
