#pragma once

// Secure random numbers from the kernel (getrandom(2)).

#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"

namespace orvan {

// n bytes from getrandom(2), retried on EINTR and short reads. Throws orvan::Error when the kernel
// refuses (never returns weaker randomness).
Bytes secureRandomBytes(std::size_t n);

// Fills [data, data + n) the same way.
void secureRandomFill(void* data, std::size_t n);

std::uint64_t secureRandomUInt64();

// Uniform in [0, 1), 53 bits of precision.
double secureRandomUnit();

}  // namespace orvan
