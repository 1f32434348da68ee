/*
 * Decodes the library replies of the recordings service and converts ServerRecording to and from
 * its cache form. Larger records are built from smaller ones: a transcript page pulls in segments
 * with their translations, a live draft with its hypotheses, and a glance with its speakers, each
 * through its own from_json. A failure in a required nested member ends the decoding of the whole
 * page. The cache pair stands apart from from_json because the two forms write the creation time
 * differently.
 */
#include "recordings/service/LibraryRecords.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/service/ServiceReply.h"

namespace orvan {

// Reads the service's form only. A cache entry has the same key names, but its "created_at" is a
// number and not a timestamp, so it has to go through serverRecordingFromCache.
void from_json(const nlohmann::json& json, ServerRecording& recording) {
    recording.id = requireUUID(json, "id");
    recording.title = jsonRequire<std::string>(json, "title");
    recording.phase = jsonRequire<std::string>(json, "phase");
    recording.creatorID = optionalUUID(json, "creator_id");
    recording.createdAt = requireServiceTime(json, "created_at");
}

// Must stay in step with serverRecordingFromCache, which reads back the same keys. A recording
// created at 2001-01-02 00:00:00 UTC gets "created_at" 86400, one day after the reference date.
nlohmann::json cacheJSON(const ServerRecording& recording) {
    nlohmann::json out = {{"id", recording.id.uppercase()},
                          {"title", recording.title},
                          {"phase", recording.phase},
                          {"created_at", toReferenceSeconds(recording.createdAt)}};
    // Written only when there is a creator; the reader takes the missing key as none.
    if (recording.creatorID) out["creator_id"] = recording.creatorID->uppercase();
    return out;
}

ServerRecording serverRecordingFromCache(const nlohmann::json& json) {
    // Positional: the values follow the declaration order of ServerRecording. Title and phase are
    // both strings, so swapping those members there would still compile and would exchange them
    // here.
    return ServerRecording{requireUUID(json, "id"), jsonRequire<std::string>(json, "title"),
                           jsonRequire<std::string>(json, "phase"), optionalUUID(json, "creator_id"),
                           fromReferenceSeconds(jsonRequire<double>(json, "created_at"))};
}

void from_json(const nlohmann::json& json, ServerTranslation& translation) {
    translation.language = jsonRequire<std::string>(json, "language");
    translation.text = jsonRequire<std::string>(json, "text");
}

void from_json(const nlohmann::json& json, ServerSegment& segment) {
    segment.id = requireUUID(json, "id");
    segment.revision = jsonRequire<std::int64_t>(json, "revision");
    segment.text = jsonRequire<std::string>(json, "text");
    segment.startSeconds = jsonRequire<double>(json, "start_seconds");
    segment.endSeconds = jsonRequire<double>(json, "end_seconds");
    segment.speaker = jsonOptional<std::string>(json, "speaker");
    segment.speakerBinding = jsonOptional<std::string>(json, "speaker_binding");
    // An empty value means the service did not say, which is not the same as false.
    segment.speakerNamed = jsonOptional<bool>(json, "speaker_named");
    segment.language = jsonOptional<std::string>(json, "language");
    // An absent list and an empty list stay distinct, and they compare unequal.
    segment.translations = jsonOptional<std::vector<ServerTranslation>>(json, "translations");
}

void from_json(const nlohmann::json& json, ServerLiveHypothesis& hypothesis) {
    hypothesis.text = jsonRequire<std::string>(json, "text");
    hypothesis.startSeconds = jsonRequire<double>(json, "start_seconds");
    hypothesis.endSeconds = jsonRequire<double>(json, "end_seconds");
}

// The list itself is required, so a draft with no hypotheses has to carry an empty array.
void from_json(const nlohmann::json& json, ServerLiveDraft& draft) {
    draft.status = jsonRequire<std::string>(json, "status");
    draft.hypothesisRevision = jsonRequire<std::int64_t>(json, "hypothesis_revision");
    draft.hypothesis = jsonRequire<std::vector<ServerLiveHypothesis>>(json, "hypothesis");
}

void from_json(const nlohmann::json& json, MeetingGlance::Speaker& speaker) {
    speaker.binding = jsonOptional<std::string>(json, "binding");
    speaker.name = jsonRequire<std::string>(json, "name");
    speaker.seconds = jsonRequire<double>(json, "seconds");
}

void from_json(const nlohmann::json& json, MeetingGlance& glance) {
    // May be missing even though the speakers' own seconds are required.
    glance.durationSeconds = jsonOptional<double>(json, "duration_seconds");
    glance.timingBasis = jsonRequire<std::string>(json, "timing_basis");
    glance.speakers = jsonRequire<std::vector<MeetingGlance::Speaker>>(json, "speakers");
    glance.languages = jsonRequire<std::vector<std::string>>(json, "languages");
    glance.hasOutputs = jsonRequire<bool>(json, "has_outputs");
    glance.decisionCount = jsonRequire<std::int64_t>(json, "decision_count");
    glance.actionItemCount = jsonRequire<std::int64_t>(json, "action_item_count");
}

void from_json(const nlohmann::json& json, ServerTranscriptPage& page) {
    page.canStop = jsonOptional<bool>(json, "can_stop");
    page.id = requireUUID(json, "id");
    page.title = jsonRequire<std::string>(json, "title");
    page.phase = jsonRequire<std::string>(json, "phase");
    page.watermark = jsonRequire<std::int64_t>(json, "watermark");
    page.canEdit = jsonRequire<bool>(json, "can_edit");
    page.live = jsonOptional<ServerLiveDraft>(json, "live");
    page.canAssistantRead = jsonOptional<bool>(json, "can_assistant_read");
    page.glance = jsonOptional<MeetingGlance>(json, "glance");
    // Optional here, whereas an entry of the recordings list fails without it.
    page.createdAt = optionalServiceTime(json, "created_at");
    page.segments = jsonRequire<std::vector<ServerSegment>>(json, "segments");
    // Empty when the reply gives no further offset; an offset of 0 would still count as a value.
    page.nextOffset = jsonOptional<std::int64_t>(json, "next_offset");
}

void from_json(const nlohmann::json& json, RecordingPerson& person) {
    // Without an id the person's key() is "unassigned"; the name is required either way.
    person.id = optionalUUID(json, "id");
    person.name = jsonRequire<std::string>(json, "name");
}

void from_json(const nlohmann::json& json, RecordingDeletionImpact& impact) {
    impact.outputCount = jsonRequire<std::int64_t>(json, "output_count");
    impact.chatCount = jsonRequire<std::int64_t>(json, "chat_count");
    impact.durationSeconds = jsonOptional<double>(json, "duration_seconds");
}

}  // namespace orvan
