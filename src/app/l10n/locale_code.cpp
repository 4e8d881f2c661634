#include "app/l10n/locale_code.h"

namespace corvane::l10n {

QString languageCode(const QLocale &locale)
{
    return QLocale::languageToCode(locale.language());
}

QString languageCode(QStringView localeName)
{
    qsizetype end = 0;
    while (end < localeName.size()) {
        const QChar c = localeName[end];
        if (c == u'_' || c == u'-' || c == u'.' || c == u'@')
            break;
        ++end;
    }
    const QStringView subtag = localeName.left(end);
    const QLocale::Language language = QLocale::codeToLanguage(subtag);
    if (language == QLocale::AnyLanguage)
        return subtag.toString().toLower();
    return QLocale::languageToCode(language);
}

QString displayName(const QLocale &locale)
{
    // bcp47Name() leaves out a country Qt filled in on its own ("de", not
    // "de_DE") but calls the C locale "en"; name() says "C" there.
    if (locale.language() == QLocale::C)
        return locale.name();
    return locale.bcp47Name().replace(u'-', u'_');
}

QByteArray formatLocaleId(const QString &localeName)
{
    QByteArray id = localeName.toLatin1();
    // An id that carries keywords already keeps them; the digits follow.
    id += id.contains('@') ? QByteArrayLiteral(";numbers=latn") : QByteArrayLiteral("@numbers=latn");
    return id;
}

} // namespace corvane::l10n
