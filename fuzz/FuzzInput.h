#pragma once
// Helpers shared by the fuzz targets: cutting one input into chunks in a way the input itself decides, and
// stopping the run loudly when a property does not hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace orvan::fuzz {

// The input as text.
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Cuts `bytes` into pieces whose lengths come from a small generator seeded by `seed`: every seed gives
// another split of the same bytes (empty pieces included), so the fuzzer explores the splits too.
inline std::vector<std::span<const std::uint8_t>> split(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    std::vector<std::span<const std::uint8_t>> pieces;
    std::uint64_t state = seed | 1;
    std::size_t at = 0;
    while (at < bytes.size()) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Mostly short pieces, now and then an empty or a long one.
        const std::size_t length = (state & 0x30) == 0 ? (state >> 8) % 257 : (state >> 8) % 5;
        const std::size_t take = std::min(length, bytes.size() - at);
        pieces.push_back(bytes.subspan(at, take));
        at += take;
    }
    return pieces;
}

// The first up to eight bytes as a seed; the rest is the payload.
struct Seeded {
    std::uint64_t seed = 0;
    std::span<const std::uint8_t> payload;
};
inline Seeded seeded(const std::uint8_t* data, std::size_t size) {
    Seeded out;
    const std::size_t head = size < 8 ? size : 8;
    for (std::size_t i = 0; i < head; ++i) out.seed = (out.seed << 8) | data[i];
    out.payload = std::span<const std::uint8_t>(data + head, size - head);
    return out;
}

inline std::string_view text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A property that must hold for every input: prints what failed and aborts, so libFuzzer keeps the input.
#define ORVAN_FUZZ_CHECK(condition)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

}  // namespace orvan::fuzz
