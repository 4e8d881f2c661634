/*
 * Switches the keyboard to an input source for a language and lists the primary languages of the
 * enabled sources. handle checks the arguments and dispatches; both operations build a fresh
 * platform object, list its sources and then ask it for the languages of those sources. A
 * malformed language code is thrown as an error, while a failed selection is just logged and the
 * caller still gets null.
 */
#include "plugins/keyshift/keyshift_plugin.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "plugins/keyshift/xkb_input_sources.h"

#include <QRegularExpression>

namespace keyshift {

namespace {

void logLine(const QString &message)
{
    platform::log(QStringLiteral("Keyshift"), message);
}

} // namespace

KeyshiftPlugin::KeyshiftPlugin(PlatformFactory platform) : m_platform(std::move(platform))
{
}

void KeyshiftPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    registerWith(registrar, [] { return std::make_unique<XkbInputSources>(); });
}

void KeyshiftPlugin::registerWith(const platform::PluginRegistrar &registrar, PlatformFactory platform)
{
    auto plugin = std::make_shared<const KeyshiftPlugin>(std::move(platform));
    registrar.channel(channelName()).setMethodCallHandler([plugin](platform::MethodCall call) -> QCoro::Task<QVariant> {
        co_return plugin->handle(call);
    });
}

QVariant KeyshiftPlugin::handle(const platform::MethodCall &call) const
{
    if (call.method == QLatin1String("select")) {
        // Arguments that are no map, or a lang that is no string, become an empty code, which the
        // pattern below refuses as bad_lang.
        const QVariantMap arguments = call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap()
                                                                                        : QVariantMap();
        const QVariant value = arguments.value(QStringLiteral("lang"));
        // Lower-casing comes before the check, so "RU" is accepted and compared as "ru".
        const QString lang = (value.typeId() == QMetaType::QString ? value.toString() : QString()).toLower();
        // The anchors bind the whole text; a $ at the end would also let a trailing line break
        // through.
        static const QRegularExpression languageCode(QStringLiteral("\\A[a-z]{2,3}\\z"));
        if (!languageCode.match(lang).hasMatch())
            throw platform::PlatformException(QStringLiteral("bad_lang"),
                                              QStringLiteral("Expected 2-3 letter lang code, got '%1'").arg(lang));
        selectInputSource(lang);
        return {};
    }
    if (call.method == QLatin1String("enabledLanguages"))
        return enabledLanguages();
    platform::notImplemented(call);
}

void KeyshiftPlugin::selectInputSource(const QString &lang) const
{
    const std::unique_ptr<InputSourcePlatform> system = m_platform();
    const std::optional<QList<InputSourcePlatform::Source>> sources = system->inputSources();
    // Nothing means the list could not be read; an empty list goes on and ends in the "no enabled
    // input source" log line.
    if (!sources) {
        logLine(QStringLiteral("_XKB_RULES_NAMES returned nothing for lang=%1").arg(lang));
        return;
    }
    // A source whose primary language is `lang` wins over every source that
    // only lists it further down, an earlier one too.
    std::optional<InputSourcePlatform::Source> chosen;
    std::optional<InputSourcePlatform::Source> fallback;
    // With lang "en" and sources listing [ru, en] and [en], the first becomes the fallback, and
    // the second is chosen and ends the loop. Without the second, the fallback is used.
    for (const InputSourcePlatform::Source source : *sources) {
        const QStringList languages = system->languages(source);
        if (!languages.isEmpty() && languages.first() == lang) {
            chosen = source;
            break;
        }
        if (!fallback && languages.contains(lang))
            fallback = source;
    }
    if (!chosen)
        chosen = fallback;
    if (!chosen) {
        logLine(QStringLiteral("no enabled input source for lang=%1").arg(lang));
        return;
    }
    if (const qint32 status = system->select(*chosen); status != 0)
        logLine(QStringLiteral("xcb_xkb_latch_lock_state failed (status=%1) for lang=%2").arg(status).arg(lang));
}

QStringList KeyshiftPlugin::enabledLanguages() const
{
    const std::unique_ptr<InputSourcePlatform> system = m_platform();
    QStringList primaries;
    const std::optional<QList<InputSourcePlatform::Source>> sources = system->inputSources();
    if (!sources)
        return primaries;
    for (const InputSourcePlatform::Source source : *sources) {
        const QStringList languages = system->languages(source);
        // Just the first code of a source counts: [en], [en] and [ru, en] give en, ru. Sources
        // without a known language are left out.
        if (!languages.isEmpty() && !languages.first().isEmpty() && !primaries.contains(languages.first()))
            primaries.append(languages.first());
    }
    return primaries;
}

} // namespace keyshift
