/*
 * Answers the controller's account-wide routes through serves() and handle(), and the routes below
 * a single recording through recordingRoute(), all from state held in memory. A translation batch
 * is started under its recording and then followed by its own id, and each poll or stream snapshot
 * moves it one step on. Batch state is shared with streams that outlive the request, so it sits
 * behind a shared pointer and its own mutex. What useSharing() stores shapes the sharing lists and
 * the "can_manage" flags, while record() reports what the requests left behind.
 */
#include "tests/support/LocalBackendControllerRoutes.h"

#include <chrono>

#include "base/Encoding.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LocalBackendRefusal.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;
using RouteReply = LocalBackendControllerRoutes::Reply;

// Pending means the batch can still move. Both advance() and the event stream treat "done" and
// "cancelled" as final.
bool batchPending(const json& batch) { return batch["status"] == "queued" || batch["status"] == "running"; }

// The state a batch shows now; it then moves one step on (queued, running, done).
json advance(json& batch) {
    // The copy is taken before the step, so the caller sees the state as it was. Three calls on a
    // new batch show queued, running and done; later ones keep showing done. The caller must hold
    // the batch's mutex.
    json shown = batch;
    if (batch["status"] == "queued") {
        batch["status"] = "running";
    } else if (batch["status"] == "running") {
        batch["status"] = "done";
        batch["counts"] = {{"translated", batch["total"]}};
    }
    return shown;
}

}  // namespace

// The translation paths need at least four segments because translationRoute() reads parts[3]
// unchecked. Longer ones are claimed as well and refused there.
bool LocalBackendControllerRoutes::serves(const std::vector<std::string>& parts) {
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    if (parts.size() >= 4 && (parts[2] == "translation-batches" || parts[2] == "translation-operations")) return true;
    return parts.size() == 3 &&
           (parts[2] == "capture-activity" || parts[2] == "meeting-settings" || parts[2] == "public-link-policy" ||
            parts[2] == "public-links" || parts[2] == "webhooks");
}

// Everything is checked before the assignment at the end, so a throw leaves the earlier sharing
// data in force.
void LocalBackendControllerRoutes::useSharing(const json& sharing) {
    if (!sharing.is_object()) throw std::invalid_argument("sharing is an object");
    for (const char* flag : {"can_manage_links", "more_links", "can_manage_webhooks", "can_manage_defaults"})
        if (sharing.contains(flag) && !sharing[flag].is_boolean()) throw std::invalid_argument("a sharing flag");
    // A count must be held as an unsigned number. A 2 parsed from JSON text is one, but a json
    // value built in C++ from a plain int is signed and throws here.
    for (const char* count : {"links", "webhooks"})
        if (sharing.contains(count) && !sharing[count].is_number_unsigned()) throw std::invalid_argument("a count");
    if (sharing.contains("replies") && !sharing["replies"].is_object())
        throw std::invalid_argument("sharing replies is an object");
    sharing_ = sharing;
}

RouteReply LocalBackendControllerRoutes::sharing(const LoopbackRequest& request, const std::string& what) const {
    if (request.method != "GET") return detailRefusal<RouteReply>(405, "method_not_allowed");
    // A scripted reply takes the place of the computed one, for GET only since the method is
    // tested first. Without a "status" it is sent as 200, without a "body" as null.
    if (const json replies = sharing_.value("replies", json::object()); replies.contains(what)) {
        const json& given = replies[what];
        return RouteReply{given.value("status", 200), given.value("body", json())};
    }
    const auto count = [&](const char* key) { return sharing_.value(key, std::size_t(0)); };
    if (what == "public-link-policy")
        return RouteReply{200,
                     {{"allowed", publicLinksAllowed_}, {"can_manage", sharing_.value("can_manage_links", false)}}};
    if (what == "public-links") {
        json links = json::array();
        // The ids are made afresh for each request, so two listings never share ids and a test can
        // rely on the number of links only.
        for (std::size_t i = 0; i < count("links"); ++i) links.push_back({{"id", UUID::random().lowercase()}});
        json out = {{"links", links}, {"next_before", nullptr}};
        if (sharing_.value("more_links", false)) out["next_before"] = "2026-01-01T00:00:00Z";
        return RouteReply{200, out};
    }
    // This is the webhooks answer, reached by elimination: handle() passes just three names and
    // the other two have returned above.
    json hooks = json::array();
    for (std::size_t i = 0; i < count("webhooks"); ++i)
        hooks.push_back({{"id", UUID::random().lowercase()}, {"url", "https://example.com/hook"}});
    return RouteReply{200, {{"can_manage", sharing_.value("can_manage_webhooks", false)}, {"webhooks", hooks}}};
}

// Follows a batch by operation id or by batch id. Operations are keyed in upper case and batches
// in lower case, so the parsed UUID is written out in the form each map uses, and a client may
// send either case.
RouteReply LocalBackendControllerRoutes::translationRoute(const LoopbackRequest& request,
                                                     const std::vector<std::string>& parts) {
    const std::string& m = request.method;
    const std::optional<UUID> id = UUID::parse(parts[3]);
    if (!id) return detailRefusal<RouteReply>(404, "not_found");
    if (parts[2] == "translation-operations" && parts.size() == 4 && m == "GET") {
        auto it = batchByOperation_.find(id->uppercase());
        if (it == batchByOperation_.end()) return detailRefusal<RouteReply>(404, "operation_not_found");
        return RouteReply{200, {{"id", it->second}, {"run_ids", json::array()}}};
    }
    auto found = batchStates_.find(id->lowercase());
    if (found == batchStates_.end()) return detailRefusal<RouteReply>(404, "translation_batch_not_found");
    // This copy of the shared pointer is what the stream captures, so the batch stays alive for as
    // long as the stream runs.
    std::shared_ptr<Batch> batch = found->second;
    if (parts.size() == 4 && m == "GET") {
        // A poll moves the same state as the event stream does, so a client using both sees the
        // steps divided between them.
        std::lock_guard lock(batch->mutex);
        return RouteReply{200, advance(batch->state)};
    }
    if (parts.size() == 5 && parts[4] == "events" && m == "GET") {
        RouteReply out{200, nullptr, nullptr};
        // Runs after this method has returned. For a queued batch it sends the snapshots queued,
        // running and done with 20 ms between them, then "complete". A batch cancelled on the way
        // gives one "cancelled" snapshot and then "complete".
        out.stream = [batch](StreamSink& sink) {
            for (;;) {
                json shown;
                {
                    // The lock covers the step alone. Holding it through the write or the pause
                    // would keep a cancel or a poll waiting on a slow reader.
                    std::lock_guard lock(batch->mutex);
                    shown = advance(batch->state);
                }
                if (!sink.write("event: snapshot\ndata: " + shown.dump() + "\n\n")) return;
                if (!batchPending(shown)) {
                    sink.write("event: complete\ndata: {}\n\n");
                    return;
                }
                if (!sink.pause(std::chrono::milliseconds(20))) return;
            }
        };
        return out;
    }
    // Cancelling an open batch of 12 answers 12, and doing it again answers 0. A finished batch
    // also answers 0 and keeps its status.
    if (parts.size() == 5 && parts[4] == "cancel" && m == "POST") {
        std::lock_guard lock(batch->mutex);
        json& state = batch->state;
        const bool open = batchPending(state);
        if (open) state["status"] = "cancelled";
        return RouteReply{200, {{"id", id->lowercase()}, {"cancelled", open ? state["total"].get<std::int64_t>() : 0}}};
    }
    return detailRefusal<RouteReply>(405, "method_not_allowed");
}

// Expects a path that serves() has accepted. What remains after the branches is
// "capture-activity", computed from the recordings passed in.
RouteReply LocalBackendControllerRoutes::handle(const LoopbackRequest& request, const std::vector<std::string>& parts,
                                           const std::vector<Facts>& recordings) {
    if (parts[2] == "meeting-settings") return meetingSettings(request);
    if (parts[2] == "public-link-policy" || parts[2] == "public-links" || parts[2] == "webhooks")
        return sharing(request, parts[2]);
    if (parts[2] == "translation-batches" || parts[2] == "translation-operations")
        return translationRoute(request, parts);
    if (request.method != "GET") return detailRefusal<RouteReply>(405, "method_not_allowed");
    // A live recording not yet stopped is a meeting being captured; a recorded one not sealed waits to upload.
    json out = {{"upload_limit", uploadLimit_}};
    std::int64_t uploads = 0;
    for (const Facts& r : recordings) {
        if (r.finished) continue;
        // The first unfinished live recording becomes the active meeting. Any further live one is
        // neither reported nor counted as an upload.
        if (r.live && !out.contains("active_meeting")) {
            out["active_meeting"] = {{"id", r.id}, {"title", r.title}, {"capture_device_platform", "linux"}};
        } else if (!r.live) {
            ++uploads;
        }
    }
    out["uploads"] = uploads;
    // Recording needs no active meeting and a free upload place: with a limit of 3, two waiting
    // uploads still allow it and three do not.
    out["can_record"] = !out.contains("active_meeting") && uploads < uploadLimit_;
    return RouteReply{200, out};
}

RouteReply LocalBackendControllerRoutes::meetingSettings(const LoopbackRequest& request) {
    // Reads the members when called, so the PUT below can use it after the change to answer with
    // the new values and revision.
    auto current = [this] {
        return json{{"effective", {{"enabled", enabled_}, {"target_language", targetLanguage_}, {"model", model_}}},
                    {"revision", revision_},
                    {"can_manage", sharing_.value("can_manage_defaults", false)}};
    };
    if (request.method == "GET") return RouteReply{200, current()};
    if (request.method != "PUT") return detailRefusal<RouteReply>(405, "method_not_allowed");
    const json body = parseBody(request);
    if (!body.is_object() || !isFlag(body, "enabled") || !isText(body, "target_language") || !isText(body, "model") ||
        !isInteger(body, "expected_revision") || !isFlag(body, "apply_to_everyone"))
        return detailRefusal<RouteReply>(422, "invalid_request");
    // Tested before any member is assigned, so a refused change leaves no trace. At revision 4 a
    // PUT expecting 4 succeeds and makes it 5; a second writer still expecting 4 gets the 409 and
    // has to read again.
    if (body["expected_revision"] != revision_) return detailRefusal<RouteReply>(409, "revision_conflict");
    enabled_ = body["enabled"];
    targetLanguage_ = body["target_language"];
    model_ = body["model"];
    ++revision_;
    return RouteReply{200, current()};
}

// Takes the segments after the recording's id. An empty result means the path or method is not
// handled here, which leaves the answer to the caller. The public link is different: publicLink()
// refuses unknown methods itself.
std::optional<RouteReply> LocalBackendControllerRoutes::recordingRoute(const LoopbackRequest& request,
                                                                  const Facts& recording,
                                                                  const std::vector<std::string>& rest) {
    const std::string& m = request.method;
    const std::string what = rest.empty() ? "" : rest[0];
    if (rest.size() == 1 && what == "public-link") return publicLink(request, recording);
    if (rest.size() == 1 && what == "chat" && m == "POST") return chat(request, recording);
    if (rest.size() == 1 && what == "translation-settings" && m == "PUT") {
        const json body = parseBody(request);
        if (!body.is_object() || !isFlag(body, "enabled") || !isText(body, "target_language") || !isText(body, "model"))
            return detailRefusal<RouteReply>(422, "invalid_request");
        translationSettings_[recording.id] = body;
        return RouteReply{200, body};
    }
    if (rest.size() == 2 && what == "translations" && rest[1] == "batch" && m == "POST") {
        const json body = parseBody(request);
        if (!body.is_object() || !isInteger(body, "expected_watermark") || !isText(body, "model") ||
            !isText(body, "operation_id") || !UUID::parse(body["operation_id"].get<std::string>()) ||
            !isText(body, "target_language"))
            return detailRefusal<RouteReply>(422, "invalid_request");
        // Upper case makes two spellings of one UUID the same operation, and it is the form
        // translationRoute() looks up. The lookup comes before the transcript and watermark
        // checks, so a retry still finds its batch when the transcript has grown since.
        const std::string operation = UUID::parse(body["operation_id"].get<std::string>())->uppercase();
        // The same operation is the same batch: neither started nor charged twice.
        if (auto known = batchByOperation_.find(operation); known != batchByOperation_.end()) {
            // The repeated body is kept beside the first, so a test can compare what the client
            // sent each time.
            for (json& taken : batches_[recording.id])
                if (taken["operation_id"] == operation) taken["bodies"].push_back(request.body);
            return RouteReply{200, {{"id", known->second}, {"run_ids", json::array()}}};
        }
        if (!recording.transcriptComplete) return detailRefusal<RouteReply>(409, "transcript_not_ready");
        // The watermark is the number of passages the client has seen: with 10 passages, 10 is
        // accepted and 9 or 11 is stale.
        if (body["expected_watermark"] != recording.passages) return detailRefusal<RouteReply>(409, "stale_watermark");
        const std::string batch = UUID::random().lowercase();
        batchByOperation_[operation] = batch;
        batches_[recording.id].push_back({{"operation_id", operation},
                                          {"target_language", body["target_language"]},
                                          {"expected_watermark", body["expected_watermark"]},
                                          {"model", body["model"]},
                                          {"bodies", json::array({request.body})}});
        auto state = std::make_shared<Batch>();
        // The total is fixed at the passage count of this moment; both the final "translated"
        // count and the answer to a cancel come from it.
        state->state = {{"id", batch},
                        {"status", "queued"},
                        {"total", recording.passages},
                        {"counts", json::object()},
                        {"errors", json::array()}};
        batchStates_[batch] = std::move(state);
        // By now the batch is fully recorded, so the client gets a 503 for work that was accepted.
        // Its retry with the same operation id finds that batch and gets 200, which is why this
        // step must come after the bookkeeping.
        if (dropAccepted_ > 0) {
            --dropAccepted_;
            return detailRefusal<RouteReply>(503, "reply_dropped");
        }
        return RouteReply{202, {{"id", batch}, {"run_ids", json::array()}}};
    }
    if (rest.size() == 1 && what == "link" && m == "PUT") {
        const json body = parseBody(request);
        if (!body.is_object() || !isText(body, "session_id") || body["session_id"].get<std::string>().empty())
            return detailRefusal<RouteReply>(422, "invalid_request");
        chatLinks_[recording.id] = body["session_id"];
        return RouteReply{200, {{"linked", true}}};
    }
    return std::nullopt;
}

// "token" and "created_at" appear only while the link is active. A revoked link keeps its entry in
// publicLinks_, so finding one is not enough.
json LocalBackendControllerRoutes::linkOf(const std::string& recording) const {
    json link = {{"active", false},          {"expired", false},
                 {"can_manage", true},       {"include_transcript", true},
                 {"include_minutes", false}, {"public_links_allowed", publicLinksAllowed_}};
    auto it = publicLinks_.find(recording);
    if (it != publicLinks_.end() && it->second.active) {
        link["active"] = true;
        link["token"] = it->second.token;
        link["created_at"] = it->second.createdAt;
    }
    return link;
}

RouteReply LocalBackendControllerRoutes::publicLink(const LoopbackRequest& request, const Facts& recording) {
    if (request.method == "GET") return RouteReply{200, linkOf(recording.id)};
    if (request.method == "POST") {
        const json body = parseBody(request);
        if (!body.is_object() || !isFlag(body, "include_transcript"))
            return detailRefusal<RouteReply>(422, "invalid_request");
        // The body is checked first, so a malformed request gets 422 even while public links are
        // disabled.
        if (!publicLinksAllowed_) return detailRefusal<RouteReply>(403, "public_links_disabled");
        // A recording has one link. Posting again overwrites its token and creation time, and the
        // earlier token is no longer reported.
        PublicLink& link = publicLinks_[recording.id];
        link.active = true;
        link.token = base64URLEncode(crypto::randomBytes(32));  // 43 characters of the reader's alphabet
        link.createdAt = formatRFC3339(std::chrono::system_clock::now(), 3);
        return RouteReply{201, linkOf(recording.id)};
    }
    if (request.method == "DELETE") {
        PublicLink& link = publicLinks_[recording.id];
        // Read before the flag is cleared, so the answer tells whether this request ended an
        // active link. A second DELETE answers false.
        const bool revoked = link.active;
        link.active = false;
        return RouteReply{200, {{"revoked", revoked}}};
    }
    return detailRefusal<RouteReply>(405, "method_not_allowed");
}

RouteReply LocalBackendControllerRoutes::chat(const LoopbackRequest& request, const Facts& recording) {
    // Chat refusals are shaped {"error": {"code", "retryable"}}, unlike the other routes here,
    // which use detailRefusal.
    auto failure = [](int status, const std::string& code) {
        return RouteReply{status, {{"error", {{"code", code}, {"retryable", false}}}}};
    };
    const auto key = request.header("Idempotency-Key");
    const json body = parseBody(request);
    if (!key || key->empty() || !body.is_object()) return failure(422, "invalid_request");
    // Comes before the chats_ entry is made, so a recording without passages leaves no chat in
    // record() and the request is not counted.
    if (recording.passages == 0) return failure(409, "chat_attach_unavailable");
    Chat& chat = chats_[recording.id];
    // Only the latest key is remembered. Repeating it returns the same session with "unchanged"
    // true, but the keys A, B, A in turn start three sessions.
    const bool again = !chat.sessionID.empty() && chat.key == *key;
    if (!again) {
        chat.sessionID = makeSession_ ? makeSession_(recording.title.empty() ? "Recording" : recording.title)
                                      : UUID::random().lowercase();
        chat.key = *key;
    }
    // Repeats count too, so a test can tell a retry from a single request although the session is
    // the same.
    ++chat.requests;
    return RouteReply{
        200,
        {{"session_id", chat.sessionID},
         {"model", "local-chat"},
         {"automatic", true},
         {"attached",
          {{"passages", recording.passages}, {"through_seconds", 0}, {"complete", recording.transcriptComplete}}},
         {"unchanged", again}}};
}

// Derives the three delivery stages from the facts alone. A live recording that has stopped with
// its transcript incomplete shows audio "done", transcript "transcribing" and actions
// "not_started".
json LocalBackendControllerRoutes::delivery(const Facts& recording) {
    // Finished is tested first, so a live recording reads "sending" only until it ends; an
    // unfinished recording that is not live is "waiting".
    const std::string audio = recording.finished ? "done" : recording.live ? "sending" : "waiting";
    const std::string transcript = recording.transcriptComplete            ? "done"
                                   : recording.live && !recording.finished ? "live"
                                                                           : "transcribing";
    return {{"audio_sent", {{"state", audio}, {"durable_samples", recording.storedSamples}}},
            {"transcript", {{"state", transcript}, {"passages", recording.passages}}},
            {"actions", {{"state", recording.transcriptComplete ? "available" : "not_started"}}}};
}

// Revoked links are listed too, with "active" false and their last token. Batches appear as they
// were requested; their progress lives in batchStates_ and is left out, so no batch mutex is
// needed.
json LocalBackendControllerRoutes::record() const {
    json publicLinks = json::object();
    for (const auto& [id, link] : publicLinks_) publicLinks[id] = {{"active", link.active}, {"token", link.token}};
    json chats = json::object();
    for (const auto& [id, chat] : chats_) chats[id] = {{"session_id", chat.sessionID}, {"requests", chat.requests}};
    return {{"meeting_settings",
             {{"enabled", enabled_}, {"target_language", targetLanguage_}, {"model", model_}, {"revision", revision_}}},
            {"translation_settings", translationSettings_},
            {"batches", batches_},
            {"links", chatLinks_},
            {"public_links", publicLinks},
            {"chats", chats}};
}

}  // namespace orvan::testing
