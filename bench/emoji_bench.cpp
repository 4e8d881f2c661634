// The emoji picker's work, all on the interface thread: building the
// dataset and searching it, each against a plain pass over the same keyword
// strings (the least any build or search must do), and painting a new
// picker's first screenful against an empty page.

#include "app/facetkit/emoji/emoji_dataset.h"
#include "app/facetkit/emoji/emoji_picker_screen.h"
#include "bench_ratios.h"

#include <QApplication>

namespace {

using namespace facetkit;

// Reading every keyword text of the catalogue into a string.
void BM_DecodeKeywordTexts(benchmark::State &state)
{
    const EmojiCatalogue &catalogue = builtInEmojiCatalogue();
    for (auto _ : state) {
        // The lengths are summed and handed to DoNotOptimize so that the compiler cannot drop the
        // decoding as unused work.
        qsizetype total = 0;
        for (const EmojiKeywordRow &row : catalogue.english)
            total += QString::fromUtf8(row.keywords).size();
        for (const EmojiKeywordSet &set : catalogue.localized) {
            for (const EmojiKeywordRow &row : set.rows)
                total += QString::fromUtf8(row.keywords).size();
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_EnsureLoaded(benchmark::State &state)
{
    for (auto _ : state) {
        // A new object each time, so no iteration profits from what the one before loaded. Its
        // destruction falls inside the timed loop too.
        EmojiDataset dataset;
        dataset.ensureLoaded();
        benchmark::DoNotOptimize(dataset.all().size());
    }
}

// One dataset shared by the search and scan benchmarks. They fetch it before their loops, so
// loading it is never part of their times.
const EmojiDataset &loadedDataset()
{
    static EmojiDataset dataset;
    dataset.ensureLoaded();
    return dataset;
}

// Does any English or Russian word hold the query: no scores, no order.
void plainScan(benchmark::State &state, const QString &query)
{
    const EmojiDataset &dataset = loadedDataset();
    const QString russian = QStringLiteral("ru");
    for (auto _ : state) {
        int hits = 0;
        for (const EmojiData &entry : dataset.all()) {
            bool hit = false;
            // After the first match the || skips contains(), but the loop still walks the
            // remaining words.
            for (const QString &word : entry.keywords)
                hit = hit || word.contains(query);
            // An entry without Russian keywords yields an empty list here and is judged by its
            // English words alone.
            for (const QString &word : entry.localizedKeywords.value(russian))
                hit = hit || word.contains(query);
            // Adds 0 or 1, so an entry counts once however many of its words match.
            hits += hit;
        }
        benchmark::DoNotOptimize(hits);
    }
}

void search(benchmark::State &state, const QString &query)
{
    const EmojiDataset &dataset = loadedDataset();
    // The locale is Russian for the English queries as well, in line with plainScan(), which looks
    // through both languages for each query.
    const QLocale locale(QStringLiteral("ru"));
    for (auto _ : state)
        benchmark::DoNotOptimize(dataset.search(query, locale).size());
}

// Each search has a scan with the same query; main() divides their times, so a query has to be
// changed in both.
void BM_SearchS(benchmark::State &state) { search(state, QStringLiteral("s")); }
void BM_ScanS(benchmark::State &state) { plainScan(state, QStringLiteral("s")); }
void BM_SearchSmile(benchmark::State &state) { search(state, QStringLiteral("smile")); }
void BM_ScanSmile(benchmark::State &state) { plainScan(state, QStringLiteral("smile")); }
void BM_SearchRussian(benchmark::State &state) { search(state, QStringLiteral("улыбка")); }
void BM_ScanRussian(benchmark::State &state) { plainScan(state, QStringLiteral("улыбка")); }

// A new picker's first screenful, built and painted, against an empty page
// of the same size.
void BM_PickerFirstScreenful(benchmark::State &state)
{
    // Loaded before the loop, so that building the shared dataset is not charged to the first
    // picker.
    EmojiDataset::instance().ensureLoaded();
    for (auto _ : state) {
        EmojiPickerScreen picker(EmojiPickerL10n{});
        picker.resize(600, 700);
        QCoreApplication::sendPostedEvents(); // the start-up read
        QCoreApplication::processEvents();
        // grab() lays out and paints the widget into a pixmap without showing it on screen. The
        // picker is built and destroyed within the iteration, so both are in the time.
        benchmark::DoNotOptimize(picker.grab().size());
    }
}

void BM_EmptyPage(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget page;
        // Makes the page paint its own background, so the reference includes filling the same 600
        // x 700 area.
        page.setAutoFillBackground(true);
        page.resize(600, 700);
        benchmark::DoNotOptimize(page.grab().size());
    }
}

} // namespace

// The units only change how the library's results are displayed; main() works from timeOf(), which
// is in seconds.
BENCHMARK(BM_DecodeKeywordTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnsureLoaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchSmile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanSmile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchRussian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanRussian)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerFirstScreenful)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPage)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when the platform plug-in is chosen.
    // Without a choice by the caller the widgets are painted off screen, and no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The first name is the subject and the second the reference. Above 1 means the subject is
    // faster, so a build of 4 ms against 2 ms of decoding comes out as 0.5.
    reporter.printRatio("dataset build vs decoding its keyword texts (>1 = faster)", "BM_EnsureLoaded",
                        "BM_DecodeKeywordTexts");
    reporter.printRatio("search \"s\" vs a plain scan of the words", "BM_SearchS", "BM_ScanS");
    reporter.printRatio("search \"smile\" vs a plain scan of the words", "BM_SearchSmile", "BM_ScanSmile");
    reporter.printRatio("search \"улыбка\" (ru) vs a plain scan of the words", "BM_SearchRussian", "BM_ScanRussian");
    reporter.printRatio("picker's first screenful (600 x 700) vs an empty page", "BM_PickerFirstScreenful",
                        "BM_EmptyPage");
    // Seconds times 1e3 gives milliseconds, so 0.0125 prints as 12.50 ms. The targets are only
    // printed beside the figures: missing one does not change the exit code.
    std::printf("%-58s  %.2f ms (target: 100 ms)\n", "picker's first screenful",
                reporter.timeOf("BM_PickerFirstScreenful") * 1e3);
    std::printf("%-58s  %.2f ms (target: 50 ms)\n", "dataset build", reporter.timeOf("BM_EnsureLoaded") * 1e3);
    // Three decimals, because this time is measured in microseconds: 850 of them print as 0.850
    // ms.
    std::printf("%-58s  %.3f ms (target: 2 ms)\n", "search \"s\" (the widest)", reporter.timeOf("BM_SearchS") * 1e3);
    benchmark::Shutdown();
    return 0;
}
