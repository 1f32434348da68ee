/*
 * Draws bytes from the kernel with getrandom; the bytes, integer and fraction helpers all go
 * through secureRandomFill, which either fills the whole buffer or throws.
 */
#include "base/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/Error.h"

namespace orvan {

void secureRandomFill(void* data, std::size_t n) {
    auto* out = static_cast<unsigned char*>(data);
    std::size_t filled = 0;
    while (filled < n) {
        const ssize_t got = ::getrandom(out + filled, n - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(std::string("secure random bytes unavailable: ") + std::strerror(errno));
        }
        // A call may deliver fewer bytes than asked for, so the loop resumes after those already
        // written.
        filled += static_cast<std::size_t>(got);
    }
}

Bytes secureRandomBytes(std::size_t n) {
    Bytes out(n);
    if (n > 0) secureRandomFill(out.data(), n);
    return out;
}

std::uint64_t secureRandomUInt64() {
    std::uint64_t value = 0;
    secureRandomFill(&value, sizeof value);
    return value;
}

// A double holds 53 bits exactly, so nothing rounds up to 1: the largest result is 1 - 2^-53.
double secureRandomUnit() {
    // The top 53 bits as a multiple of 2^-53: uniform in [0, 1).
    return static_cast<double>(secureRandomUInt64() >> 11) * 0x1.0p-53;
}

}  // namespace orvan
