// The worker's event-stream framing: the same frames (and the same failure) however the body is cut into
// chunks, byte by byte included.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "worker/ai/event_stream.h"

namespace {

// Frames delivered before a failure are compared too, so two cuts agree only when they gave the
// same frames up to the point where reading stopped.
struct Outcome {
    std::vector<orvan::worker::Frame> frames;
    bool failed = false;
    bool operator==(const Outcome&) const = default;
};

Outcome read(const std::vector<std::span<const std::uint8_t>>& pieces) {
    orvan::worker::FrameReader reader;
    Outcome outcome;
    try {
        for (const auto& piece : pieces) {
            reader.feed(orvan::fuzz::text(piece),
                        [&](orvan::worker::Frame frame) { outcome.frames.push_back(std::move(frame)); });
        }
        // Called inside the try, so a failure that shows only at the end of the body sets failed
        // just like one raised by feed.
        reader.finish();
    } catch (const orvan::worker::EventStreamError&) {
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
    std::vector<std::span<const std::uint8_t>> bytes;
    // An empty payload makes no pieces here, while the whole read feeds one empty piece. Both must
    // come out equal, so feeding an empty piece must change nothing.
    for (std::size_t i = 0; i < input.payload.size(); ++i) bytes.push_back(input.payload.subspan(i, 1));
    ORVAN_FUZZ_CHECK(read(bytes) == whole);
    try {
        const std::vector<worker::Frame> frames = worker::frames(fuzz::text(input.payload));
        ORVAN_FUZZ_CHECK(!whole.failed && frames == whole.frames);
    } catch (const worker::EventStreamError&) {
        ORVAN_FUZZ_CHECK(whole.failed);
    }
    return 0;
}
