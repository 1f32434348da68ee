#pragma once

// Cuts a recording's stored timeline into live checkpoint bodies (from the acknowledged mark up to as far as
// the service durably holds a contiguous stretch), into the ranges still waiting for upload or transcription,
// and into sections for display. Pure functions of a manifest.
//
// The store keeps a manifest's ranges and its gaps each in timeline order (it only appends at the end), so
// next() finds the mark by binary search and walks on from there, in time proportional to the parts it takes,
// not to the whole timeline.

#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "base/UUID.h"
#include "recordings/service/LiveCheckpointBody.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan::LiveCheckpointPlan {

// The most ranges, and separately the most gaps, one body carries.
inline constexpr std::size_t partLimit = 256;

struct Part {
    std::variant<AudioRange, TimelineGap> kind;
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool isRange() const { return std::holds_alternative<AudioRange>(kind); }
    bool operator==(const Part&) const = default;
};

// A run of ranges not yet committed.
struct Section {
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;
    std::int64_t total = 0;
    std::int64_t sent = 0;  // of them, held durably by the service

    bool allSent() const { return sent == total; }
    std::int64_t samples() const { return endSample - startSample; }
    bool operator==(const Section&) const = default;
};

struct Waiting {
    std::vector<AudioRange> waitingUpload;         // not durable
    std::vector<AudioRange> waitingTranscription;  // durable, not committed

    bool operator==(const Waiting&) const = default;
};

// The timeline: ranges then gaps, stably sorted by start (a range stays ahead of a gap at the same sample).
std::vector<Part> parts(const RecordingManifest& manifest);

// The next checkpoint from `acknowledged`: durable ranges and gaps that continue the covered stretch without a
// hole, at most partLimit of each; none when it would say nothing new (same end, same paused flag).
std::optional<LiveCheckpointBody> next(const RecordingManifest& manifest, const std::set<UUID>& durable,
                                       const LiveCheckpointMark& acknowledged, bool paused, bool pausedAcknowledged,
                                       std::int64_t writerEpoch);

Waiting waiting(const RecordingManifest& manifest);

// Uncommitted ranges grouped while the distance from one to the next is at most `split` samples.
std::vector<Section> sections(const RecordingManifest& manifest, std::int64_t split);

}  // namespace orvan::LiveCheckpointPlan
