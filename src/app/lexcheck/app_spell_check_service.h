#pragma once

#include "platform/channels/method_channel.h"
#include "platform/ui/spell_check_highlighter.h"

#include <QLocale>

#include <functional>
#include <optional>

namespace lexcheck {

using platform::ui::SuggestionSpan;
using platform::ui::SuggestionSpans;

// The spelling kit's checker: asks the system spell checker over the
// channel "lexcheck/spell_check" and leaves out the words of the user's own
// dictionary. A small value: copies share nothing but the test and the
// channel's name, so the field and the composer engine may each hold one.
class AppSpellCheckService {
public:
    using CustomWordTest = std::function<bool(const QString &word)>;

    explicit AppSpellCheckService(CustomWordTest isCustomWord,
                                  platform::MethodChannel channel = platform::MethodChannel(channelName()));

    static QString channelName() { return QStringLiteral("lexcheck/spell_check"); }
    // The language tag the checker is asked in ("en", "pt-PT").
    static QString languageTag(const QLocale &locale);

    // The misspelled spans of `text`, or nullopt when the platform check
    // failed (logged). Never throws.
    QCoro::Task<std::optional<SuggestionSpans>> fetchSpellCheckSuggestions(QLocale locale, QString text) const;

    // The same, as the field's check function in `locale()`'s language.
    platform::ui::SpellCheckFunction checkFunction(std::function<QLocale()> locale) const;

private:
    CustomWordTest m_isCustomWord;
    platform::MethodChannel m_channel;
};

// The reply entries as spans: entries that are not maps, lack a numeric
// start or end, are empty or reach past the text are left out; numbers are
// truncated; a start or end that is present but not a number throws
// FormatException.
SuggestionSpans spansFromReply(const QVariant &reply, qsizetype textLength);

} // namespace lexcheck
