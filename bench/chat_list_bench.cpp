// What a long history costs the message list. Opening a conversation of
// 10,000 messages and one scroll frame through it should cost about what
// they cost for 100: only the rows in view are widgets, so the ratios to an
// empty list (opened, or repainted) of the two sizes should stay within
// 1.5x of each other. The rows are word-wrapped text labels.
//   build/bin/chat_list_bench
#include "app/facetkit/message_list_view.h"

#include "bench_ratios.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using facetkit::MessageListView;

constexpr QSize kWindow(420, 720);
constexpr int kScrollStep = 60;     // three wheel lines, one frame of a brisk scroll
constexpr int kScrollFrom = 1000;   // the scrolled stretch, inside both histories
constexpr int kScrollTo = 3000;

QString textOf(int index)
{
    static const QString words = QStringLiteral(
        "meet me at the station at nine and bring the tickets we talked about yesterday evening "
        "then lunch by the river if the weather holds otherwise the small place near the square ");
    const int length = 12 + (index * 37) % (words.size() - 12);
    return words.left(length);
}

QList<MessageListView::Entry> entriesOf(int count)
{
    QList<MessageListView::Entry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("m%1").arg(i), 48});
    return entries;
}

std::unique_ptr<MessageListView> makeList()
{
    auto view = std::make_unique<MessageListView>();
    view->setBuilder([](const QString &, int index) {
        auto *label = new QLabel(textOf(index));
        label->setWordWrap(true);
        label->setContentsMargins(12, 6, 12, 6);
        return label;
    });
    view->resize(kWindow);
    view->show();
    return view;
}

// One frame: the list and its rows drawn as the window would draw them.
void finishFrame(MessageListView &view)
{
    static QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
}

void open(benchmark::State &state, int count)
{
    const QList<MessageListView::Entry> entries = entriesOf(count);
    for (auto _ : state) {
        auto view = makeList();
        view->setEntries(entries);
        finishFrame(*view);
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void scroll(benchmark::State &state, int count)
{
    auto view = makeList();
    view->setEntries(entriesOf(count));
    view->jumpTo(kScrollFrom);
    int direction = 1;
    for (auto _ : state) {
        if (view->offset() + kScrollStep * direction > kScrollTo ||
            view->offset() + kScrollStep * direction < kScrollFrom)
            direction = -direction;
        view->jumpTo(view->offset() + kScrollStep * direction);
        finishFrame(*view);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_OpenEmpty(benchmark::State &state) { open(state, 0); }
void BM_Open100(benchmark::State &state) { open(state, 100); }
void BM_Open10000(benchmark::State &state) { open(state, 10000); }

void BM_RepaintEmpty(benchmark::State &state)
{
    auto view = makeList();
    view->setEntries({});
    for (auto _ : state)
        finishFrame(*view);
}
void BM_Scroll100(benchmark::State &state) { scroll(state, 100); }
void BM_Scroll10000(benchmark::State &state) { scroll(state, 10000); }

void printCost(const bench_ratios::Reporter &reporter, const char *label, const char *subject, const char *reference)
{
    const double s = reporter.timeOf(subject);
    const double r = reporter.timeOf(reference);
    if (s <= 0 || r <= 0) {
        std::printf("%-58s  (not measured)\n", label);
        return;
    }
    std::printf("%-58s  %.2fx\n", label, s / r);
}

} // namespace

BENCHMARK(BM_OpenEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Open10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCost against the empty list (text rows; lower is cheaper):\n");
    printCost(reporter, "open 100 messages / open an empty list", "BM_Open100", "BM_OpenEmpty");
    printCost(reporter, "open 10,000 messages / open an empty list", "BM_Open10000", "BM_OpenEmpty");
    printCost(reporter, "scroll frame in 100 / repaint of the empty list", "BM_Scroll100", "BM_RepaintEmpty");
    printCost(reporter, "scroll frame in 10,000 / repaint of the empty list", "BM_Scroll10000", "BM_RepaintEmpty");
    std::printf("\n10,000 against 100 (target: within 1.5x):\n");
    printCost(reporter, "open", "BM_Open10000", "BM_Open100");
    printCost(reporter, "scroll frame", "BM_Scroll10000", "BM_Scroll100");
    benchmark::Shutdown();
    return 0;
}
