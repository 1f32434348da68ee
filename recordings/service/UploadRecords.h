#pragma once

// The replies of the upload path: the recording as the service created it, what it holds of a recording,
// and the receipts of a range, a live checkpoint and a seal. Keys are matched exactly; a required key absent or
// of another type fails the reply; unknown keys are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

struct RemoteRecording {
    std::string recordingID;  // written into paths as the service sent it (one segment)
    std::int64_t writerEpoch = 0;
    std::optional<std::string> phase;
    std::optional<bool> livePreflightRequired;

    static RemoteRecording make(std::string recordingID, std::int64_t writerEpoch,
                                std::optional<std::string> phase = std::nullopt) {
        return RemoteRecording{std::move(recordingID), writerEpoch, std::move(phase), std::nullopt};
    }

    bool operator==(const RemoteRecording&) const = default;
};

struct RangeReceipt {
    UUID rangeID;
    bool durable = false;
    bool committed = false;

    bool operator==(const RangeReceipt&) const = default;
};

struct RemoteCoverage {
    struct Range {
        UUID id;
        std::int64_t startSample = 0;
        std::int64_t endSample = 0;
        std::string sha256;
        bool durable = false;
        bool committed = false;

        bool operator==(const Range&) const = default;
    };
    struct Transcription {
        std::string status;
        std::optional<std::string> stage;
        std::optional<std::string> errorCode;

        bool operator==(const Transcription&) const = default;
    };
    struct LiveCheckpointInfo {
        std::int64_t revision = 0;
        std::int64_t totalSamples = 0;
        bool sealed = false;
        std::optional<std::string> status;
        std::optional<std::string> errorCode;

        // The service holds the checkpoint back: "pending_credit", "blocked" or "needs_recovery".
        bool held() const;

        bool operator==(const LiveCheckpointInfo&) const = default;
    };

    std::optional<std::string> phase;
    std::optional<std::int64_t> writerEpoch;
    std::vector<Range> ranges;
    std::optional<Transcription> transcription;
    std::optional<LiveCheckpointInfo> liveCheckpoint;

    bool operator==(const RemoteCoverage&) const = default;
};

struct LiveCheckpointReceipt {
    std::int64_t revision = 0;
    std::int64_t totalSamples = 0;
    std::optional<std::string> status;
    std::optional<bool> sealed;

    bool operator==(const LiveCheckpointReceipt&) const = default;
};

struct SealReceipt {
    std::string phase;
    std::int64_t revision = 0;

    bool operator==(const SealReceipt&) const = default;
};

// "recording_id", "writer_epoch" (required), "phase", "live_preflight_required".
void from_json(const nlohmann::json& json, RemoteRecording& recording);
// "range_id", "durable", "committed" (all required).
void from_json(const nlohmann::json& json, RangeReceipt& receipt);
void from_json(const nlohmann::json& json, RemoteCoverage::Range& range);
void from_json(const nlohmann::json& json, RemoteCoverage::Transcription& transcription);
void from_json(const nlohmann::json& json, RemoteCoverage::LiveCheckpointInfo& info);
// "phase", "writer_epoch", "ranges" (required, may be empty), "transcription", "live_checkpoint".
void from_json(const nlohmann::json& json, RemoteCoverage& coverage);
void from_json(const nlohmann::json& json, LiveCheckpointReceipt& receipt);
void from_json(const nlohmann::json& json, SealReceipt& receipt);

}  // namespace orvan
