#pragma once

// The counterpart of event-stream readers: cut pieces of a stream at line feeds with memchr, carrying a partial
// line over to the next piece. Returns the lines found.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

inline std::size_t splitWithMemchr(const std::vector<std::string>& pieces) {
    std::size_t lines = 0;
    std::size_t carried = 0;
    for (const auto& piece : pieces) {
        const char* p = piece.data();
        const char* end = p + piece.size();
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr) {
                carried += static_cast<std::size_t>(end - p);
                break;
            }
            const char* q = static_cast<const char*>(lf);
            benchmark::DoNotOptimize(carried += static_cast<std::size_t>(q - p));
            carried = 0;
            ++lines;
            p = q + 1;
        }
    }
    return lines;
}
