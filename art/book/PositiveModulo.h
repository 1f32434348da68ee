#pragma once

// The remainder of `value` divided by a positive `modulus`, in [0, modulus) also for negative values: the step
// of a loop that has run `value` steps, backwards included.

#include <cstdint>

namespace orvan {

inline std::int64_t positiveModulo(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

}  // namespace orvan
