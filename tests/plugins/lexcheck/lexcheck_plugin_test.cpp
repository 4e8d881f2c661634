/*
 * Checks how the plug-in turns a spell checker's raw findings into the answer of its "check"
 * method, with fakes in place of dictionaries. Each test wraps a checker factory in a
 * SpellCheckThread, hands that to the plug-in and waits for the answer with runSync. The table
 * test feeds in prepared findings and compares both the answer and the order of the calls the fake
 * wrote down: the whole text first, then for a finding a re-check by script, guesses, and a
 * correction as the last resort. The others cover unreadable arguments, a checker that throws, and
 * the thread the checks run on.
 */
#include "plugins/lexcheck/lexcheck_plugin.h"

#include "platform/core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSet>
#include <QThread>

using namespace lexcheck;
using platform::MethodCall;
using testing_support::runSync;

namespace {

// The dash keeps a missing language apart from an empty one, which matters in the call log:
// guesses are asked with no language, a correction with ''.
QString languageKey(const std::optional<QString> &language)
{
    return language ? *language : QStringLiteral("-");
}

// A checker that answers from tables and writes down every call.
struct FakeChecker final : SpellChecker {
    // Empty by default, which means the checker has no results to give.
    std::optional<QList<CheckingResult>> results;
    QSet<QString> flaggedIn;              // "ru|word": the one-language check flags it
    QMap<QString, QStringList> guessTable; // "en|word" ("-|word": no language)
    QMap<QString, QString> corrections;    // "en|word"
    QStringList calls;
    // Makes checkString throw; the other methods ignore it.
    bool fail = false;

    void setAutomaticallyIdentifiesLanguages(bool on) override { calls.append(on ? "auto on" : "auto off"); }
    std::optional<QList<CheckingResult>> checkString(const QString &, TextRange range, quint64 types,
                                                     const std::optional<QString> &hint) override
    {
        if (fail)
            throw std::runtime_error("checker broke");
        calls.append(QStringLiteral("text %1+%2 types %3 hint %4").arg(range.location).arg(range.length).arg(types).arg(languageKey(hint)));
        return results;
    }
    TextRange checkSpelling(const QString &text, qsizetype start, const std::optional<QString> &language, bool wrap) override
    {
        // " wrap" is added only when wrapping is asked for, so an expected line without it also
        // checks that wrap was false.
        calls.append(QStringLiteral("recheck %1 %2 from %3%4").arg(languageKey(language), text).arg(start).arg(wrap ? " wrap" : ""));
        // Flags the whole text or nothing, which suits a re-check that gets the single word as its
        // text. A location of kNotFound means the word is accepted.
        return flaggedIn.contains(languageKey(language) + "|" + text) ? TextRange{0, text.size()} : TextRange{kNotFound, 0};
    }
    std::optional<QStringList> guesses(TextRange range, const QString &text, const std::optional<QString> &language) override
    {
        // Cut out by the range, so a wrong range shows up as a wrong word in the call log.
        const QString word = text.mid(range.location, range.length);
        calls.append(QStringLiteral("guess %1 %2").arg(languageKey(language), word));
        const QString key = languageKey(language) + "|" + word;
        // A missing key gives no value, while a key with an empty list gives that empty list; the
        // cases use both.
        if (!guessTable.contains(key))
            return std::nullopt;
        return guessTable.value(key);
    }
    std::optional<QString> correction(TextRange range, const QString &text, const QString &language) override
    {
        const QString word = text.mid(range.location, range.length);
        calls.append(QStringLiteral("correct '%1' %2").arg(language, word));
        const QString key = language + "|" + word;
        if (!corrections.contains(key))
            return std::nullopt;
        return corrections.value(key);
    }
};

CheckingResult spelling(qsizetype location, qsizetype length)
{
    return CheckingResult{kSpellingCheck, TextRange{location, length}};
}

QVariantMap answerEntry(qint64 start, qint64 end, QStringList suggestions)
{
    return {{"start", start}, {"end", end}, {"suggestions", suggestions}};
}

} // namespace

TEST(LexcheckPlugin, AnswersTheCheckersFindingsAsTheTableSays)
{
    // One row: what the checker finds, what was asked, and what must come back.
    struct Case {
        const char *name;
        QString text;
        std::optional<QString> language;
        std::function<void(FakeChecker &)> setUp;
        QVariantList expected;
        QStringList expectedCalls; // empty: not compared
    };
    // A word with a Cyrillic letter is re-checked in ru, otherwise one with a Latin letter in en,
    // and one with neither is not re-checked. Guesses are asked in the script's language, then the
    // request's, then none, stopping at the first non-empty list. Positions count UTF-16 units: in
    // the first row the six letters of the Russian word and a space put "hello" at 7.
    const Case cases[] = {
        {"Latin word in a Russian sentence accepted by English", "Привет hello мир", "ru",
         [](FakeChecker &c) { c.results = QList{spelling(7, 5)}; },
         {},
         {"auto on", "text 0+16 types 2 hint ru", "recheck en hello from 0"}},
        {"Latin word in a Russian sentence that English flags too", "Привет helo мир", "ru",
         [](FakeChecker &c) {
             // English flags the word as well and has guesses for it, so neither another language
             // nor a correction is asked.
             c.results = QList{spelling(7, 4)};
             c.flaggedIn = {"en|helo"};
             c.guessTable["en|helo"] = QStringList{"hello", "help"};
         },
         {answerEntry(7, 11, {"hello", "help"})},
         {"auto on", "text 0+15 types 2 hint ru", "recheck en helo from 0", "guess en helo"}},
        {"mixed letters, Latin first, re-checked in Russian", "mирр", "en",
         [](FakeChecker &c) {
             // No table holds guesses or a correction for this word, so the whole chain is walked
             // and the word is still reported, with an empty list.
             c.results = QList{spelling(0, 4)};
             c.flaggedIn = {"ru|mирр"};
         },
         {answerEntry(0, 4, {})},
         {"auto on", "text 0+4 types 2 hint en", "recheck ru mирр from 0", "guess ru mирр", "guess en mирр",
          "guess - mирр", "correct 'ru' mирр"}},
        {"mixed letters, Cyrillic first, re-checked in Russian", "рaз", "en",
         [](FakeChecker &c) { c.results = QList{spelling(0, 3)}; },
         {},
         {"auto on", "text 0+3 types 2 hint en", "recheck ru рaз from 0"}},
        {"token without Cyrillic or Latin letters: no re-check, guesses none, request, none", "αβγ", "fr",
         [](FakeChecker &c) {
             // Without a script language the first guess is asked with none, and the last one asks
             // the same again. The correction then falls back to the request's language, fr.
             c.results = QList{spelling(0, 3)};
             c.corrections["fr|αβγ"] = "abc";
         },
         {answerEntry(0, 3, {"abc"})},
         {"auto on", "text 0+3 types 2 hint fr", "guess - αβγ", "guess fr αβγ", "guess - αβγ", "correct 'fr' αβγ"}},
        {"no language at all: correction asked with the empty language", "123", std::nullopt,
         [](FakeChecker &c) { c.results = QList{spelling(0, 3)}; },
         {answerEntry(0, 3, {})},
         {"auto on", "text 0+3 types 2 hint -", "guess - 123", "guess - 123", "guess - 123", "correct '' 123"}},
        {"request guesses serve when the script's are empty, no correction asked", "Ѯѯѯ word", "en",
         [](FakeChecker &c) {
             c.results = QList{spelling(0, 3)};
             c.flaggedIn = {"ru|Ѯѯѯ"};
             // An empty list, not a missing one: both send the search on to the request's
             // language.
             c.guessTable["ru|Ѯѯѯ"] = QStringList{};
             c.guessTable["en|Ѯѯѯ"] = QStringList{"Ok"};
         },
         {answerEntry(0, 3, {"Ok"})},
         {"auto on", "text 0+8 types 2 hint en", "recheck ru Ѯѯѯ from 0", "guess ru Ѯѯѯ", "guess en Ѯѯѯ"}},
        {"an empty correction is no suggestion", "zzz", "en",
         [](FakeChecker &c) {
             c.results = QList{spelling(0, 3)};
             c.flaggedIn = {"en|zzz"};
             // The correction is present but empty, so the answer must hold an empty list and not
             // a list with one empty string.
             c.corrections["en|zzz"] = "";
         },
         {answerEntry(0, 3, {})}, {}},
        {"two words in text order, other kinds and bad ranges skipped", "teh adn x", "en",
         [](FakeChecker &c) {
             // The text is 9 units long. Only 0+3 and 4+3 survive: the others have another kind,
             // no location, no length, an end at 10 for 8+2, or a start before the text.
             c.results = QList{spelling(0, 3), CheckingResult{4, TextRange{0, 3}}, spelling(kNotFound, 3),
                               spelling(4, 0), spelling(8, 2), spelling(-2, 3), spelling(4, 3)};
             c.flaggedIn = {"en|teh", "en|adn"};
             c.guessTable["en|teh"] = QStringList{"the"};
             c.guessTable["en|adn"] = QStringList{"and", "ad"};
         },
         {answerEntry(0, 3, {"the"}), answerEntry(4, 7, {"and", "ad"})}, {}},
        {"no results from the checker", "fine words", "en", [](FakeChecker &c) { c.results = std::nullopt; }, {}, {}},
        {"empty language counts as none", "αβγ", "", [](FakeChecker &c) { c.results = QList{spelling(0, 3)}; },
         {answerEntry(0, 3, {})},
         {"auto on", "text 0+3 types 2 hint -", "guess - αβγ", "guess - αβγ", "guess - αβγ", "correct '' αβγ"}},
    };
    for (const Case &c : cases) {
        // A new fake for each row, so its call log starts empty; declared before the plug-in, it
        // also outlives it.
        FakeChecker checker;
        c.setUp(checker);
        // Through the plug-in, so that argument reading is part of the case.
        auto *shared = &checker;
        // The factory must give up ownership of what it makes, so it hands over this thin relay
        // while the fake stays on the test's stack, where its call log can be read afterwards.
        struct Forward final : SpellChecker {
            FakeChecker *to;
            explicit Forward(FakeChecker *to) : to(to) {}
            void setAutomaticallyIdentifiesLanguages(bool on) override { to->setAutomaticallyIdentifiesLanguages(on); }
            std::optional<QList<CheckingResult>> checkString(const QString &t, TextRange r, quint64 k, const std::optional<QString> &h) override { return to->checkString(t, r, k, h); }
            TextRange checkSpelling(const QString &t, qsizetype s, const std::optional<QString> &l, bool w) override { return to->checkSpelling(t, s, l, w); }
            std::optional<QStringList> guesses(TextRange r, const QString &t, const std::optional<QString> &l) override { return to->guesses(r, t, l); }
            std::optional<QString> correction(TextRange r, const QString &t, const QString &l) override { return to->correction(r, t, l); }
        };
        LexcheckPlugin plugin(std::make_shared<SpellCheckThread>([shared] { return std::make_unique<Forward>(shared); }));
        QVariantMap arguments{{"text", c.text}};
        // No language leaves the key out altogether, while the row with "" sends an empty string;
        // both must reach the checker as no language.
        if (c.language)
            arguments.insert("language", *c.language);
        const QVariant answer = runSync(plugin.handle(MethodCall{"check", arguments}));
        EXPECT_EQ(answer.toList(), c.expected) << c.name;
        if (!c.expectedCalls.isEmpty()) {
            EXPECT_EQ(checker.calls, c.expectedCalls) << c.name;
        }
    }
}

TEST(LexcheckPlugin, ArgumentsItCannotReadAnswerAnEmptyListAndOtherMethodsAreNotImplemented)
{
    LexcheckPlugin plugin(std::make_shared<SpellCheckThread>([] {
        auto fake = std::make_unique<FakeChecker>();
        fake->fail = true; // never reached by these calls
        return fake;
    }));
    // In turn: no arguments, a list instead of a map, a text that is no string, no text, and an
    // empty text.
    const QVariant cases[] = {
        QVariant(),
        QVariantList{"teh"},
        QVariantMap{{"text", 5}},
        QVariantMap{{"language", "en"}},
        QVariantMap{{"text", ""}, {"language", "en"}},
    };
    for (const QVariant &arguments : cases) {
        const QVariant answer = runSync(plugin.handle(MethodCall{"check", arguments}));
        // The type is checked on its own because an invalid QVariant also turns into an empty
        // list.
        EXPECT_EQ(answer.typeId(), QMetaType::QVariantList);
        EXPECT_TRUE(answer.toList().isEmpty());
    }
    // The text is readable here, so the error can only come from the method's name.
    EXPECT_THROW(runSync(plugin.handle(MethodCall{"guess", QVariantMap{{"text", "teh"}}})), platform::MissingPluginException);
}

TEST(LexcheckPlugin, ACheckerFailureAnswersAnEmptyListNeverAnError)
{
    LexcheckPlugin plugin(std::make_shared<SpellCheckThread>([] {
        auto fake = std::make_unique<FakeChecker>();
        // The exception is thrown inside checkString, on the checker's thread, and must not reach
        // the caller.
        fake->fail = true;
        return fake;
    }));
    const QVariant answer = runSync(plugin.handle(MethodCall{"check", QVariantMap{{"text", "teh"}}}));
    // Comparing with a QVariant that holds a list also rules out an answer without a value.
    EXPECT_EQ(answer, QVariant(QVariantList{}));
}

TEST(LexcheckPlugin, RunsEveryCheckOnItsOneThread)
{
    // The set and the mutex are declared before the checker's thread and the plug-in, so the
    // pointers given to the checker stay valid as long as those two exist.
    QSet<QThread *> threads;
    QMutex mutex;
    struct Recording final : SpellChecker {
        QSet<QThread *> *threads;
        QMutex *mutex;
        // The lock keeps the set intact even if calls were to arrive from several threads, which
        // is the very failure this test looks for.
        void note() { QMutexLocker lock(mutex); threads->insert(QThread::currentThread()); }
        void setAutomaticallyIdentifiesLanguages(bool) override { note(); }
        // One finding that the re-check flags again and that has a guess leads a check through
        // every method but the correction, which is not needed once a guess is there.
        std::optional<QList<CheckingResult>> checkString(const QString &, TextRange, quint64, const std::optional<QString> &) override { note(); return QList{spelling(0, 1)}; }
        TextRange checkSpelling(const QString &, qsizetype, const std::optional<QString> &, bool) override { note(); return {0, 1}; }
        std::optional<QStringList> guesses(TextRange, const QString &, const std::optional<QString> &) override { note(); return QStringList{"a"}; }
        std::optional<QString> correction(TextRange, const QString &, const QString &) override { note(); return std::nullopt; }
    };
    auto thread = std::make_shared<SpellCheckThread>([&] {
        auto checker = std::make_unique<Recording>();
        checker->threads = &threads;
        checker->mutex = &mutex;
        return checker;
    });
    LexcheckPlugin plugin(thread);
    // Several checks in a row, so that a new thread for each would make the set grow past one.
    for (int i = 0; i < 4; ++i)
        runSync(plugin.handle(MethodCall{"check", QVariantMap{{"text", "x"}}}));
    EXPECT_EQ(threads.size(), 1);
    // The work must also stay off the thread that asks, not merely on a single one.
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
}
