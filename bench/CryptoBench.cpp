// AES-256-GCM sealing of 32,000-byte ranges: our API against raw OpenSSL EVP on the same buffers, with the
// same key and a fresh random nonce per range. The ratio counter is ours / raw throughput (goal >= 0.9).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "os/crypto/Crypto.h"

namespace {

using orvan::Bytes;
namespace crypto = orvan::crypto;

constexpr std::size_t kRange = 32000;
// One pass seals 16 consecutive slices of the source, 512,000 bytes in all; the last slice starts
// at 480,000.
constexpr std::size_t kRanges = 16;

struct Fixture {
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    Bytes source = crypto::randomBytes(kRange * kRanges);
    // Room for a single sealed range: each seal overwrites the one before. RawSealer puts nonce,
    // ciphertext and tag here, so the overhead has to cover both nonce and tag.
    Bytes out = Bytes(kRange + crypto::kAESGCMOverhead);
};

// Built on the first call and shared by the benchmarks, which each fetch it before their loop, so
// making the key and the random source is not timed.
Fixture& fixture() {
    static Fixture value;
    return value;
}

// Our API: one call per range into a reused output buffer.
void sealOurs(Fixture& f) {
    for (std::size_t i = 0; i < kRanges; ++i) {
        crypto::sealAESGCMInto(f.key, f.source.data() + i * kRange, kRange, f.out);
        benchmark::DoNotOptimize(f.out.data());
    }
}

// What a careful direct OpenSSL user writes: one context, re-initialised per range.
class RawSealer {
public:
    RawSealer() : ctx_(EVP_CIPHER_CTX_new()) {
        if (ctx_ == nullptr) throw std::runtime_error("EVP_CIPHER_CTX_new");
    }
    ~RawSealer() { EVP_CIPHER_CTX_free(ctx_); }

    void seal(Fixture& f) {
        for (std::size_t i = 0; i < kRanges; ++i) {
            // The nonce leads, the ciphertext follows, and the tag lands at cipher + kRange,
            // because GCM ciphertext is as long as its plaintext.
            std::uint8_t* nonce = f.out.data();
            std::uint8_t* cipher = nonce + crypto::kAESGCMNonceSize;
            int length = 0;
            // The chain stops at the first call that fails, and its order matters: the nonce is
            // filled before the init reads it, and the tag can be fetched only after the final
            // call. No IV length is set, so OpenSSL takes its default of 12 nonce bytes.
            bool ok =
                RAND_bytes(nonce, static_cast<int>(crypto::kAESGCMNonceSize)) == 1 &&
                EVP_EncryptInit_ex(ctx_, EVP_aes_256_gcm(), nullptr, f.key.data(), nonce) == 1 &&
                EVP_EncryptUpdate(ctx_, cipher, &length, f.source.data() + i * kRange, static_cast<int>(kRange)) == 1 &&
                EVP_EncryptFinal_ex(ctx_, cipher + length, &length) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(crypto::kAESGCMTagSize),
                                    cipher + kRange) == 1;
            if (!ok) throw std::runtime_error("raw AES-GCM seal failed");
            benchmark::DoNotOptimize(f.out.data());
        }
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

void BM_SealAESGCM_Ours(benchmark::State& state) {
    state.SetLabel("not yet run by the app: crypto::sealAESGCMInto");
    Fixture& f = fixture();
    for (auto _ : state) sealOurs(f);
    // Counts plaintext only, without nonces and tags: 1,000 iterations give 512,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRange * kRanges));
}
BENCHMARK(BM_SealAESGCM_Ours);

void BM_SealAESGCM_RawOpenSSL(benchmark::State& state) {
    state.SetLabel("baseline: raw OpenSSL EVP AES-256-GCM");
    Fixture& f = fixture();
    // Made outside the loop, so allocating the context is not timed.
    RawSealer raw;
    for (auto _ : state) raw.seal(f);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRange * kRanges));
}
BENCHMARK(BM_SealAESGCM_RawOpenSSL);

// Both in alternation within one run, so that frequency changes and noise hit them alike.
void BM_SealAESGCM_Ratio(benchmark::State& state) {
    state.SetLabel("not yet run by the app: crypto::sealAESGCMInto against raw OpenSSL EVP");
    using Clock = std::chrono::steady_clock;
    Fixture& f = fixture();
    RawSealer raw;
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto start = Clock::now();
        sealOurs(f);
        // One reading ends our share and starts the raw one.
        const auto middle = Clock::now();
        raw.seal(f);
        const auto end = Clock::now();
        ours += middle - start;
        theirs += end - middle;
    }
    const double bytes = static_cast<double>(state.iterations()) * kRange * kRanges;
    const double oursSeconds = std::chrono::duration<double>(ours).count();
    const double rawSeconds = std::chrono::duration<double>(theirs).count();
    // Without measurable time on both sides the counters are left out, which avoids dividing by
    // zero.
    if (oursSeconds > 0 && rawSeconds > 0) {
        state.counters["ours_bytes_per_second"] = bytes / oursSeconds;
        state.counters["raw_bytes_per_second"] = bytes / rawSeconds;
        // The byte counts cancel, so throughput ours / raw equals time raw / ours: 2.0 s raw
        // against 2.5 s ours gives 0.8.
        state.counters["ratio_ours_over_raw"] = rawSeconds / oursSeconds;
    }
}
BENCHMARK(BM_SealAESGCM_Ratio);

}  // namespace

BENCHMARK_MAIN();
