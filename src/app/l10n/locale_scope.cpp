/*
 * Keeps the process-wide interface language and hands out its catalog. A scope registers itself in
 * a global pointer that the static lookups read. A language change swaps the current catalog, then
 * the layout direction, and only then notifies listeners, so a slot sees both already changed.
 */
#include "app/l10n/locale_scope.h"

#include "app/l10n/locale_code.h"
#include "platform/core/errors.h"

#include <QGuiApplication>

namespace corvane {

namespace {

LocaleScope *g_current = nullptr;

} // namespace

LocaleScope::LocaleScope(const QLocale &locale, QObject *parent) : QObject(parent)
{
    if (g_current)
        throw platform::StateError(QStringLiteral("A LocaleScope is already installed"));
    // The lookup may throw, so it comes before the global pointer is set; a failed construction
    // then leaves no scope installed.
    auto catalog = lookupAppLocalizations(locale);
    m_locale = locale;
    m_current = catalog.get();
    m_catalogs.emplace(catalog->localeName(), std::move(catalog));
    if (qGuiApp)
        m_previousDirection = QGuiApplication::layoutDirection();
    g_current = this;
    applyDirection();
}

LocaleScope::~LocaleScope()
{
    if (g_current == this)
        g_current = nullptr;
    if (qGuiApp)
        QGuiApplication::setLayoutDirection(m_previousDirection);
}

LocaleScope *LocaleScope::current()
{
    return g_current;
}

void LocaleScope::setLocale(const QLocale &locale)
{
    const QString code = l10n::languageCode(locale);
    auto it = m_catalogs.find(code);
    if (it == m_catalogs.end())
        it = m_catalogs.emplace(code, lookupAppLocalizations(locale)).first;
    // The locale is stored even when the catalog stays: going from de_DE to de_AT changes locale()
    // but emits nothing, as both have the code "de".
    m_locale = locale;
    if (it->second.get() == m_current)
        return;
    m_current = it->second.get();
    applyDirection();
    Q_EMIT localeChanged();
}

QLocale LocaleScope::resolve(const std::optional<QLocale> &chosen, const QStringList &systemLanguages)
{
    // A chosen locale without a catalog is passed over and the system's list decides, as if
    // nothing had been chosen.
    if (chosen && AppLocalizations::isSupported(*chosen))
        return *chosen;
    for (const QString &name : systemLanguages) {
        if (AppLocalizations::isSupported(QStringView(name)))
            return QLocale(name);
    }
    return QLocale(QLocale::English);
}

void LocaleScope::applyDirection()
{
    if (qGuiApp)
        QGuiApplication::setLayoutDirection(m_current->textDirection());
}

const AppLocalizations &AppLocalizations::of(const QWidget *widget)
{
    Q_UNUSED(widget);
    LocaleScope *scope = LocaleScope::current();
    if (!scope)
        throw platform::StateError(QStringLiteral("AppLocalizations::of() called before the application root installed a LocaleScope"));
    return scope->localizations();
}

} // namespace corvane
