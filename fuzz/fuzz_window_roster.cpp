// The saved window roster: any stored bytes restore a roster (the empty one at worst), and a restored roster,
// once encoded, restores as the same roster.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "windows/roster/WindowRoster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const WindowRoster roster = WindowRoster::restoring(Bytes(data, data + size));
    const std::optional<Bytes> encoded = roster.encoded();
    if (!encoded) return 0;
    ORVAN_FUZZ_CHECK(WindowRoster::restoring(*encoded) == roster);
    return 0;
}
