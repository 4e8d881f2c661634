// Parsing outside JSON must stay linear in its size whatever its shape. The
// hostile shape: objects nested 120 deep, each holding a deep member and then
// a growing list of members, so that an ordered object which copies its
// members on growth copies the deep part again and again. The reference is a
// flat line of the same size; the two should be within 2x of each other.
// The library's own parser is measured on a 1 MiB line of each shape for
// comparison (at 16 MiB it takes minutes).
//   build/bin/json_bench
#include "bench_ratios.h"
#include "platform/core/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int kLevels = 120;
constexpr int kMembersPerLevel = 16;

// {"a":{"a":…{"a":[{},{},…],"s0":0,…,"s15":0}…,"s0":0,…},"s0":0,…}
QByteArray shapedLine(qsizetype size)
{
    QByteArray tail;
    for (int i = 0; i < kMembersPerLevel; ++i)
        tail += ",\"s" + QByteArray::number(i) + "\":0";
    tail += '}';
    const QByteArray head = QByteArray("{\"a\":").repeated(kLevels);
    const qsizetype fixed = head.size() + tail.size() * kLevels + 2;
    const qsizetype items = qMax<qsizetype>(1, (size - fixed) / 3);
    QByteArray line;
    line.reserve(size + 8);
    line += head;
    line += '[';
    for (qsizetype i = 0; i < items; ++i)
        line += i ? ",{}" : "{}";
    line += ']';
    line += tail.repeated(kLevels);
    return line;
}

QByteArray flatLine(qsizetype size)
{
    const qsizetype items = qMax<qsizetype>(1, (size - 2) / 3);
    QByteArray line;
    line.reserve(size + 8);
    line += '[';
    for (qsizetype i = 0; i < items; ++i)
        line += i ? ",{}" : "{}";
    line += ']';
    return line;
}

const QByteArray &line(bool shaped, qsizetype size)
{
    static std::map<std::pair<bool, qsizetype>, QByteArray> lines;
    auto &text = lines[{shaped, size}];
    if (text.isEmpty())
        text = shaped ? shapedLine(size) : flatLine(size);
    return text;
}

void BM_Parse(benchmark::State &state)
{
    const QByteArray &text = line(state.range(0) != 0, state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::parseJson(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_LibraryParse(benchmark::State &state)
{
    const QByteArray &text = line(state.range(0) != 0, state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Json::parse(text.begin(), text.end()));
    state.SetBytesProcessed(state.iterations() * text.size());
}

constexpr qsizetype kSmall = qsizetype(1) << 20;
constexpr qsizetype kLarge = qsizetype(16) << 20;

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // range(0): 1 for the hostile shape, 0 for the flat line; range(1): bytes.
    for (const qsizetype size : {kSmall, kLarge}) {
        for (const int shaped : {0, 1}) {
            benchmark::RegisterBenchmark("BM_Parse", BM_Parse)
                ->Args({shaped, size})
                ->Unit(benchmark::kMillisecond)
                ->Iterations(size == kLarge ? 3 : 10);
        }
    }
    for (const int shaped : {0, 1})
        benchmark::RegisterBenchmark("BM_LibraryParse", BM_LibraryParse)
            ->Args({shaped, kSmall})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%d levels of %d members each; times as long as the flat line of the same size:\n", kLevels,
                kMembersPerLevel);
    const auto name = [](const char *bench, int shaped, qsizetype size, int iterations) {
        return std::string(bench) + "/" + std::to_string(shaped) + "/" + std::to_string(size) + "/iterations:" +
               std::to_string(iterations);
    };
    // printRatio gives reference / subject: the shaped line's time over the flat one's.
    reporter.printRatio("parseJson, 16 MiB", name("BM_Parse", 0, kLarge, 3), name("BM_Parse", 1, kLarge, 3));
    reporter.printRatio("parseJson, 1 MiB", name("BM_Parse", 0, kSmall, 10), name("BM_Parse", 1, kSmall, 10));
    reporter.printRatio("the library's own parser, 1 MiB", name("BM_LibraryParse", 0, kSmall, 1),
                        name("BM_LibraryParse", 1, kSmall, 1));
    benchmark::Shutdown();
    return 0;
}
