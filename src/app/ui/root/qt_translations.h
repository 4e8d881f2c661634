#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace corvane {

// Qt's own texts (the standard text menus, dialog buttons) in the
// interface language: Qt's catalogs from the system's Qt translations
// folder, installed while this object lives. Where Qt has no catalog for a
// language (Bengali) its texts stay English.
class QtTranslations : public QObject {
    Q_OBJECT
public:
    explicit QtTranslations(QObject *parent = nullptr);
    ~QtTranslations() override;

    // Switches to `locale`'s catalog; English removes it. True when a
    // catalog for the language is installed now.
    bool setLocale(const QLocale &locale);
    bool isLoaded() const { return m_installed; }

    // Where Qt's catalogs are looked for.
    static QString directory();

private:
    void uninstall();

    QTranslator *m_translator = nullptr;
    bool m_installed = false;
};

} // namespace corvane
