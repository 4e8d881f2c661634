// The spell-check plug-in on the system's dictionaries: one whole check of a
// ~300-word English message with 10 misspellings against the same message
// spelt right (what the suggestions cost), with suggestions computed afresh
// and remembered from an earlier check, and the first load of the English
// and the Russian dictionary.
//   build/bin/lexcheck_bench
#include "bench_ratios.h"
#include "plugins/lexcheck/hunspell_spell_checker.h"
#include "plugins/lexcheck/lexcheck_plugin.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using lexcheck::HunspellSpellChecker;

namespace {

// Cycled in order to fill the message: 51 entries, so 300 words are five full rounds and the first
// 45 again. Each word must be known to the English dictionary, since a single flagged one makes
// the count check in checkMessage fail and skips the benchmark.
const char *const kWords[] = {
    "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while", "we", "were", "talking",
    "about", "our", "plans", "for", "next", "summer", "and", "everyone", "agreed", "that", "a", "long",
    "walk", "along", "river", "would", "be", "pleasant", "before", "dinner", "with", "friends", "family",
    "message", "sent", "yesterday", "evening", "arrived", "safely", "this", "morning", "so", "please",
    "read", "it", "when", "you", "have", "time",
};
// Ten entries, a count that the loop in message() and the expected number in checkMessage() both
// repeat as a literal 10; the three have to change together.
const char *const kMisspelt[] = {"teh", "recieve", "wierd", "definately", "seperate",
                                 "occured", "untill", "begining", "tommorow", "acheive"};
constexpr int kWordCount = 300;

QString message(bool misspelt)
{
    QStringList words;
    for (int i = 0; i < kWordCount; ++i)
        words.append(QString::fromLatin1(kWords[i % std::size(kWords)]));
    if (misspelt) {
        // Replaces words in place, so both messages keep 300 words. The positions run 15, 43, 71
        // and so on to 15 + 9 * 28 = 267, spread through the text and inside the list; a larger
        // step or more entries must still end below kWordCount.
        for (int i = 0; i < 10; ++i)
            words[15 + i * 28] = QString::fromLatin1(kMisspelt[i]);
    }
    return words.join(QLatin1Char(' ')) + QLatin1Char('.');
}

void checkMessage(benchmark::State &state, bool misspelt, int cacheSize)
{
    // A cacheSize of 0 is used for the fresh-suggestion runs and 4096 for the remembered one. Both
    // dictionaries are loaded before timing starts, so loading stays out of the check's figures.
    HunspellSpellChecker checker(HunspellSpellChecker::Options{QStringLiteral("/usr/share/hunspell"), cacheSize});
    if (!checker.load(QStringLiteral("en")) || !checker.load(QStringLiteral("ru"))) {
        state.SkipWithError("the dictionaries are not installed");
        return;
    }
    const QString text = message(misspelt);
    const qsizetype expected = misspelt ? 10 : 0;
    // This untimed check proves the message gives exactly 10 or 0 findings before anything is
    // measured. With a cache it is also the earlier check whose suggestions the timed loop then
    // finds remembered.
    if (lexcheck::checkText(checker, text, QStringLiteral("en")).size() != expected) {
        state.SkipWithError("the message is not flagged as expected");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(lexcheck::checkText(checker, text, QStringLiteral("en")));
}

void BM_CheckSpeltRight(benchmark::State &state) { checkMessage(state, false, 0); }
void BM_CheckTenMisspelt(benchmark::State &state) { checkMessage(state, true, 0); }
void BM_CheckTenMisspeltRemembered(benchmark::State &state) { checkMessage(state, true, 4096); }

void firstLoad(benchmark::State &state, const char *language)
{
    for (auto _ : state) {
        // A new checker each round, so that no round reuses a dictionary loaded by the one before;
        // building and destroying it counts in the time.
        HunspellSpellChecker checker;
        if (!checker.load(QString::fromLatin1(language)))
            state.SkipWithError("the dictionary is not installed");
    }
}

void BM_FirstLoadEnglish(benchmark::State &state) { firstLoad(state, "en"); }
void BM_FirstLoadRussian(benchmark::State &state) { firstLoad(state, "ru"); }

} // namespace

BENCHMARK(BM_CheckSpeltRight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTenMisspelt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTenMisspeltRemembered)->Unit(benchmark::kMillisecond);
// The fixed iteration count becomes part of the reported name, which is why main looks these two
// up with "/iterations:3" and the others by their bare names.
BENCHMARK(BM_FirstLoadEnglish)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstLoadRussian)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    std::printf("%-58s  %.1f ms\n", "check of 300 words spelt right", reporter.timeOf("BM_CheckSpeltRight") * 1e3);
    std::printf("%-58s  %.1f ms\n", "check of 300 words, 10 misspelt, fresh suggestions",
                reporter.timeOf("BM_CheckTenMisspelt") * 1e3);
    std::printf("%-58s  %.1f ms\n", "check of 300 words, 10 misspelt, remembered suggestions",
                reporter.timeOf("BM_CheckTenMisspeltRemembered") * 1e3);
    const double clean = reporter.timeOf("BM_CheckSpeltRight");
    // The clean time is the divisor of both ratios, so without a positive one they are left out.
    if (clean > 0) {
        std::printf("%-58s  %.1fx\n", "price of suggestions (10 misspelt / spelt right)",
                    reporter.timeOf("BM_CheckTenMisspelt") / clean);
        std::printf("%-58s  %.1fx\n", "remembered suggestions (10 misspelt / spelt right)",
                    reporter.timeOf("BM_CheckTenMisspeltRemembered") / clean);
    }
    std::printf("%-58s  %.0f ms\n", "first load of en_US", reporter.timeOf("BM_FirstLoadEnglish/iterations:3") * 1e3);
    std::printf("%-58s  %.0f ms\n", "first load of ru_RU", reporter.timeOf("BM_FirstLoadRussian/iterations:3") * 1e3);
    benchmark::Shutdown();
    return 0;
}
