/*
 * Asks a checker behind a method channel for misspelled spans and filters its answer before
 * handing it on. The reply is untyped, so it is first turned into spans whose offsets fit the
 * text; then spans over non-words and custom words are dropped. An empty list means nothing to
 * flag, while nullopt means the check failed. Offsets count UTF-16 code units, as QString does.
 */
#include "app/lexcheck/app_spell_check_service.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/non_words.h"

#include <cmath>

namespace lexcheck {

namespace {

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number as an offset, truncated towards zero; nullopt for a value that is
// absent or null.
std::optional<qint64> offsetOf(const QVariantMap &entry, const QString &key)
{
    const auto it = entry.constFind(key);
    if (it == entry.constEnd() || it->isNull())
        return std::nullopt;
    if (!isNumber(*it))
        throw platform::FormatException(QStringLiteral("\"%1\" is not a number").arg(key));
    const double value = it->toDouble();
    // Up to this bound a double holds every whole number exactly and fits qint64, so the cast
    // below is well defined. Larger and non-finite values count as absent.
    if (!std::isfinite(value) || std::abs(value) > 9.0e15)
        return std::nullopt;
    return qint64(std::trunc(value));
}

QStringList suggestionsOf(const QVariantMap &entry)
{
    QStringList suggestions;
    const QVariant value = entry.value(QStringLiteral("suggestions"));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return suggestions;
    // Empty and non-string items are dropped; the span itself stays, even with no suggestions
    // left.
    for (const QVariant &item : value.toList()) {
        if (item.typeId() == QMetaType::QString && !item.toString().isEmpty())
            suggestions.append(item.toString());
    }
    return suggestions;
}

} // namespace

SuggestionSpans spansFromReply(const QVariant &reply, qsizetype textLength)
{
    SuggestionSpans spans;
    if (reply.isNull())
        return spans;
    if (reply.typeId() != QMetaType::QVariantList)
        throw platform::FormatException(QStringLiteral("the reply is not a list"));
    for (const QVariant &item : reply.toList()) {
        // An entry that is not a map costs only itself, whereas a start or end of the wrong type
        // makes offsetOf throw and ends the whole reading.
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        const std::optional<qint64> start = offsetOf(entry, QStringLiteral("start"));
        const std::optional<qint64> end = offsetOf(entry, QStringLiteral("end"));
        // The end is exclusive: in a text of 5, 0 to 5 passes, while 0 to 6 and 3 to 3 are
        // dropped. The check has to come before the narrowing to int below.
        if (!start || !end || *start < 0 || *start >= *end || *end > textLength)
            continue;
        spans.append(SuggestionSpan{int(*start), int(*end), suggestionsOf(entry)});
    }
    return spans;
}

AppSpellCheckService::AppSpellCheckService(CustomWordTest isCustomWord, platform::MethodChannel channel)
    : m_isCustomWord(std::move(isCustomWord)), m_channel(std::move(channel))
{
}

QString AppSpellCheckService::languageTag(const QLocale &locale)
{
    return locale.bcp47Name();
}

QCoro::Task<std::optional<SuggestionSpans>> AppSpellCheckService::fetchSpellCheckSuggestions(QLocale locale,
                                                                                               QString text) const
{
    if (text.isEmpty())
        co_return SuggestionSpans{};
    // Copies: the service may be gone when the answer comes.
    const CustomWordTest isCustomWord = m_isCustomWord;
    const platform::MethodChannel channel = m_channel;

    SuggestionSpans spans;
    try {
        const QVariantMap arguments{{QStringLiteral("text"), text}, {QStringLiteral("language"), languageTag(locale)}};
        auto call = channel.invokeMethod(QStringLiteral("check"), arguments);
        const QVariant reply = co_await std::move(call);
        spans = spansFromReply(reply, text.size());
    } catch (const platform::PlatformException &error) {
        platform::log(QStringLiteral("AppSpellCheck"),
                      QStringLiteral("native PlatformException: ") + error.code() + QLatin1Char(' ') + error.message());
        co_return std::nullopt;
    } catch (const std::exception &error) {
        platform::log(QStringLiteral("AppSpellCheck"), QStringLiteral("native channel error: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }

    if (spans.isEmpty())
        co_return spans;
    // Links, addresses, paths and code are never flagged, so never
    // corrected, whatever the checker behind the channel reported.
    const QList<platform::TextSpan> skipped = platform::nonWordSpans(text);
    SuggestionSpans kept;
    for (const SuggestionSpan &span : spans) {
        if (platform::overlapsAny(skipped, span.start, span.end))
            continue;
        // Without a custom word test every remaining span is kept; the check for an empty function
        // must come first, since calling one throws.
        if (!isCustomWord || span.end > text.size() || !isCustomWord(text.mid(span.start, span.end - span.start)))
            kept.append(span);
    }
    co_return kept;
}

platform::ui::SpellCheckFunction AppSpellCheckService::checkFunction(std::function<QLocale()> locale) const
{
    // The lambda owns a copy of the service, so it can outlive the original. The locale is asked
    // for at each call, so a later check uses the language then in force; with no callback the
    // default QLocale is used.
    return [service = *this, locale = std::move(locale)](QString text) {
        return service.fetchSpellCheckSuggestions(locale ? locale() : QLocale(), std::move(text));
    };
}

} // namespace lexcheck
