#pragma once

// The JSON body of a live checkpoint: one contiguous stretch of a recording's timeline, from the total the
// service last acknowledged up to a new total, with the ranges and gaps that fill it.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

struct LiveCheckpointBody {
    struct RangePart {
        UUID id;
        std::int64_t startSample = 0;
        std::int64_t endSample = 0;
        std::string sha256;

        bool operator==(const RangePart&) const = default;
    };
    struct GapPart {
        std::int64_t startSample = 0;
        std::int64_t endSample = 0;
        std::string kind;

        bool operator==(const GapPart&) const = default;
    };

    std::int64_t writerEpoch = 0;
    std::int64_t revision = 0;
    std::int64_t fromSample = 0;
    std::int64_t totalSamples = 0;
    std::vector<RangePart> ranges;
    std::vector<GapPart> gaps;
    bool paused = false;
    std::vector<std::string> languageHints;
    std::vector<std::string> vocabulary;

    bool operator==(const LiveCheckpointBody&) const = default;
};

// All nine keys, in the order "revision", "ranges", "gaps", "paused", "vocabulary", "writer_epoch",
// "from_sample", "total_samples", "language_hints"; a range as "id" (upper case), "sha256", "start_sample",
// "end_sample"; a gap as "kind", "start_sample", "end_sample".
nlohmann::ordered_json checkpointJSON(const LiveCheckpointBody& body);

}  // namespace orvan
