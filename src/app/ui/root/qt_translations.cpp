/*
 * Keeps at most one Qt catalog installed in the application, replacing it on each language change
 * and removing it on destruction.
 */
#include "app/ui/root/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace corvane {

QtTranslations::QtTranslations(QObject *parent) : QObject(parent), m_translator(new QTranslator(this)) {}

QtTranslations::~QtTranslations()
{
    uninstall();
}

QString QtTranslations::directory()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void QtTranslations::uninstall()
{
    if (m_installed)
        QCoreApplication::removeTranslator(m_translator);
    m_installed = false;
}

bool QtTranslations::setLocale(const QLocale &locale)
{
    uninstall();
    // Qt's built-in texts are already English, so no catalog is needed; false here means none is
    // installed, not a failure.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return false;
    // A fresh translator: one that failed to load must not keep the old texts.
    delete m_translator;
    m_translator = new QTranslator(this);
    // Qt tries names from the specific to the general: for German in Germany qtbase_de_DE.qm comes
    // before qtbase_de.qm.
    if (!m_translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), directory()))
        return false;
    m_installed = QCoreApplication::installTranslator(m_translator);
    return m_installed;
}

} // namespace corvane
