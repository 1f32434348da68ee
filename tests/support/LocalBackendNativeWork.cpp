/*
 * Plays the account backend's side of folder work: it keeps jobs in memory, hands them out first
 * in, first out, and records what the worker reports. A job enters through queue(), directly or
 * from a canvas question, and leaves the queue in claim(). From then on work() takes its calls as
 * long as they carry the claimed token and attempt. Streamed text grows through checkpoint(), and
 * an accepted completion ends the job. question() and record() read the same jobs, so a page and a
 * test see the worker's progress as it comes in.
 */
#include "tests/support/LocalBackendNativeWork.h"

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LocalBackendRefusal.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;
using NativeWorkReply = LocalBackendNativeWork::Reply;

// Job text is kept as Unicode scalars, so its lengths and offsets count those and not bytes. It
// becomes UTF-8 only on the way out.
std::string utf8(const std::u32string& text) { return text::fromScalars({text.data(), text.size()}); }

bool isUUID(const std::string& text) { return UUID::parse(text).has_value(); }

}  // namespace

// Looks at the area alone; a path below it that handle() doesn't know ends in a 404.
bool LocalBackendNativeWork::serves(const std::vector<std::string>& parts) {
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    const std::string& area = parts[2];
    return area == "me" || area == "capabilities" || area == "nodes" || area == "canvases" || area == "native";
}

// Adds an unclaimed job at the back of the queue. Its token is random, 12 bytes written as 16
// characters after "lease-", so a worker has to take it from claim()'s answer.
std::string LocalBackendNativeWork::queue(json plan) {
    Job job;
    job.id = "job-" + std::to_string(next_++);
    job.token = "lease-" + base64URLEncode(crypto::randomBytes(12));
    job.plan = std::move(plan);
    queue_.push_back(job.id);
    // Copied out before the job is moved away, as the id is still needed for the key and the
    // return value.
    const std::string id = job.id;
    jobs_.emplace(id, std::move(job));
    return id;
}

// Lists refused completions beside the accepted ones, so a test can tell a worker that sent twice
// from one that sent once.
json LocalBackendNativeWork::record() const {
    json jobs = json::object();
    for (const auto& [id, job] : jobs_) {
        jobs[id] = {{"claimed", job.claimed},         {"attempt", job.attempt},
                    {"heartbeats", job.heartbeats},   {"dispatches", job.dispatches},
                    {"operations", job.operations},   {"attention", job.attention},
                    {"checkpoints", job.checkpoints}, {"text", utf8(job.text)},
                    {"completions", job.completions}, {"refused_completions", job.refusedCompletions}};
    }
    return {{"sources", sources_}, {"jobs", jobs}, {"held_completions", heldCompletions_}};
}

NativeWorkReply LocalBackendNativeWork::handle(const std::string& method, const std::vector<std::string>& parts,
                                               const json& body) {
    const std::string& area = parts[2];
    if (method == "GET" && parts.size() == 3 && area == "me")
        return NativeWorkReply{200, {{"id", kAccountID}, {"email", "ada@example.com"}, {"display_name", "Ada Local"}}};
    if (method == "GET" && parts.size() == 3 && area == "capabilities")
        return NativeWorkReply{200, {{"local_execution", true}, {"native_progress", 1}}};
    if (area == "nodes" || area == "canvases") {
        // Any UUID names a canvas or node the person may use, as an open page would.
        if (parts.size() < 4 || !isUUID(parts[3])) return errorRefusal<NativeWorkReply>(404, "not_found");
        if (method == "GET" && parts.size() == 4) return NativeWorkReply{200, {{"id", parts[3]}}};
        if (area == "canvases" && parts.size() >= 5 && parts[4] == "questions") return question(method, parts, body);
        if (method == "GET" && parts.size() == 5 && parts[4] == "sources") {
            // The folders attached to that canvas or node, as the page lists them.
            json listed = json::array();
            // A source carries either "node_id" or "canvas_id". The missing one reads as an empty
            // string, which never equals the UUID in the path, so a node's folders don't show up
            // on a canvas.
            for (const json& source : sources_)
                if (source.value(area == "nodes" ? "node_id" : "canvas_id", "") == parts[3]) listed.push_back(source);
            return NativeWorkReply{200, {{"data", {{"sources", listed}}}}};
        }
        if (method == "POST" && parts.size() == 5 && parts[4] == "sources") {
            // A folder is known here by id and label alone; a body that carries a "path" is
            // refused.
            if (!body.is_object() || !body.contains("id") || !body["id"].is_string() || !isUUID(body["id"]) ||
                !body.contains("label") || !body["label"].is_string() || body.contains("path"))
                return errorRefusal<NativeWorkReply>(400, "invalid_request");
            json source = {{"id", body["id"]}, {"label", body["label"]}};
            source[area == "nodes" ? "node_id" : "canvas_id"] = parts[3];
            sources_.push_back(source);
            return NativeWorkReply{201, {{"data", {{"source", source}}}}};
        }
        return errorRefusal<NativeWorkReply>(404, "not_found");
    }
    // claim() gives null when nothing waits, so an idle worker gets 200 with null as its "data".
    if (parts.size() == 5 && parts[3] == "work" && parts[4] == "claim" && method == "POST")
        return NativeWorkReply{200, {{"data", claim()}}};
    if (parts.size() == 6 && parts[3] == "work" && method == "POST") return work(method, parts[4], parts[5], body);
    return errorRefusal<NativeWorkReply>(404, "not_found");
}

// A canvas page's folder question: POST "canvases/<id>/questions" {"question"} queues it over the folders
// attached to that canvas (409 "no_local_sources" when none is); GET "canvases/<id>/questions/<job>" tells its
// state ("queued", "running", "completed") and its answer so far, and GET "canvases/<id>/questions" every question
// of that canvas so, in the order they were asked: they are the account's, for as long as the canvas is.
NativeWorkReply LocalBackendNativeWork::question(const std::string& method, const std::vector<std::string>& parts,
                                                 const json& body) {
    const std::string& canvas = parts[3];
    if (method == "POST" && parts.size() == 5) {
        if (!body.is_object() || !body.contains("question") || !body["question"].is_string() ||
            body["question"].get_ref<const std::string&>().empty())
            return errorRefusal<NativeWorkReply>(400, "invalid_request");
        // Only folders attached to the canvas itself count, not those of a node. The plan names
        // them by id, without the label.
        json sources = json::array();
        for (const json& source : sources_)
            if (source.value("canvas_id", "") == canvas) sources.push_back({{"id", source["id"]}});
        if (sources.empty()) return errorRefusal<NativeWorkReply>(409, "no_local_sources");
        const std::string id =
            queue({{"protocol", 1},
                   {"kind", "turn"},
                   {"provider", "local"},
                   {"model", "local-swift"},
                   {"canvas_id", canvas},
                   {"sources", sources},
                   {"request",
                    {{"system", "Answer from the attached folders, citing what you read."},
                     {"effort", "low"},
                     {"messages", json::array({{{"role", "user"}, {"content", body["question"]}}})}}}});
        // queue() knows only the plan, so the canvas and question are added afterwards. The
        // lookups below need them to tie the job to its page.
        Job& job = jobs_.at(id);
        job.canvas = canvas;
        job.question = body["question"];
        // Keeps the order of asking, which the ids as text would not: "job-10" sorts before
        // "job-2".
        asked_.push_back(id);
        return NativeWorkReply{201, {{"data", {{"question", {{"id", id}, {"state", "queued"}}}}}}};
    }
    if (method == "GET" && parts.size() == 5) {
        json listed = json::array();
        for (const std::string& id : asked_)
            if (const Job& job = jobs_.at(id); job.canvas == canvas) listed.push_back(questionState(job));
        return NativeWorkReply{200, {{"data", {{"questions", listed}}}}};
    }
    if (method != "GET" || parts.size() != 6) return errorRefusal<NativeWorkReply>(404, "not_found");
    const auto found = jobs_.find(parts[5]);
    if (found == jobs_.end() || found->second.canvas != canvas) return errorRefusal<NativeWorkReply>(404, "not_found");
    return NativeWorkReply{200, {{"data", {{"question", questionState(found->second)}}}}};
}

json LocalBackendNativeWork::questionState(const Job& job) {
    const bool done = !job.completions.empty();
    // Once there is a completion, its text replaces what was streamed, even if they differ. work()
    // has checked that it is a string and refuses a second one, so the first is the answer.
    const std::string text = done ? job.completions[0].value("text", std::string()) : utf8(job.text);
    // Completion is tested first because a completed job is still marked as claimed.
    const char* state = done ? "completed" : job.claimed ? "running" : "queued";
    return {{"id", job.id}, {"question", job.question}, {"state", state}, {"text", text}};
}

// Takes the oldest job off the queue, so the next claim gets another job or null. The token and
// attempt go out here because the worker's later calls have to repeat them.
json LocalBackendNativeWork::claim() {
    if (queue_.empty()) return nullptr;
    Job& job = jobs_.at(queue_.front());
    queue_.pop_front();
    job.claimed = true;
    return {{"job_id", job.id}, {"attempt", job.attempt}, {"token", job.token}, {"plan", job.plan}};
}

NativeWorkReply LocalBackendNativeWork::work(const std::string&, const std::string& id, const std::string& action,
                                             const json& body) {
    auto found = jobs_.find(id);
    // An unknown job and one not yet claimed give the same 404. The lease is checked next, before
    // any counter moves or anything is recorded.
    if (found == jobs_.end() || !found->second.claimed) return errorRefusal<NativeWorkReply>(404, "not_found");
    Job& job = found->second;
    // Every call of a claimed job carries its lease: the token and the attempt.
    if (!body.is_object() || body.value("token", json()) != job.token || !body.contains("attempt") ||
        !body["attempt"].is_number_integer() || body["attempt"] != job.attempt)
        return errorRefusal<NativeWorkReply>(409, "lease_lost");
    const bool done = !job.completions.empty();
    if (action == "complete") {
        // Comes before the completion is looked at or stored: the job stays as it was, so an open
        // one can still be completed once holding ends.
        if (holdCompletions_) {
            ++heldCompletions_;
            // Answered only after the caller's wait for it (5 s) ran out.
            return NativeWorkReply{503, {{"error", {{"code", "held"}}}}, std::chrono::milliseconds(8000)};
        }
        // A second completion gets a code of its own and is counted, while the first stays the
        // answer. Other actions on a completed job get "lease_lost" below.
        if (done) {
            ++job.refusedCompletions;
            return errorRefusal<NativeWorkReply>(409, "already_completed");
        }
        if (!body.contains("text") || !body["text"].is_string() || !body.contains("citations") ||
            !body["citations"].is_array())
            return errorRefusal<NativeWorkReply>(400, "invalid_request");
        job.completions.push_back(body);
        return NativeWorkReply{200, {{"data", {{"job_id", job.id}, {"state", "completed"}}}}};
    }
    if (done) return errorRefusal<NativeWorkReply>(409, "lease_lost");
    if (action == "heartbeat") {
        ++job.heartbeats;
        return NativeWorkReply{200, {{"data", {{"lease_seconds", 60}}}}};
    }
    if (action == "dispatch") {
        if (!body.contains("step") || !body["step"].is_number_integer() || !body.contains("request_hash") ||
            !body["request_hash"].is_string())
            return errorRefusal<NativeWorkReply>(400, "invalid_request");
        job.dispatches.push_back({{"step", body["step"]}, {"request_hash", body["request_hash"]}});
        // One run per step: each step's operation is a request of its own.
        json access = {{"run_id", "run-" + job.id + "-" + body["step"].dump()}, {"operation_id", nullptr}};
        // For step 2 of "job-7" the run is "run-job-7-2". The operation id is null at this point;
        // the worker reports one with "operation".
        return NativeWorkReply{200, {{"data", {{"access", access}}}}};
    }
    if (action == "operation") {
        if (!body.contains("operation_id") || !body["operation_id"].is_string())
            return errorRefusal<NativeWorkReply>(400, "invalid_request");
        job.operations.push_back({{"operation_id", body["operation_id"]}, {"step", body.value("step", json())}});
        return NativeWorkReply{200, {{"data", {{"recorded", true}}}}};
    }
    if (action == "attention") {
        // Kept whole, so the recorded entry includes the call's token and attempt.
        job.attention.push_back(body);
        return NativeWorkReply{200, {{"data", {{"recorded", true}}}}};
    }
    if (action == "checkpoint") return checkpoint(job, body);
    if (action == "checkpoint-state") {
        // Tells a worker where to go on: the next checkpoint takes this sequence plus 1, and an
        // append takes this length as its offset. The length counts scalars but the hash covers
        // UTF-8 bytes: "é" as one scalar has length 1 and a hash over two bytes.
        const std::string text = utf8(job.text);
        return NativeWorkReply{200,
                               {{"data",
                                 {{"length", job.text.size()},
                                  {"sequence", job.sequence},
                                  {"text_hash", hexEncode(crypto::sha256(text))}}}}};
    }
    return errorRefusal<NativeWorkReply>(404, "not_found");
}

// Checks everything before it touches the job, so a refused checkpoint leaves text and sequence as
// they were. It relies on work() having checked that body is an object.
NativeWorkReply LocalBackendNativeWork::checkpoint(Job& job, const json& body) {
    const json event = body.value("event", json());
    if (!body.contains("sequence") || !body["sequence"].is_number_integer() || !event.is_object() ||
        !event.contains("kind") || !event["kind"].is_string())
        return errorRefusal<NativeWorkReply>(400, "invalid_request");
    // Checkpoints come in strict order: at sequence 4 only 5 passes, and a repeated 4 or an early
    // 6 gives 409.
    if (body["sequence"] != job.sequence + 1) return errorRefusal<NativeWorkReply>(409, "CHECKPOINT_MISMATCH");
    if (event["kind"] == "append") {
        // An append has to begin exactly where the text ends: at 5 after "Hello", so a lost or
        // doubled piece is refused instead of garbling the answer.
        if (!event.contains("offset") || event["offset"] != static_cast<std::int64_t>(job.text.size()) ||
            !event.contains("delta") || !event["delta"].is_string())
            return errorRefusal<NativeWorkReply>(409, "CHECKPOINT_MISMATCH");
        const std::vector<char32_t> delta = text::scalars(event["delta"].get<std::string>());
        job.text.append(delta.begin(), delta.end());
    }
    // Events of other kinds are recorded and use up a sequence number too, but leave the text
    // alone.
    job.checkpoints.push_back(event);
    ++job.sequence;
    return NativeWorkReply{200, {{"data", {{"sequence", job.sequence}}}}};
}

}  // namespace orvan::testing
