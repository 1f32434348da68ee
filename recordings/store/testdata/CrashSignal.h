#pragma once

// The numbered signal of the crash writer: loud everywhere, and each sample tells its own position.

#include <cstdint>

#include "recordings/store/Identity.h"

namespace orvan::testing {

inline std::int16_t crashSample(std::int64_t position) {
    return static_cast<std::int16_t>(1000 + (position * 37) % 30000);
}

inline Identity crashIdentity() { return Identity{"crash-user", "crash-workspace"}; }

}  // namespace orvan::testing
