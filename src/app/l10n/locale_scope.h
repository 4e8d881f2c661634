#pragma once

#include "app/generated/app_localizations.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace corvane {

// The interface language of the process. The application root creates one
// scope; AppLocalizations::of() answers from it, and screens re-read their
// texts on localeChanged(). The scope also turns the application's layout
// direction with the language (right to left for Arabic and Persian) and
// puts it back when it goes away.
class LocaleScope : public QObject {
    Q_OBJECT
public:
    // Installs the scope for the process; only one may exist at a time.
    // Throws ArgumentError for a locale without a catalog and StateError
    // when another scope is installed.
    explicit LocaleScope(const QLocale &locale, QObject *parent = nullptr);
    ~LocaleScope() override;

    static LocaleScope *current();

    QLocale locale() const { return m_locale; }
    const AppLocalizations &localizations() const { return *m_current; }

    // Switches the language; a locale of the same language keeps the catalog
    // and announces nothing. Throws ArgumentError for a locale without a
    // catalog and leaves the current language as it was.
    void setLocale(const QLocale &locale);

    // The interface locale: the chosen one when there is one, else the first
    // of the system's preferred languages (QLocale::uiLanguages() order)
    // that has a catalog, else English.
    static QLocale resolve(const std::optional<QLocale> &chosen, const QStringList &systemLanguages);

Q_SIGNALS:
    void localeChanged();

private:
    void applyDirection();

    QLocale m_locale;
    // Catalogs are kept for the scope's lifetime so that a reference handed
    // out by of() stays valid across a language change.
    std::map<QString, std::unique_ptr<AppLocalizations>> m_catalogs;
    const AppLocalizations *m_current = nullptr;
    Qt::LayoutDirection m_previousDirection = Qt::LeftToRight;
};

} // namespace corvane
