/*
 * Lists the keyboard groups of the X server, tells their languages and switches between them.
 * inputSources reads the rules names from the root window and splits them into groups, whose
 * positions serve as source numbers; languages looks a group up in the registry file, which is
 * parsed on first use; select locks the group with that number. inputSources fills the group list
 * that languages reads, so it has to run first on the same object, while select does not use that
 * list.
 */
#include "plugins/keyshift/xkb_input_sources.h"

#include "plugins/x11/x11_connection.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtGui/qguiapplication_platform.h>

#include <unicode/locid.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// The XKB header names a field "explicit"; it must come last.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace keyshift {

namespace {

// Bounds both the groups taken from the property and the source numbers that select accepts.
constexpr int maxGroups = 4;

using plugins_x11::owned;
using plugins_x11::x11Connection;

// XKB requests are refused until the client has announced the version it speaks.
bool xkbUsable(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!extension || !extension->present)
        return false;
    const auto reply = owned(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    return reply && reply->supported;
}

// Reads a text property of the first screen's root window. A missing atom, no screen, a failed
// request, or another type or format gives nothing.
std::optional<QByteArray> rootStringProperty(xcb_connection_t *connection, const char *name)
{
    const auto atom = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screens.rem < 1)
        return std::nullopt;
    // Enough for any real rules string; longer values are cut, never read past.
    constexpr uint32_t maxLongs = 1024;
    const auto property = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, maxLongs),
        nullptr));
    if (!property || property->type != XCB_ATOM_STRING || property->format != 8)
        return std::nullopt;
    // Passing the length keeps the NUL bytes inside the value, which separate the fields; a plain
    // C string would stop at the first.
    return QByteArray(static_cast<const char *>(xcb_get_property_value(property.get())),
                      xcb_get_property_value_length(property.get()));
}

// Different layouts can have variants of the same name, so the key carries both.
QString variantKey(const QString &layout, const QString &variant)
{
    return layout + QLatin1Char('(') + variant + QLatin1Char(')');
}

} // namespace

QList<XkbGroup> xkbGroupsFromRulesNames(const QByteArray &value)
{
    // For the fields evdev, pc105, "us,ru" and ",phonetic" the groups are us without a variant and
    // ru with phonetic.
    const QList<QByteArray> fields = value.split('\0');
    if (fields.size() < 3 || fields[2].trimmed().isEmpty())
        return {};
    const QList<QByteArray> layouts = fields[2].split(',');
    const QList<QByteArray> variants = fields.size() > 3 ? fields[3].split(',') : QList<QByteArray>();
    QList<XkbGroup> groups;
    // An empty layout between commas still takes its place, because the index is the XKB group
    // number.
    for (qsizetype i = 0; i < layouts.size() && i < maxGroups; ++i) {
        groups.append({QString::fromUtf8(layouts[i].trimmed()),
                       i < variants.size() ? QString::fromUtf8(variants[i].trimmed()) : QString()});
    }
    return groups;
}

QString twoLetterLanguage(const QString &iso639)
{
    static const QRegularExpression letters(QStringLiteral("\\A[A-Za-z]{2,3}\\z"));
    // Text that is not two or three letters is returned untouched and does not reach ICU.
    if (!letters.match(iso639).hasMatch())
        return iso639;
    const icu::Locale locale = icu::Locale::createCanonical(iso639.toLatin1().constData());
    const char *language = locale.getLanguage();
    if (locale.isBogus() || !language || !*language)
        return iso639;
    return QString::fromLatin1(language);
}

// Walks the XML once, with the open elements kept in path. Names and languages are collected
// inside an item and stored when it closes. A read error ends the loop, and the registry keeps the
// entries stored up to then.
XkbLanguageRegistry XkbLanguageRegistry::parse(QIODevice &xml)
{
    XkbLanguageRegistry registry;
    QXmlStreamReader reader(&xml);
    QStringList path;
    QString layout;
    QString variant;
    QStringList layoutLanguages;
    QStringList variantLanguages;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString element = reader.name().toString();
            const bool inLayouts = path.contains(QLatin1String("layoutList"));
            const bool inVariant = path.contains(QLatin1String("variant"));
            // The new element is not on the path yet, so the last entry is its parent.
            const bool inItem = !path.isEmpty() && path.last() == QLatin1String("configItem");
            const bool inLanguages = !path.isEmpty() && path.last() == QLatin1String("languageList");
            // readElementText also consumes the closing tag, so these two elements must not be
            // pushed: no EndElement would come to pop them.
            if (inLayouts && inItem && element == QLatin1String("name")) {
                (inVariant ? variant : layout) = reader.readElementText().trimmed();
            } else if (inLayouts && inLanguages && element == QLatin1String("iso639Id")) {
                (inVariant ? variantLanguages : layoutLanguages).append(reader.readElementText().trimmed());
            } else {
                if (element == QLatin1String("layout")) {
                    // Starting afresh keeps a layout without languages from inheriting those of
                    // the one before.
                    layout.clear();
                    layoutLanguages.clear();
                } else if (element == QLatin1String("variant")) {
                    variant.clear();
                    variantLanguages.clear();
                }
                path.append(element);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (path.isEmpty())
                break;
            // A layout is stored when its own configItem closes, before its variants are read; a
            // variant is stored when the variant element itself closes, under the layout name
            // collected earlier.
            if (path.contains(QLatin1String("layoutList"))) {
                // The first entry of a name wins, as in the registry's own readers.
                if (path.last() == QLatin1String("variant") && !layout.isEmpty() && !variant.isEmpty()
                    && !registry.m_variants.contains(variantKey(layout, variant)))
                    registry.m_variants.insert(variantKey(layout, variant), variantLanguages);
                else if (path.last() == QLatin1String("configItem") && !path.contains(QLatin1String("variant"))
                         && !layout.isEmpty() && !registry.m_layouts.contains(layout))
                    registry.m_layouts.insert(layout, layoutLanguages);
            }
            path.removeLast();
            break;
        default:
            break;
        }
    }
    return registry;
}

XkbLanguageRegistry XkbLanguageRegistry::load(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty registry, and then no group has any languages.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file);
}

QStringList XkbLanguageRegistry::languagesOf(const XkbGroup &group) const
{
    QStringList codes;
    if (!group.variant.isEmpty())
        codes = m_variants.value(variantKey(group.layout, group.variant));
    // Covers a group without a variant, an unknown variant and a variant listed without languages.
    if (codes.isEmpty())
        codes = m_layouts.value(group.layout);
    QStringList languages;
    for (const QString &code : codes)
        languages.append(twoLetterLanguage(code));
    return languages;
}

XkbInputSources::XkbInputSources(QString registryPath) : m_registryPath(std::move(registryPath))
{
}

std::optional<QList<InputSourcePlatform::Source>> XkbInputSources::inputSources()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !xkbUsable(connection))
        return std::nullopt;
    const std::optional<QByteArray> names = rootStringProperty(connection, "_XKB_RULES_NAMES");
    if (!names)
        return std::nullopt;
    // A property that names no layouts leads to an empty list of sources rather than to nothing.
    m_groups = xkbGroupsFromRulesNames(*names);
    QList<Source> sources;
    for (qsizetype i = 0; i < m_groups.size(); ++i)
        sources.append(Source(i));
    return sources;
}

QStringList XkbInputSources::languages(Source source)
{
    if (source < 0 || source >= m_groups.size())
        return {};
    // Read once per call of the plug-in, and only when a group is asked about.
    if (!m_registry)
        m_registry = XkbLanguageRegistry::load(m_registryPath);
    return m_registry->languagesOf(m_groups[source]);
}

int XkbInputSources::select(Source source)
{
    xcb_connection_t *connection = x11Connection();
    // XCB_VALUE also reports a failure found here, before any request is sent.
    if (!connection || source < 0 || source >= maxGroups)
        return XCB_VALUE;
    // Locking the group is what the layout switch key does; the user's layout
    // list stays as it is.
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
        connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, /*lockGroup*/ 1, uint8_t(source), 0, 0, 0);
    const auto error = owned(xcb_request_check(connection, cookie));
    return error ? error->error_code : 0;
}

} // namespace keyshift
