// The service's event-stream framing (ServerEventBytes over ServerEventParser), as the follower and the
// platform client run it: the same bytes give the same events and the same failure however they are cut into
// chunks, byte by byte included.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/service/ServerEventBytes.h"
#include "fuzz/FuzzInput.h"

namespace {

struct Outcome {
    std::vector<orvan::ServerEvent> events;
    std::optional<orvan::ServerEventBytes::Failure::Case> failure;
    bool operator==(const Outcome&) const = default;
};

template <class Pieces>
Outcome frame(const Pieces& pieces) {
    orvan::ServerEventBytes framing;
    Outcome outcome;
    try {
        for (const auto& piece : pieces) {
            framing.forEach(piece, [&](const orvan::ServerEventView& view) { outcome.events.push_back(view.event()); });
        }
    } catch (const orvan::ServerEventBytes::Failure& failure) {
        outcome.failure = failure.value;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const fuzz::Seeded input = fuzz::seeded(data, size);
    const Outcome whole = frame(std::vector<std::span<const std::uint8_t>>{input.payload});
    ORVAN_FUZZ_CHECK(frame(fuzz::split(input.payload, input.seed)) == whole);

    std::vector<std::span<const std::uint8_t>> bytes;
    for (std::size_t i = 0; i < input.payload.size(); ++i) bytes.push_back(input.payload.subspan(i, 1));
    ORVAN_FUZZ_CHECK(frame(bytes) == whole);

    // The collecting form gives the same events when nothing fails.
    ServerEventBytes framing;
    try {
        const std::vector<ServerEvent> events = framing.append(input.payload);
        ORVAN_FUZZ_CHECK(!whole.failure && events == whole.events);
    } catch (const ServerEventBytes::Failure& failure) {
        ORVAN_FUZZ_CHECK(whole.failure == failure.value);
    }
    // Events hold UTF-8 text only.
    for (const ServerEvent& event : whole.events) {
        ORVAN_FUZZ_CHECK(isWellFormedUTF8(event.kind) && isWellFormedUTF8(event.data));
    }
    return 0;
}
