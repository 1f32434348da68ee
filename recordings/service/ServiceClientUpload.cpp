/*
 * Drives one recording through its life on the service: it is created, optionally prepared for
 * live capture, fed with checkpoints or audio ranges, and finally sealed, stopped or given up. The
 * public methods are plain functions that either build a request and pass it on, or hand a copy of
 * the client to a coroutine in the unnamed namespace. Those coroutines take their parameters by
 * value, so a returned task does not refer to the caller's client or arguments. The writer epoch
 * from the remote recording or the manifest goes along with preparing, uploading and sealing.
 */
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/service/PathSegment.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/RecordingError.h"

namespace orvan {

namespace {

// Four hours, or 14400 seconds: the length assumed for a live recording when the prepare reply
// names no end.
constexpr double kDefaultLiveSeconds = 4 * 60 * 60;

// The reply of a live preparation.
struct Ready {
    std::string status;
    std::optional<TimePoint> endsAt;
};

void from_json(const nlohmann::json& json, Ready& ready) {
    ready.status = jsonRequire<std::string>(json, "status");
    ready.endsAt = optionalServiceTime(json, "ends_at");
}

// The id passes through pathSegment, but `rest` is appended as it is, so it must bring its own
// leading slash and be fit for a URL already. With "/seal" the path ends in the id followed by
// /seal.
std::string remoteRecordingPath(std::string_view id, std::string_view rest) {
    return "api/v1/recordings/" + ServiceClient::pathSegment(id) + std::string(rest);
}

Task<std::optional<TimePoint>> prepare(ServiceClient client, RemoteRecording remote, std::string token) {
    // An absent flag counts as false. No request is sent then, and the empty result means that no
    // end time is known.
    if (!remote.livePreflightRequired.value_or(false)) co_return std::nullopt;
    const nlohmann::json body = {{"writer_epoch", remote.writerEpoch}, {"wait_seconds", 3}};
    HTTPRequest request =
        client.jsonRequest(remoteRecordingPath(remote.recordingID, "/live/prepare"), token, "POST", body);
    // Taken before the await, so that the time spent waiting for the reply does not push back the
    // assumed end. Sent at 10:00:00 and answered at 10:00:03 without an end, the recording is
    // taken to end at 14:00:00.
    const TimePoint sent = client.now();
    const Ready ready = co_await client.response<Ready>(std::move(request));
    // All three states count as success, so a returned end time does not mean that the service is
    // ready yet. Any other status is treated as an unavailable service.
    if (ready.status != "ready" && ready.status != "preparing" && ready.status != "waiting_capacity")
        throw ServiceError::unavailable();
    co_return ready.endsAt.value_or(
        sent + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(kDefaultLiveSeconds)));
}

Task<RemoteCoverage> coverageOf(ServiceClient client, std::string recordingID, std::string token) {
    co_return co_await client.response<RemoteCoverage>(
        client.makeRequest(remoteRecordingPath(recordingID, "/coverage"), token));
}

Task<void> sealed(ServiceClient client, RecordingManifest manifest, std::string recordingID, std::int64_t writerEpoch,
                  std::string token, std::string nativeAuthorization) {
    // The body below dereferences the total, so a manifest without one is refused before a request
    // is built.
    if (!manifest.totalSamples) throw RecordingError(RecordingError::Kind::invalidTransition);
    // Made as an array on purpose: a default json value is null, and a manifest without ranges or
    // gaps would then send null instead of an empty list.
    nlohmann::json ranges = nlohmann::json::array();
    for (const AudioRange& range : manifest.ranges) {
        // The id is in upper case here and in the path of uploadRequest, so both calls name a
        // range by the same text.
        ranges.push_back({{"id", range.id.uppercase()},
                          {"start_sample", range.startSample},
                          {"end_sample", range.endSample},
                          {"sha256", range.sha256}});
    }
    nlohmann::json gaps = nlohmann::json::array();
    for (const TimelineGap& gap : manifest.gaps)
        gaps.push_back({{"start_sample", gap.startSample}, {"end_sample", gap.endSample}, {"kind", gap.kind}});
    const nlohmann::json body = {{"recording_id", recordingID},
                                 {"writer_epoch", writerEpoch},
                                 {"revision", manifest.revision},
                                 {"sample_rate", manifest.sampleRate},
                                 {"total_samples", *manifest.totalSamples},
                                 {"ranges", std::move(ranges)},
                                 {"gaps", std::move(gaps)}};
    HTTPRequest request = client.jsonRequest(remoteRecordingPath(recordingID, "/seal"), token, "POST", body);
    request.headers.set("X-Native-Authorization", nativeAuthorization);
    (void)co_await client.response<SealReceipt>(std::move(request));
}

Task<void> givenUp(ServiceClient client, RecordingManifest manifest, std::string token,
                   std::string nativeAuthorization) {
    // Without a server id there is nothing on the service to give up, and the task ends without a
    // call.
    if (!manifest.serverRecordingID) co_return;
    const UUID remote = *manifest.serverRecordingID;
    try {
        if (manifest.isLive()) {
            co_await client.stopLive(remote, token);
        } else {
            // Copied before the manifest is moved: the order in which call arguments are evaluated
            // is not fixed, so reading the epoch inside the call could read a moved-from manifest.
            // The server id above is copied out for the same reason.
            const std::int64_t epoch = manifest.writerEpoch;
            co_await sealed(client, std::move(manifest), ServiceClient::recordingSegment(remote), epoch, token,
                            nativeAuthorization);
        }
    } catch (const ServiceError& error) {
        // A recording that the service no longer offers counts as given up. Other service errors
        // pass on, and so does the RecordingError that sealed throws for a missing total.
        if (error.kind() != ServiceError::Kind::recordingUnavailable) throw;
    }
}

// Drops the receipt to turn the reply into a Task<void>; a failure of the reply still reaches the
// awaiter.
Task<void> stopped(Task<SealReceipt> reply) { (void)co_await std::move(reply); }

}  // namespace

Task<RemoteRecording> ServiceClient::create(RecordingManifest manifest, std::string token, bool live,
                                            nlohmann::json extra, std::optional<UUID> idempotencyKey) const {
    // The manifest's id is the default key, so repeating the call for the same manifest sends the
    // same key again. A caller that wants a separate recording has to pass its own.
    nlohmann::json body = {{"idempotency_key", idempotencyKey.value_or(manifest.id).uppercase()},
                           {"title", manifest.title}};
    if (live) {
        body["mode"] = "live";
    } else {
        body["recorded_at"] = formatRFC3339(manifest.createdAt);
        if (manifest.recordedOffline.value_or(false)) body["source"] = "offline";
    }
    // Null means no extra fields. This is not a coroutine, so the error is thrown by the call
    // itself and not through the task.
    if (!extra.is_null() && !extra.is_object()) throw JsonError::wrongType("extra", "object");
    if (extra.is_object()) {
        // Fields set above win over the extra ones. With a title and a folder in `extra`, only the
        // folder is added; a "mode" for a recording that is not live does get through, as the body
        // has none.
        for (auto& [key, value] : extra.items())
            if (!body.contains(key)) body[key] = value;
    }
    return response<RemoteRecording>(jsonRequest("api/v1/recordings", token, "POST", body));
}

Task<std::optional<TimePoint>> ServiceClient::prepareLive(RemoteRecording remote, std::string token) const {
    return prepare(*this, std::move(remote), std::move(token));
}

Task<RemoteCoverage> ServiceClient::coverage(std::string recordingID, std::string token) const {
    return coverageOf(*this, std::move(recordingID), std::move(token));
}

Task<RemoteCoverage> ServiceClient::coverage(RemoteRecording remote, std::string token) const {
    return coverageOf(*this, std::move(remote.recordingID), std::move(token));
}

Task<LiveCheckpointReceipt> ServiceClient::checkpoint(LiveCheckpointBody body, UUID recordingID, std::string token,
                                                      std::string nativeAuthorization) const {
    HTTPRequest request = makeRequest(recordingPath(recordingID, "/live/checkpoint"), token);
    request.method = "POST";
    request.headers.set("Content-Type", "application/json");
    request.headers.set("X-Native-Authorization", nativeAuthorization);
    // dump throws on text that is not valid UTF-8, and does so here, before a task exists.
    request.body = toBytes(checkpointJSON(body).dump());
    return response<LiveCheckpointReceipt>(std::move(request));
}

// Only builds the request: the body is left unset and nothing is sent. The headers repeat what
// seal later lists for the range, namely its samples and hash.
HTTPRequest ServiceClient::uploadRequest(const AudioRange& range, const RemoteRecording& remote,
                                         const std::string& token, const std::string& nativeAuthorization) const {
    HTTPRequest request =
        makeRequest(remoteRecordingPath(remote.recordingID, "/ranges/" + range.id.uppercase()), token);
    request.method = "PUT";
    request.headers.set("Content-Type", "application/octet-stream");
    request.headers.set("X-Writer-Epoch", std::to_string(remote.writerEpoch));
    request.headers.set("X-Start-Sample", std::to_string(range.startSample));
    request.headers.set("X-End-Sample", std::to_string(range.endSample));
    request.headers.set("X-SHA256", range.sha256);
    request.headers.set("X-Native-Authorization", nativeAuthorization);
    return request;
}

Task<void> ServiceClient::seal(RecordingManifest manifest, RemoteRecording remote, std::string token,
                               std::string nativeAuthorization) const {
    // The id and epoch come from the remote recording here, whereas giveUp takes both from the
    // manifest.
    return sealed(*this, std::move(manifest), std::move(remote.recordingID), remote.writerEpoch, std::move(token),
                  std::move(nativeAuthorization));
}

Task<void> ServiceClient::stopLive(UUID recordingID, std::string token) const {
    HTTPRequest request = makeRequest(recordingPath(recordingID, "/stop"), token);
    request.method = "POST";
    return stopped(response<SealReceipt>(std::move(request)));
}

Task<void> ServiceClient::giveUp(RecordingManifest manifest, std::string token, std::string nativeAuthorization) const {
    return givenUp(*this, std::move(manifest), std::move(token), std::move(nativeAuthorization));
}

}  // namespace orvan
