// The strict codecs against Qt's own lenient ones over the same bytes: the
// extra checks (alphabet, padding, canonical form; whole-text UTF-8 check)
// should cost a small factor, not an order of magnitude.
//   build/bin/platform_bench
#include "platform/core/codecs.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <benchmark/benchmark.h>

namespace {

// The fixed seed gives both base64 decoders the same bytes in every run. The buffer starts
// uninitialised and is filled in whole 32-bit words, so n must be a multiple of 4; kSize makes
// 262,144 words.
QByteArray randomBytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), n / 4);
    return bytes;
}

// Appends whole samples, so no multi-byte character is cut and the text stays valid UTF-8. It can
// run past n by less than one sample.
QByteArray utf8Text(qsizetype n)
{
    const QByteArray sample = QStringLiteral("Grüße, мир, سلام, 世界 🙂 plain ascii text. ").toUtf8();
    QByteArray text;
    while (text.size() < n)
        text += sample;
    return text;
}

constexpr qsizetype kSize = 1 << 20;

void BM_Base64DecodeQt(benchmark::State &state)
{
    const QByteArray text = randomBytes(kSize).toBase64();
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromBase64(text));
    // Counts the encoded input, not the decoded output: 1,048,576 random bytes become 1,398,104
    // base64 characters. The strict run counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_Base64DecodeStrict(benchmark::State &state)
{
    const QByteArray text = randomBytes(kSize).toBase64();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::tryDecodeBase64(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_Utf8DecodeQt(benchmark::State &state)
{
    const QByteArray text = utf8Text(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Decodes the same valid text as the Qt run, so it measures the full check and not an early
// rejection.
void BM_Utf8DecodeStrict(benchmark::State &state)
{
    const QByteArray text = utf8Text(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::tryDecodeUtf8(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

BENCHMARK(BM_Base64DecodeQt);
BENCHMARK(BM_Base64DecodeStrict);
BENCHMARK(BM_Utf8DecodeQt);
BENCHMARK(BM_Utf8DecodeStrict);
BENCHMARK_MAIN();
