#pragma once

// The records in which the recordings service's library replies arrive: the recordings list, the people who
// made recordings, transcript pages with their segments, live draft and glance, and a deletion's impact.
// Decoded strictly (a required key absent, null or of another type fails the whole reply; unknown keys are
// ignored; dates by the service's timestamp rule). ServerRecording is also written for the list cache.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"
#include "base/UUID.h"

namespace orvan {

struct ServerRecording {
    UUID id;
    std::string title;
    std::string phase;
    std::optional<UUID> creatorID;
    TimePoint createdAt;

    bool operator==(const ServerRecording&) const = default;
};

// Reply keys "id", "title", "phase", "creator_id", "created_at" (an internet date-time).
void from_json(const nlohmann::json& json, ServerRecording& recording);
// The list cache's form: upper-case UUIDs, "created_at" as seconds since 2001-01-01, no "creator_id" when none.
nlohmann::json cacheJSON(const ServerRecording& recording);
ServerRecording serverRecordingFromCache(const nlohmann::json& json);

struct ServerTranslation {
    std::string language;
    std::string text;

    bool operator==(const ServerTranslation&) const = default;
};

struct ServerSegment {
    UUID id;
    std::int64_t revision = 0;
    std::string text;
    double startSeconds = 0;
    double endSeconds = 0;
    std::optional<std::string> speaker;
    std::optional<std::string> speakerBinding;
    std::optional<bool> speakerNamed;
    std::optional<std::string> language;
    std::optional<std::vector<ServerTranslation>> translations;

    bool operator==(const ServerSegment&) const = default;
};

struct ServerLiveHypothesis {
    std::string text;
    double startSeconds = 0;
    double endSeconds = 0;

    bool operator==(const ServerLiveHypothesis&) const = default;
};

struct ServerLiveDraft {
    std::string status;
    std::int64_t hypothesisRevision = 0;
    std::vector<ServerLiveHypothesis> hypothesis;

    bool operator==(const ServerLiveDraft&) const = default;
};

struct MeetingGlance {
    struct Speaker {
        std::optional<std::string> binding;
        std::string name;
        double seconds = 0;

        bool operator==(const Speaker&) const = default;
    };

    std::optional<double> durationSeconds;
    std::string timingBasis;
    std::vector<Speaker> speakers;
    std::vector<std::string> languages;
    bool hasOutputs = false;
    std::int64_t decisionCount = 0;
    std::int64_t actionItemCount = 0;

    bool operator==(const MeetingGlance&) const = default;
};

struct ServerTranscriptPage {
    std::optional<bool> canStop;
    UUID id;
    std::string title;
    std::string phase;
    std::int64_t watermark = 0;
    bool canEdit = false;
    std::optional<ServerLiveDraft> live;
    std::optional<bool> canAssistantRead;
    std::optional<MeetingGlance> glance;
    std::optional<TimePoint> createdAt;
    std::vector<ServerSegment> segments;
    std::optional<std::int64_t> nextOffset;

    bool operator==(const ServerTranscriptPage&) const = default;
};

struct RecordingPerson {
    static constexpr std::string_view unassigned = "unassigned";

    std::optional<UUID> id;
    std::string name;

    // How the people filter names the person: "unassigned", or the id in lower case.
    std::string key() const { return id ? id->lowercase() : std::string(unassigned); }

    bool operator==(const RecordingPerson&) const = default;
};

struct RecordingDeletionImpact {
    std::int64_t outputCount = 0;
    std::int64_t chatCount = 0;
    std::optional<double> durationSeconds;

    bool operator==(const RecordingDeletionImpact&) const = default;
};

void from_json(const nlohmann::json& json, ServerTranslation& translation);
void from_json(const nlohmann::json& json, ServerSegment& segment);
void from_json(const nlohmann::json& json, ServerLiveHypothesis& hypothesis);
void from_json(const nlohmann::json& json, ServerLiveDraft& draft);
void from_json(const nlohmann::json& json, MeetingGlance::Speaker& speaker);
void from_json(const nlohmann::json& json, MeetingGlance& glance);
void from_json(const nlohmann::json& json, ServerTranscriptPage& page);
void from_json(const nlohmann::json& json, RecordingPerson& person);
void from_json(const nlohmann::json& json, RecordingDeletionImpact& impact);

}  // namespace orvan
