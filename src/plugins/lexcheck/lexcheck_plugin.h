#pragma once

#include "platform/channels/method_channel.h"
#include "plugins/lexcheck/spell_check_thread.h"

#include <QVariantList>

#include <memory>

namespace lexcheck {

// The native half of the system spell checker: answers the channel
// "lexcheck/spell_check". Method "check" with {text, language?} answers the
// misspelled words of the text as [{start, end, suggestions}] in UTF-16
// offsets; it never answers an error (a failure answers an empty list).
class LexcheckPlugin {
public:
    explicit LexcheckPlugin(std::shared_ptr<SpellCheckThread> thread) : m_thread(std::move(thread)) {}

    static QString channelName() { return QStringLiteral("lexcheck/spell_check"); }
    // Creates the channel on the registrar's messenger and installs a
    // plug-in over the system dictionaries as its handler.
    static void registerWith(const platform::PluginRegistrar &registrar);

    // Answers one call, exactly once; the checking runs on the thread.
    QCoro::Task<QVariant> handle(platform::MethodCall call) const;

private:
    std::shared_ptr<SpellCheckThread> m_thread;
};

// The whole answer for `text` on `checker`: the words its automatic
// identification flags, each re-checked in the language of its letters
// (Cyrillic: ru, else Latin: en) and given the checker's guesses.
QVariantList checkText(SpellChecker &checker, const QString &text, const std::optional<QString> &language);

} // namespace lexcheck
