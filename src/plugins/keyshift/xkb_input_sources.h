#pragma once

#include "plugins/keyshift/input_source_platform.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class QIODevice;

namespace keyshift {

// One XKB keyboard group: a layout and, where one is set, its variant.
struct XkbGroup {
    QString layout;
    QString variant;

    friend bool operator==(const XkbGroup &, const XkbGroup &) = default;
};

// The groups named by the value of the root window's _XKB_RULES_NAMES
// (rules, model, layouts, variants and options, each ended by a NUL), in
// group order; XKB has at most four.
QList<XkbGroup> xkbGroupsFromRulesNames(const QByteArray &value);

// An ISO 639 code as ICU's canonical locale names it: "rus" → "ru",
// "fas" → "fa"; a code without a two-letter form stays as it is.
QString twoLetterLanguage(const QString &iso639);

// The languages that xkb-data's registry gives every layout and variant.
class XkbLanguageRegistry {
public:
    static XkbLanguageRegistry parse(QIODevice &xml);
    static XkbLanguageRegistry load(const QString &path);

    // The variant's languages where the registry lists any, else the
    // layout's; two-letter codes where they exist, the primary one first.
    QStringList languagesOf(const XkbGroup &group) const;

private:
    QHash<QString, QStringList> m_layouts;
    QHash<QString, QStringList> m_variants; // by layout and variant, "ru(phonetic)"
};

// The keyboard groups of the X11 display Qt is connected to, selected by
// locking a group. Without an X11 connection (Wayland, offscreen, no display)
// there is nothing to list.
class XkbInputSources : public InputSourcePlatform {
public:
    static QString defaultRegistryPath() { return QStringLiteral("/usr/share/X11/xkb/rules/evdev.xml"); }

    explicit XkbInputSources(QString registryPath = defaultRegistryPath());

    std::optional<QList<Source>> inputSources() override;
    QStringList languages(Source source) override;
    // The X error code of the lock request, 0 on success.
    int select(Source source) override;

private:
    QString m_registryPath;
    QList<XkbGroup> m_groups;
    std::optional<XkbLanguageRegistry> m_registry;
};

} // namespace keyshift
