#pragma once

// Mixes one more hash value into a running seed, for hashes of records made of several fields.

#include <cstddef>

namespace orvan {

inline std::size_t hashCombine(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace orvan
