// Message rendering against the plain text of the same message, and the
// preview text of a chat list row. Rendering runs on the interface thread,
// so the worst message at the size limit must fit in one frame.

#include "app/facetkit/markdown/message_markdown.h"
#include "app/facetkit/markdown/message_text_span.h"
#include "app/facetkit/tokens.h"
#include "bench_ratios.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QTextDocument>

namespace {

using namespace facetkit;

constexpr qreal kWidth = 360; // a bubble's text width

// Repeats the block until there are at least 1,024 characters, then cuts to exactly 1,024, so the
// text may end in the middle of some markup.
QString typicalMessage()
{
    const QString block = QStringLiteral(
        "## Plans for **Saturday**\n\n"
        "Meet at the _station_ at 9, then ++lunch++ near www.example.com. Bring `cash`.\n\n"
        "> Don't forget the tickets!\n\n"
        "- bread\n- cheese\n  - the soft one\n- [x] wine\n\n"
        "| who | what |\n|---|---:|\n| Ann | 12 |\n| Bo | 7 |\n\n");
    QString text;
    while (text.size() < 1024)
        text += block;
    return text.left(1024);
}

// Markup as dense and as deep as the size limit lets a message be.
QString worstMessage()
{
    const qsizetype limit = MarkdownLimits::maxSourceLength;
    // Forty repeats of a quote holding a list item nest 80 levels deep. The blank line ends that
    // nesting, and the lines after it supply the density.
    QString text = QStringLiteral("> - ").repeated(40) + QStringLiteral("deep\n\n");
    const QString line = QStringLiteral("- **a** _b_ ++c++ `d` [e](https://x.example) f@x.example\n");
    // Adds whole lines only while they fit, so the text comes close to the limit without passing
    // it.
    while (text.size() + line.size() <= limit)
        text += line;
    return text;
}

// The colours are fixed and the link handler is empty, because nothing here is clicked.
MessageSpan render(const QString &text)
{
    const TextStyle base{platform::ui::Theme::font(platform::ui::TextRole::bodyMedium), Qt::black};
    return MessageMarkdown::toTextSpan(text, base, QColor(0, 0, 0, 26), Qt::black, Qt::magenta, QColor(255, 0, 255, 26),
                                       Qt::darkMagenta, [](const MessageLink &) {});
}

// The caller builds the text once, outside the timed loop. Each round then makes a new document,
// and asking for its size forces the layout, which Qt may otherwise put off.
void renderAndLayOut(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        MessageSpan span = render(text);
        span.document->setTextWidth(kWidth);
        benchmark::DoNotOptimize(span.document->size());
    }
}

// The baseline uses the same font, width and text, with the markup characters shown as they are.
// It also makes a new document each round, so the difference is what the markup costs.
void plainAndLayOut(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        QTextDocument document;
        document.setDefaultFont(platform::ui::Theme::font(platform::ui::TextRole::bodyMedium));
        document.setPlainText(text);
        document.setTextWidth(kWidth);
        benchmark::DoNotOptimize(document.size());
    }
}

void BM_RenderTypical(benchmark::State &state) { renderAndLayOut(state, typicalMessage()); }
void BM_PlainTypical(benchmark::State &state) { plainAndLayOut(state, typicalMessage()); }
void BM_RenderWorst(benchmark::State &state) { renderAndLayOut(state, worstMessage()); }
void BM_PlainWorst(benchmark::State &state) { plainAndLayOut(state, worstMessage()); }

// Times the stripping alone, with no document or layout.
void BM_Strip(benchmark::State &state)
{
    const QString text = typicalMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageMarkdown::strip(text));
}

} // namespace

BENCHMARK(BM_RenderTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWorst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWorst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strip)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Must be set before QApplication is built, which picks its platform plugin then. A platform
    // already chosen in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The reporter finds the times by these strings, so they must match the registered function
    // names, and the benchmarks must have run first.
    reporter.printRatio("render 1 KiB message vs plain text (>1 = faster)", "BM_RenderTypical", "BM_PlainTypical");
    reporter.printRatio("render worst message at the size limit vs plain text", "BM_RenderWorst", "BM_PlainWorst");
    // The time comes in seconds, so 0.012 prints as 12.00 ms; the strip line below multiplies by
    // 1e6 for microseconds.
    std::printf("%-58s  %.2f ms (one frame: 16 ms)\n", "worst message at the size limit",
                reporter.timeOf("BM_RenderWorst") * 1e3);
    std::printf("%-58s  %.1f us (target: 50 us)\n", "strip of a 1 KiB message", reporter.timeOf("BM_Strip") * 1e6);
    benchmark::Shutdown();
    return 0;
}
