/*
 * Decodes the service's upload replies from JSON into records, through from_json overloads that
 * nlohmann-style conversion finds by argument type. Fields read with jsonRequire or requireUUID
 * make decoding throw when they are missing, while jsonOptional fields may be left out. Members
 * are assigned one at a time, so a throw part way leaves the target record partly filled.
 */
#include "recordings/service/UploadRecords.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/service/ServiceReply.h"

namespace orvan {

// status is optional, and an empty optional equals none of these texts, so a checkpoint without a
// status is not held. Any status not listed here also gives false.
bool RemoteCoverage::LiveCheckpointInfo::held() const {
    return status == "pending_credit" || status == "blocked" || status == "needs_recovery";
}

void from_json(const nlohmann::json& json, RemoteRecording& recording) {
    // Kept as the text the service sent, not parsed as a UUID, so ids such as "abc-def" are
    // accepted and their letter case survives.
    recording.recordingID = jsonRequire<std::string>(json, "recording_id");
    recording.writerEpoch = jsonRequire<std::int64_t>(json, "writer_epoch");
    recording.phase = jsonOptional<std::string>(json, "phase");
    recording.livePreflightRequired = jsonOptional<bool>(json, "live_preflight_required");
}

void from_json(const nlohmann::json& json, RangeReceipt& receipt) {
    receipt.rangeID = requireUUID(json, "range_id");
    receipt.durable = jsonRequire<bool>(json, "durable");
    receipt.committed = jsonRequire<bool>(json, "committed");
}

void from_json(const nlohmann::json& json, RemoteCoverage::Range& range) {
    // Parsed as a UUID, so the letter case of the reply does not matter when ids are compared.
    range.id = requireUUID(json, "id");
    range.startSample = jsonRequire<std::int64_t>(json, "start_sample");
    range.endSample = jsonRequire<std::int64_t>(json, "end_sample");
    range.sha256 = jsonRequire<std::string>(json, "sha256");
    range.durable = jsonRequire<bool>(json, "durable");
    range.committed = jsonRequire<bool>(json, "committed");
}

void from_json(const nlohmann::json& json, RemoteCoverage::Transcription& transcription) {
    transcription.status = jsonRequire<std::string>(json, "status");
    transcription.stage = jsonOptional<std::string>(json, "stage");
    transcription.errorCode = jsonOptional<std::string>(json, "error_code");
}

void from_json(const nlohmann::json& json, RemoteCoverage::LiveCheckpointInfo& info) {
    info.revision = jsonRequire<std::int64_t>(json, "revision");
    info.totalSamples = jsonRequire<std::int64_t>(json, "total_samples");
    info.sealed = jsonRequire<bool>(json, "sealed");
    info.status = jsonOptional<std::string>(json, "status");
    info.errorCode = jsonOptional<std::string>(json, "error_code");
}

void from_json(const nlohmann::json& json, RemoteCoverage& coverage) {
    coverage.phase = jsonOptional<std::string>(json, "phase");
    coverage.writerEpoch = jsonOptional<std::int64_t>(json, "writer_epoch");
    // The one required member: an empty array is a valid answer, but a reply without "ranges"
    // throws instead of looking like a recording with nothing uploaded.
    coverage.ranges = jsonRequire<std::vector<RemoteCoverage::Range>>(json, "ranges");
    // Optional as a whole, yet once the object is present its own required fields apply, such as
    // "status" here and "revision" in the live checkpoint.
    coverage.transcription = jsonOptional<RemoteCoverage::Transcription>(json, "transcription");
    coverage.liveCheckpoint = jsonOptional<RemoteCoverage::LiveCheckpointInfo>(json, "live_checkpoint");
}

void from_json(const nlohmann::json& json, LiveCheckpointReceipt& receipt) {
    receipt.revision = jsonRequire<std::int64_t>(json, "revision");
    receipt.totalSamples = jsonRequire<std::int64_t>(json, "total_samples");
    receipt.status = jsonOptional<std::string>(json, "status");
    // Stays empty when the reply does not mention it, which is distinct from an explicit false.
    receipt.sealed = jsonOptional<bool>(json, "sealed");
}

void from_json(const nlohmann::json& json, SealReceipt& receipt) {
    receipt.phase = jsonRequire<std::string>(json, "phase");
    receipt.revision = jsonRequire<std::int64_t>(json, "revision");
}

}  // namespace orvan
