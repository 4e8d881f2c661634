/*
 * Answers the "check" call with the misspelled words of a text, their UTF-16 offsets and
 * replacements. handle() screens the arguments, then passes checkText() to the thread that owns
 * the checker and awaits the result. checkText() has the checker flag words over the whole text,
 * drops those accepted in the language of their own letters, and gathers suggestions for the rest.
 * An exception during checking is logged and becomes an empty list.
 */
#include "plugins/lexcheck/lexcheck_plugin.h"

#include "platform/core/log.h"
#include "plugins/lexcheck/hunspell_spell_checker.h"

#include <exception>

namespace lexcheck {

namespace {

// "ru" as soon as a Cyrillic letter appears, "en" for ASCII letters
// otherwise, else none.
std::optional<QString> scriptLanguage(const QString &word)
{
    // A Latin letter only sets a tentative answer and the scan goes on, so "aж" gives "ru", while
    // "it's" gives "en" and "2024" gives none.
    std::optional<QString> language;
    for (QChar c : word) {
        const char16_t u = c.unicode();
        if (u >= 0x0400 && u <= 0x052F)
            return QStringLiteral("ru");
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            language = QStringLiteral("en");
    }
    return language;
}

// Rethrowing recovers the type of the stored exception, so `error` must not be null.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QVariantList checkText(SpellChecker &checker, const QString &text, const std::optional<QString> &language)
{
    QVariantList answer;
    checker.setAutomaticallyIdentifiesLanguages(true);
    const std::optional<QList<CheckingResult>> results =
        checker.checkString(text, TextRange{0, text.size()}, kSpellingCheck, language);
    if (!results)
        return answer;
    for (const CheckingResult &result : *results) {
        if (result.resultType != kSpellingCheck)
            continue;
        const TextRange range = result.range;
        // Slicing and the reported offsets need a non-empty range inside the text: in a text of 5
        // units, location 3 with length 2 passes (3 + 2 = 5), but length 3 is skipped.
        if (range.location == kNotFound || range.location < 0 || range.length <= 0
            || range.location + range.length > text.size())
            continue;
        const QString word = text.mid(range.location, range.length);
        const std::optional<QString> wordLanguage = scriptLanguage(word);
        // Acceptance in the script's language overrules the flag. A word without Cyrillic or ASCII
        // letters has no such language and stays flagged.
        if (wordLanguage && checker.checkSpelling(word, 0, wordLanguage, false).location == kNotFound)
            continue;

        QStringList suggestions;
        // The first non-empty list wins and lists are not merged: for a Cyrillic word with the
        // hint "de" the order is ru, de, then the checker's own choice.
        for (const std::optional<QString> &guessLanguage : {wordLanguage, language, std::optional<QString>()}) {
            if (std::optional<QStringList> guesses = checker.guesses(range, text, guessLanguage); guesses && !guesses->isEmpty()) {
                suggestions = *guesses;
                break;
            }
        }
        if (suggestions.isEmpty()) {
            const QString correctionLanguage = wordLanguage.value_or(language.value_or(QString()));
            if (std::optional<QString> correction = checker.correction(range, text, correctionLanguage);
                correction && !correction->isEmpty())
                suggestions.append(*correction);
        }
        answer.append(QVariantMap{
            {QStringLiteral("start"), qint64(range.location)},
            {QStringLiteral("end"), qint64(range.location + range.length)},
            {QStringLiteral("suggestions"), suggestions},
        });
    }
    return answer;
}

QCoro::Task<QVariant> LexcheckPlugin::handle(platform::MethodCall call) const
{
    if (call.method != QLatin1String("check"))
        platform::notImplemented(call);
    const QVariantMap arguments =
        call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap() : QVariantMap{};
    const QVariant textValue = arguments.value(QStringLiteral("text"));
    if (textValue.typeId() != QMetaType::QString)
        co_return QVariantList{};
    const QString text = textValue.toString();
    std::optional<QString> language;
    const QVariant languageValue = arguments.value(QStringLiteral("language"));
    // An empty tag counts as absent, so the checker receives nullopt.
    if (languageValue.typeId() == QMetaType::QString && !languageValue.toString().isEmpty())
        language = languageValue.toString();
    if (text.isEmpty())
        co_return QVariantList{};

    // The thread outlives this call even if the plug-in goes meanwhile.
    const std::shared_ptr<SpellCheckThread> thread = m_thread;
    try {
        // The job runs on another thread, so it captures its own copies of the text and language.
        auto checking = thread->run([text, language](SpellChecker &checker) { return checkText(checker, text, language); });
        // Awaiting inside the try brings exceptions thrown by the job to the catch below.
        co_return co_await std::move(checking);
    } catch (...) {
        platform::log(QStringLiteral("LexcheckPlugin"), QStringLiteral("check failed: ") + describe(std::current_exception()));
        co_return QVariantList{};
    }
}

void LexcheckPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    // Only a factory is passed here; the checker itself is built on its thread at the first check.
    const auto plugin = std::make_shared<LexcheckPlugin>(std::make_shared<SpellCheckThread>(
        [] { return std::make_unique<HunspellSpellChecker>(); }));
    registrar.channel(channelName()).setMethodCallHandler([plugin](platform::MethodCall call) {
        return plugin->handle(std::move(call));
    });
}

} // namespace lexcheck
