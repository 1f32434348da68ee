// The launcher gateway's own event reader of an operation stream: the same events (and the same failure)
// whether the body comes in one piece, in any chunks or byte by byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "launcher/gateway/GatewayEventReader.h"
#include "launcher/gateway/PlatformError.h"

namespace {

struct Outcome {
    std::vector<orvan::GatewayEvent> events;
    bool failed = false;
    bool operator==(const Outcome&) const = default;
};

Outcome read(const std::vector<std::span<const std::uint8_t>>& pieces) {
    orvan::GatewayEventReader reader;
    Outcome outcome;
    try {
        for (const auto& piece : pieces) reader.feed(piece, outcome.events);
    } catch (const orvan::PlatformError&) {
        outcome.failed = true;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const fuzz::Seeded input = fuzz::seeded(data, size);
    const Outcome whole = read({input.payload});
    ORVAN_FUZZ_CHECK(read(fuzz::split(input.payload, input.seed)) == whole);

    GatewayEventReader reader;
    Outcome single;
    try {
        for (const std::uint8_t byte : input.payload) {
            if (auto event = reader.feed(byte)) single.events.push_back(std::move(*event));
        }
    } catch (const PlatformError&) {
        single.failed = true;
    }
    ORVAN_FUZZ_CHECK(single == whole);
    return 0;
}
