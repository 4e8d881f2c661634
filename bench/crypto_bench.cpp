// The primitives against their references, in one run:
//  - XChaCha20-Poly1305 seal of 1 MiB: our HChaCha20 + OpenSSL composition
//    against libsodium's own construction (target: at least 2x);
//  - the seed phrase's PBKDF2 (2048 rounds of HMAC-SHA512) per second;
//  - address encode and decode per second.
//   build/bin/crypto_bench
#include "bench_ratios.h"

#include "app/crypto/bech32.h"
#include "app/crypto/bip39.h"
#include "app/crypto/primitives.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

constexpr qsizetype kMiB = 1 << 20;

void BM_SealOurs(benchmark::State &state)
{
    const QByteArray key = corvane::randomBytes(32);
    const QByteArray nonce = corvane::randomBytes(24);
    const QByteArray plain = corvane::randomBytes(kMiB);
    // The 16 extra bytes take the Poly1305 tag. Key, nonce, plaintext and buffer are made before
    // the loop, so only the sealing is timed.
    QByteArray out(kMiB + 16, Qt::Uninitialized);
    for (auto _ : state) {
        corvane::xchacha20Poly1305SealInto(key, nonce, plain, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plaintext only, without the tag, and the library turns the total into a rate: 256
    // iterations make 268,435,456 bytes.
    state.SetBytesProcessed(state.iterations() * kMiB);
}

// Does the same job as BM_SealOurs on inputs of the same sizes. Keep the two in step, because
// main() divides one time by the other.
void BM_SealLibsodium(benchmark::State &state)
{
    const QByteArray key = corvane::randomBytes(32);
    const QByteArray nonce = corvane::randomBytes(24);
    const QByteArray plain = corvane::randomBytes(kMiB);
    QByteArray out(kMiB + 16, Qt::Uninitialized);
    for (auto _ : state) {
        unsigned long long written = 0;
        // The null arguments are the additional data, with length 0, and the secret nonce, which
        // this construction does not use.
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            reinterpret_cast<unsigned char *>(out.data()), &written,
            reinterpret_cast<const unsigned char *>(plain.data()), plain.size(), nullptr, 0, nullptr,
            reinterpret_cast<const unsigned char *>(nonce.data()), reinterpret_cast<const unsigned char *>(key.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void BM_OpenOurs(benchmark::State &state)
{
    const QByteArray key = corvane::randomBytes(32);
    const QByteArray nonce = corvane::randomBytes(24);
    // Sealed once outside the loop, and each iteration opens the same bytes again. The input
    // carries the tag but the output does not, so kMiB bytes are enough for the buffer.
    const QByteArray sealed = corvane::xchacha20Poly1305Seal(key, nonce, corvane::randomBytes(kMiB));
    QByteArray out(kMiB, Qt::Uninitialized);
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::xchacha20Poly1305OpenInto(key, nonce, sealed, out.data()));
    state.SetBytesProcessed(state.iterations() * kMiB);
}

void BM_MnemonicToSeed(benchmark::State &state)
{
    // One phrase serves the whole run, so generating it is not timed.
    const QStringList phrase = corvane::generateMnemonic();
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::mnemonicToSeed(phrase));
}

void BM_AddressEncode(benchmark::State &state)
{
    const QByteArray key = corvane::randomBytes(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::encodeIdentityAddress(key));
}

void BM_AddressDecode(benchmark::State &state)
{
    const QString address = corvane::encodeIdentityAddress(corvane::randomBytes(32));
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::decodeBech32(address));
}

} // namespace

BENCHMARK(BM_SealOurs);
BENCHMARK(BM_SealLibsodium);
BENCHMARK(BM_OpenOurs);
BENCHMARK(BM_MnemonicToSeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddressEncode);
BENCHMARK(BM_AddressDecode);

int main(int argc, char **argv)
{
    // Has to run before the other libsodium calls. It returns 0 on success, 1 if already
    // initialised and -1 on failure, so only a negative result ends the program.
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    bench_ratios::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("XChaCha20-Poly1305 seal 1 MiB, ours vs libsodium", "BM_SealOurs", "BM_SealLibsodium");
    // The time is in seconds whatever unit the benchmark displays, so its inverse is a rate: 0.002
    // s a call prints 500/s. Without a positive time the line is left out, here and for the two
    // below.
    if (const double t = reporter.timeOf("BM_MnemonicToSeed"); t > 0)
        std::printf("%-58s  %.0f/s\n", "seed phrase to seed (PBKDF2-HMAC-SHA512, 2048 rounds)", 1 / t);
    if (const double t = reporter.timeOf("BM_AddressEncode"); t > 0)
        std::printf("%-58s  %.0f/s\n", "address encode", 1 / t);
    if (const double t = reporter.timeOf("BM_AddressDecode"); t > 0)
        std::printf("%-58s  %.0f/s\n", "address decode", 1 / t);
    benchmark::Shutdown();
    return 0;
}
