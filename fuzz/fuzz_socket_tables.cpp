// The kernel's TCP socket tables (/proc/net/tcp, /proc/net/tcp6), read to find who listens on a loopback port:
// any text gives a list of owners, each once, and the same list on both address choices' common part.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/net/LoopbackListeners.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view table = fuzz::text(data, size);
    for (int port : {8090, 0, 65535}) {
        const auto ipv4 = LoopbackListeners::parse(table, port, LoopbackListeners::Addresses::ipv4);
        const auto both = LoopbackListeners::parse(table, port, LoopbackListeners::Addresses::ipv4AndIPv6);
        for (uid_t uid : ipv4) {
            ORVAN_FUZZ_CHECK(std::ranges::count(ipv4, uid) == 1);
            ORVAN_FUZZ_CHECK(std::ranges::find(both, uid) != both.end());
        }
    }
    return 0;
}
