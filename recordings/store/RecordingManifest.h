#pragma once

// What a recording is on this machine: its owner, title, capture and processing states, the audio it holds as
// ranges, the spans without audio as gaps, and what the service has confirmed. A timeline is counted in samples
// at the manifest's sampleRate; every span is half-open [startSample, endSample).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/store/Identity.h"

namespace orvan {

enum class CaptureState { recording, paused, stopped, interrupted, importing };
enum class ProcessingState {
    pending,
    waitingForAccess,
    waitingForNetwork,
    waitingForCredit,
    waitingForService,
    complete,
    needsAttention,
};

std::string_view toString(CaptureState state);
std::string_view toString(ProcessingState state);
// The stored value exactly (case-sensitive); nullopt for anything else.
std::optional<CaptureState> parseCaptureState(std::string_view text);
std::optional<ProcessingState> parseProcessingState(std::string_view text);

// One stretch of stored audio.
struct AudioRange {
    UUID id;
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;
    std::string sha256;        // 64 lowercase hexadecimal digits of the range's bytes
    std::optional<bool> held;  // true: the bytes live in HeldAudio, not in a file

    // The range's file in the recording folder: the upper-case UUID and ".sealed".
    std::string filename() const { return id.uppercase() + ".sealed"; }
    std::int64_t sampleCount() const { return endSample - startSample; }

    bool operator==(const AudioRange&) const = default;
};

// A stretch of the timeline without stored audio. The kinds the system writes are "pause", "silence", "lost"
// and "suspended"; any other kind is kept as read.
struct TimelineGap {
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;
    std::string kind;

    bool operator==(const TimelineGap&) const = default;
};

namespace gapkind {
inline constexpr std::string_view pause = "pause";
inline constexpr std::string_view silence = "silence";
inline constexpr std::string_view lost = "lost";
inline constexpr std::string_view suspended = "suspended";
}  // namespace gapkind

// The last live checkpoint the service acknowledged.
struct LiveCheckpointMark {
    std::int64_t revision = 0;
    std::int64_t totalSamples = 0;

    bool operator==(const LiveCheckpointMark&) const = default;
};

struct RecordingManifest {
    UUID id;
    Identity identity;
    std::string title;
    TimePoint createdAt;
    std::int64_t sampleRate = 16000;
    // Rises by one with every range, silence or gap added, every capture-state change, queueing change,
    // recovery mark and deletion of pending audio; receipts and checkpoints refer to it.
    std::int64_t revision = 0;
    std::int64_t writerEpoch = 1;
    CaptureState capture = CaptureState::recording;
    ProcessingState processing = ProcessingState::pending;
    std::vector<AudioRange> ranges;
    std::vector<TimelineGap> gaps;
    std::optional<std::int64_t> totalSamples;
    std::set<UUID> durableRangeIDs;
    std::set<UUID> committedRangeIDs;
    bool deletedLocally = false;
    std::optional<std::string> lastError;
    std::optional<bool> serverCompletionConfirmed;
    bool localAudioRemoved = false;
    std::optional<UUID> serverRecordingID;
    std::optional<TimePoint> liveEndsAt;
    std::optional<std::vector<std::string>> calendarAttendees;
    std::optional<std::string> calendarEventTitle;
    std::optional<std::int64_t> sharedSourceBytes;
    std::optional<TimePoint> sharedOpenedAt;
    std::optional<std::string> importedSourceName;
    std::optional<bool> importDecodeComplete;
    std::optional<bool> liveCapture;
    std::optional<LiveCheckpointMark> liveCheckpoint;
    std::optional<std::string> liveError;
    std::optional<bool> recordedOffline;
    std::optional<bool> queuedForTranscription;

    static RecordingManifest make(UUID id, Identity identity, std::string title, TimePoint createdAt,
                                  std::int64_t sampleRate);

    // The larger of the last range's end and the last gap's end (0 for none): where the next write starts.
    std::int64_t endSample() const;
    bool isLive() const { return liveCapture.value_or(false); }
    // Whether this held copy may be replaced by `candidate`.
    bool acceptsUpdate(const RecordingManifest& candidate) const;
    // Stopped with its length set, confirmed complete by the service, every range durable and committed, and
    // neither deleted here nor recorded offline: its audio may leave this machine.
    bool canRemoveAudio() const;
};

// What a manifest's ranges add up to, in one pass over them: their samples, the durable ones (the service holds
// them) and their samples, and whether every range is durable (so with no ranges).
struct RangeFacts {
    std::int64_t samples = 0;
    std::int64_t durableRanges = 0;
    std::int64_t durableSamples = 0;
    bool allDurable = true;
    bool operator==(const RangeFacts&) const = default;
};
RangeFacts rangeFactsOf(const RecordingManifest& manifest);

void to_json(nlohmann::ordered_json& j, const AudioRange& range);
void from_json(const nlohmann::json& j, AudioRange& range);
void to_json(nlohmann::ordered_json& j, const TimelineGap& gap);
void from_json(const nlohmann::json& j, TimelineGap& gap);
void to_json(nlohmann::ordered_json& j, const LiveCheckpointMark& mark);
void from_json(const nlohmann::json& j, LiveCheckpointMark& mark);
void to_json(nlohmann::ordered_json& j, const RecordingManifest& manifest);
void from_json(const nlohmann::json& j, RecordingManifest& manifest);

// The stored JSON text of a manifest, and back (JsonError on anything the strict reading refuses).
std::string encodeManifest(const RecordingManifest& manifest);
RecordingManifest decodeManifest(std::string_view text);

}  // namespace orvan
