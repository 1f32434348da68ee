/*
 * Plays the assistant service from memory: action templates, chats on recordings, the runs that
 * answer them, model preferences and provider keys. handle picks a route by the third path segment
 * and relies on serves having accepted the path, since it indexes the segments unchecked. Chat
 * messages and template actions both end in startRun, which ties the client's operation id to one
 * run. A run then stays queued until its events are read or it is stopped, and both ways go
 * through finish, which writes the outcome into the chat or the recording's results. useScript
 * sets the pauses, snapshots and lost replies that shape these answers.
 */
#include "tests/support/LocalBackendAssistant.h"

#include <algorithm>
#include <chrono>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LocalBackendRefusal.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;
using AssistantReply = LocalBackendAssistant::Reply;

// The most entries one page holds. The replies carry no cursor: a client asks again with "after"
// set to the last id it got.
constexpr std::size_t kTemplatePage = 200;
constexpr std::size_t kListPage = 50;
constexpr const char* kUser = LocalBackendRecordings::kUserID;

AssistantReply ok(json body, int status = 200) { return AssistantReply{status, std::move(body), nullptr}; }

// The upper-case form of a UUID text in either case, or nothing.
std::optional<std::string> idOf(const std::string& text) {
    // Ids are stored and compared as plain upper-case text, so each id from a path or body has to
    // pass through here before a lookup; a lower-case one would otherwise miss.
    auto id = UUID::parse(text);
    if (!id) return std::nullopt;
    return id->uppercase();
}

// Undoes percent-encoding in one path segment: in "a%2Fb" the digits 2 and 15 give 47, the slash.
// A percent sign without two hex digits after it, as in "a%2" or "%zz", is kept as it stands.
std::string decoded(const std::string& segment) {
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size()) {
            const int hi = text::hexDigitValue(segment[i + 1]);
            const int lo = text::hexDigitValue(segment[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the two digits; the loop's own step passes the percent sign.
                i += 2;
                continue;
            }
        }
        out.push_back(segment[i]);
    }
    return out;
}

// The entries after the one whose "id" is `after` (all of them without it), at most `size`.
json page(const std::vector<json>& list, const std::optional<std::string>& after, std::size_t size) {
    // An "after" that is malformed or not in the list gives an empty page instead of starting
    // over, so a client that pages on cannot loop. With the match at index 49 the next page starts
    // at 50. Every entry must have an "id", because the lookup reads it from a const object.
    std::size_t start = 0;
    if (after) {
        const auto id = idOf(*after);
        auto at = std::find_if(list.begin(), list.end(), [&](const json& e) { return id && e["id"] == *id; });
        start = at == list.end() ? list.size() : static_cast<std::size_t>(at - list.begin()) + 1;
    }
    json out = json::array();
    for (std::size_t i = start; i < list.size() && out.size() < size; ++i) out.push_back(list[i]);
    return out;
}

// The two states in which a run can still be finished or stopped; whatever else the status says
// counts as over.
bool runPending(const json& run) { return run["status"] == "queued" || run["status"] == "running"; }

// One server-sent event; the blank line ends it. The data must be a single line, which dump()
// without indentation ensures by escaping line breaks inside strings.
std::string assistantFrame(const std::string& kind, const std::string& data) {
    return "event: " + kind + "\ndata: " + data + "\n\n";
}

}  // namespace

// The seeded template and key get name-based ids, which are the same in every process, so a test
// can work them out without listing first.
LocalBackendAssistant::LocalBackendAssistant() {
    templates_.push_back({{"id", UUID::nameBased(UUID::URL, "template-minutes").uppercase()},
                          {"name", kMinutesTemplate},
                          {"prompt", "Write the minutes of this meeting: summary, decisions and next steps."},
                          {"version", 1},
                          {"scope", "team"},
                          {"can_manage", true},
                          {"model", "gpt-4o-mini"}});
    // The two entries differ in their optional members on purpose of coverage: the second has no
    // "callable", "text_translation" or price, and the first has no speed figures. "hidden" here
    // is a starting value that the models route overwrites in its reply.
    models_ = json::array({{{"provider", "openai"},
                            {"model", "gpt-4o-mini"},
                            {"display_name", "GPT-4o mini"},
                            {"hidden", false},
                            {"callable", true},
                            {"text_translation", true},
                            {"effort_options", {"low", "medium", "high"}},
                            {"retail_output_eur_per_million", "0.60"},
                            {"fast", true}},
                           {{"provider", "anthropic"},
                            {"model", "claude-haiku"},
                            {"display_name", "Claude Haiku"},
                            {"hidden", false},
                            {"effort_options", json::array()},
                            {"first_token_ms", 420},
                            {"speed_measured_at", "2026-12-01T10:00:00Z"}}});
    // This key has no entry in secrets_, so record() shows it without a hash until a PUT replaces
    // it.
    const std::string key = UUID::nameBased(UUID::URL, "key-openai").uppercase();
    keys_[key] = {{"id", key}, {"provider", "openai"}, {"label", "Work key"}, {"version", 1}, {"configured", true}};
    snapshots_ = json::array({{{"status", "running"}, {"partial", "Working on it"}}});
}

// A recording's path counts only when it goes on to its chats or actions, and then has at least
// five segments, which handle needs to take parts[3] and the rest from index 4.
bool LocalBackendAssistant::serves(const std::vector<std::string>& parts) {
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    static const std::set<std::string> roots = {
        "action-templates", "chats", "assistant-operations", "assistant-runs", "model-preferences", "providers"};
    if (roots.contains(parts[2])) return true;
    return parts[2] == "recordings" && parts.size() >= 5 && (parts[4] == "chats" || parts[4] == "actions");
}

// Each call sets snapshots, pause and drops anew, falling back to the defaults for what the script
// leaves out. Chats, runs, templates and keys stay as they are.
void LocalBackendAssistant::useScript(const json& script) {
    const json part = script.value("assistant", json::object());
    // Thrown before a member is touched, so a script refused here leaves the earlier settings in
    // force.
    if (!part.is_object()) throw std::invalid_argument("\"assistant\" is an object");
    snapshots_ = part.value("run_snapshots", json::array({{{"status", "running"}, {"partial", "Working on it"}}}));
    answerPauseMs_ = part.value("answer_pause_ms", 0);
    drops_.clear();
    const json drops = part.value("drop_replies", json::object());
    for (const auto& [route, times] : drops.items()) drops_[route] = times;
    // Unlike the settings above, the cost source survives a script that does not mention it; a
    // value that is not a string, such as null, removes it.
    if (part.contains("cost_source")) {
        if (part["cost_source"].is_string()) costSource_ = part["cost_source"].get<std::string>();
        else costSource_.reset();
    }
}

bool LocalBackendAssistant::dropReply(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    std::string shape;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool id = i > 2 && UUID::parse(parts[i]).has_value();
        shape += "/" + (id ? std::string("*") : parts[i]);
    }
    // The literal path is tried first, and only one counter goes down per request. A counter at
    // zero stays in the map but no longer matches.
    for (const std::string& route : {request.method + " " + request.path, request.method + " " + shape}) {
        auto it = drops_.find(route);
        if (it != drops_.end() && it->second > 0) {
            --it->second;
            return true;
        }
    }
    return false;
}

AssistantReply LocalBackendAssistant::handle(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    // Asked before the routing, so a refused request uses up a drop as well.
    const bool drop = dropReply(request, parts);
    const std::vector<std::string> rest(parts.begin() + 3, parts.end());
    AssistantReply answer;
    const std::string& root = parts[2];
    if (root == "action-templates") answer = templates(request, rest);
    else if (root == "chats") answer = chats(request, rest);
    else if (root == "recordings") answer = recordingRoute(request, parts[3], {parts.begin() + 4, parts.end()});
    else if (root == "assistant-operations" && rest.size() == 1 && request.method == "GET") {
        // Lets a client whose reply was lost find the run it started by the operation id it chose.
        // The run's record is returned as it stands; looking does not move it on.
        auto op = idOf(rest[0]);
        auto it = op ? operations_.find(*op) : operations_.end();
        answer = it == operations_.end() ? detailRefusal<AssistantReply>(404, "operation_not_found")
                                         : ok(runs_.at(it->second).value);
    } else if (root == "assistant-runs" && rest.size() == 2 && rest[1] == "events" && request.method == "GET") {
        answer = runEvents(rest[0]);
    } else if (root == "assistant-runs" && rest.size() == 2 && rest[1] == "stop" && request.method == "POST") {
        answer = stop(rest[0]);
    } else if (root == "model-preferences" && rest.size() == 1) {
        answer = preference(request, rest[0]);
    } else if (root == "providers") {
        answer = providers(request, rest);
    } else {
        answer = detailRefusal<AssistantReply>(404, "not_found");
    }
    if (drop) {
        // Carried out, but the answer never arrives: the connection drops in the middle of the body.
        const int pause = answerPauseMs_;
        // Whatever the route prepared is replaced, its stream included, but its effects remain. A
        // dropped read of a run's events has therefore finished the run already, and the next read
        // gets just the final record.
        answer.body = nullptr;
        answer.stream = [pause](StreamSink& sink) {
            if (pause > 0 && !sink.pause(std::chrono::milliseconds(pause))) return;
            sink.abort();
        };
        return answer;
    }
    return answer;
}

// Lists templates, or deletes, creates or replaces one. The client picks the id, so PUT serves for
// both a new template and an edit.
AssistantReply LocalBackendAssistant::templates(const LoopbackRequest& request, const std::vector<std::string>& rest) {
    if (rest.empty()) {
        if (request.method != "GET") return detailRefusal<AssistantReply>(405, "method_not_allowed");
        return ok(page(templates_, param(request, "after"), kTemplatePage));
    }
    const auto id = idOf(rest[0]);
    if (!id || rest.size() != 1) return detailRefusal<AssistantReply>(404, "template_not_found");
    auto it = std::find_if(templates_.begin(), templates_.end(), [&](const json& t) { return t["id"] == *id; });
    if (request.method == "DELETE") {
        if (it == templates_.end()) return detailRefusal<AssistantReply>(404, "template_not_found");
        templates_.erase(it);
        return ok({{"id", *id}, {"deleted", true}});
    }
    if (request.method != "PUT") return detailRefusal<AssistantReply>(405, "method_not_allowed");
    const json body = parseBody(request);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("prompt") ||
        !body["prompt"].is_string() || !body.contains("expected_version") ||
        !body["expected_version"].is_number_integer())
        return detailRefusal<AssistantReply>(422, "invalid_request");
    const std::int64_t expected = body["expected_version"];
    // Optimistic locking: with version 3 stored, an expected 3 is accepted and stored as 4, while
    // an expected 2 gets 409. A new id has nothing to compare with, so its expected version may be
    // any integer and it starts at 1.
    if (it != templates_.end() && (*it)["version"].get<std::int64_t>() != expected)
        return detailRefusal<AssistantReply>(409, "template_version_conflict");
    // The record is built afresh, not merged: a "model" or "credential_id" left out of the body is
    // gone afterwards, and a missing "scope" becomes "personal".
    json value = {{"id", *id},
                  {"name", body["name"]},
                  {"prompt", body["prompt"]},
                  {"version", it == templates_.end() ? 1 : (*it)["version"].get<std::int64_t>() + 1},
                  {"scope", body.value("scope", "personal")},
                  {"can_manage", true}};
    if (body.contains("model") && body["model"].is_string()) value["model"] = body["model"];
    if (body.contains("credential_id") && body["credential_id"].is_string())
        value["credential_id"] = body["credential_id"];
    // Replacing in place keeps the template's position, on which paging by "after" depends.
    if (it == templates_.end()) templates_.push_back(value);
    else *it = value;
    return ok({{"id", *id}, {"version", value["version"]}});
}

// The chat as the client reads it. The run is looked up in runs_ each time, so its status is
// current; the ids in chat.runs must exist there, as at() throws otherwise.
json LocalBackendAssistant::chatJSON(const Chat& chat) const {
    json out = {{"id", chat.id},
                {"title", chat.title},
                {"draft", chat.draft},
                {"messages", chat.messages},
                {"recording", {{"id", chat.recording}, {"title", "Recording"}, {"phase", "complete"}}}};
    if (chat.model) out["model"] = *chat.model;
    // The snapshot id is derived from the chat's id, so repeated reads of a chat show the same
    // attachment.
    if (chat.attached)
        out["attachment"] = {{"snapshot_id", UUID::nameBased(UUID::URL, "snapshot-" + chat.id).uppercase()},
                             {"watermark", 3},
                             {"segments", 12},
                             {"end_sample", 16000 * 90}};
    // startRun appends, so the last id is the newest run. Looking at that one is enough for
    // "pending_run", because a chat takes no new message while a run of its is pending.
    if (!chat.runs.empty()) {
        const json& latest = runs_.at(chat.runs.back()).value;
        out["latest_run"] = latest;
        if (runPending(latest)) out["pending_run"] = latest;
    }
    return out;
}

AssistantReply LocalBackendAssistant::chats(const LoopbackRequest& request, const std::vector<std::string>& rest) {
    const auto id = rest.empty() ? std::nullopt : idOf(rest[0]);
    auto it = id ? chats_.find(*id) : chats_.end();
    // The chat is looked up before the method or the rest of the path, so an unknown id gets 404
    // whatever was asked of it. The bare root lands here too.
    if (it == chats_.end()) return detailRefusal<AssistantReply>(404, "chat_not_found");
    Chat& chat = it->second;
    const std::string& m = request.method;
    if (rest.size() == 1) {
        if (m == "GET") return ok(chatJSON(chat));
        if (m == "DELETE") {
            // Both containers have to lose the id: recordingRoute reads chats_.at() for each entry
            // of chatOrder_ and would throw on a leftover. `chat` is dangling from here on. The
            // chat's runs and operation ids stay, so they can still be looked up.
            chats_.erase(it);
            chatOrder_.erase(std::remove(chatOrder_.begin(), chatOrder_.end(), *id), chatOrder_.end());
            return AssistantReply{204, nullptr, nullptr};
        }
        if (m == "PATCH") {
            const json body = parseBody(request);
            if (!body.is_object()) return detailRefusal<AssistantReply>(422, "invalid_request");
            // Members that are missing or not strings are passed over, and the other one is still
            // applied.
            if (body.contains("draft") && body["draft"].is_string()) chat.draft = body["draft"];
            if (body.contains("title") && body["title"].is_string()) chat.title = body["title"];
            return ok(json::object());
        }
        return detailRefusal<AssistantReply>(405, "method_not_allowed");
    }
    if (rest.size() == 2 && rest[1] == "attach" && m == "POST") {
        chat.attached = true;
        return ok({{"id", chat.id}, {"title", chat.title}});
    }
    if (rest.size() == 2 && rest[1] == "messages" && m == "POST") {
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("operation_id") || !body["operation_id"].is_string() ||
            !idOf(body["operation_id"]) || !body.contains("text") || !body["text"].is_string())
            return detailRefusal<AssistantReply>(422, "invalid_request");
        const std::string op = *idOf(body["operation_id"]);
        // Must come before the busy check and the push below. A resent message then gets its own
        // run back, even while that run is pending, instead of 409 or a second copy of the text.
        // Chats and actions share these operation ids.
        if (operations_.contains(op)) return startRun(op, {});
        for (const std::string& runID : chat.runs)
            if (runPending(runs_.at(runID).value)) return detailRefusal<AssistantReply>(409, "chat_busy");
        chat.messages.push_back({{"id", UUID::random().uppercase()}, {"role", "user"}, {"text", body["text"]}});
        // Counts messages taken, not requests: a replay has returned above, so an operation id
        // normally stays at 1. record() reports it.
        ++messagesByOperation_[op];
        Run run;
        run.value = {{"status", "queued"}, {"kind", "chat"}};
        run.chat = chat.id;
        run.question = body["text"];
        return startRun(op, std::move(run));
    }
    return detailRefusal<AssistantReply>(404, "not_found");
}

// Handles a recording's chats and actions. No list of recordings is kept here: a well-formed UUID
// is accepted as one, and a recording without chats or results yields empty pages.
AssistantReply LocalBackendAssistant::recordingRoute(const LoopbackRequest& request, const std::string& recordingText,
                                            const std::vector<std::string>& rest) {
    const auto recording = idOf(recordingText);
    if (!recording) return detailRefusal<AssistantReply>(404, "recording_not_found");
    const std::string& m = request.method;
    if (rest.size() == 1 && rest[0] == "chats") {
        if (m == "GET") {
            std::vector<json> rows;
            // chatOrder_ gives the rows in the order the chats were made, which keeps paging by
            // "after" steady.
            for (const std::string& id : chatOrder_) {
                const Chat& chat = chats_.at(id);
                if (chat.recording == *recording)
                    rows.push_back({{"id", chat.id}, {"title", chat.title}, {"author_id", chat.authorID}});
            }
            return ok(page(rows, param(request, "after"), kListPage));
        }
        if (m != "POST") return detailRefusal<AssistantReply>(405, "method_not_allowed");
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("id") || !body["id"].is_string() || !idOf(body["id"]))
            return detailRefusal<AssistantReply>(422, "invalid_request");
        const std::string id = *idOf(body["id"]);
        // A repeated id leaves the existing chat untouched and gets the same 201, so creation can
        // be resent after a lost reply.
        if (!chats_.contains(id)) {
            Chat chat;
            chat.id = id;
            chat.recording = *recording;
            chat.title = "New chat";
            chat.authorID = kUser;
            chat.attached = body.value("attach", false);
            if (body.contains("model") && body["model"].is_string()) chat.model = body["model"];
            chats_[id] = std::move(chat);
            chatOrder_.push_back(id);
        }
        return ok({{"id", id}}, 201);
    }
    if (rest.size() == 1 && rest[0] == "actions" && m == "GET")
        return ok(page(results_[*recording], param(request, "after"), kListPage));
    if (rest.size() == 3 && rest[0] == "actions" && rest[2] == "run" && m == "POST") {
        const auto templateID = idOf(rest[1]);
        // The template must exist at the time of the call. This is tested ahead of the replay
        // lookup, so repeating an operation after its template was deleted gets 404, not the
        // earlier run.
        const bool known = templateID && std::any_of(templates_.begin(), templates_.end(),
                                                     [&](const json& t) { return t["id"] == *templateID; });
        if (!known) return detailRefusal<AssistantReply>(404, "template_not_found");
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("operation_id") || !body["operation_id"].is_string() ||
            !idOf(body["operation_id"]))
            return detailRefusal<AssistantReply>(422, "invalid_request");
        const std::string op = *idOf(body["operation_id"]);
        if (operations_.contains(op)) return startRun(op, {});
        Run run;
        run.value = {{"status", "queued"}, {"kind", "action"}};
        run.recording = *recording;
        run.templateID = *templateID;
        return startRun(op, std::move(run));
    }
    return detailRefusal<AssistantReply>(404, "not_found");
}

// Registers the run under its operation id, or finds the one already there. For a known id `run`
// is ignored, which is why callers pass an empty one, and the status is 200 with the run's current
// record instead of 201. The chat named in a new run must exist.
AssistantReply LocalBackendAssistant::startRun(const std::string& operationID, Run run) {
    auto known = operations_.find(operationID);
    json value;
    int status = 200;
    if (known != operations_.end()) {
        value = runs_.at(known->second).value;
    } else {
        const std::string id = UUID::random().uppercase();
        // The id has to be in the record before it is copied below: finish matches a result to its
        // run by the id inside "pending_run".
        run.value["id"] = id;
        if (!run.chat.empty()) chats_.at(run.chat).runs.push_back(id);
        if (!run.recording.empty()) {
            results_[run.recording].push_back({{"id", UUID::random().uppercase()},
                                               {"template_id", run.templateID},
                                               {"author_id", kUser},
                                               {"pending_run", run.value}});
        }
        // Copied for the reply before the run is moved into runs_.
        value = run.value;
        runs_[id] = std::move(run);
        operations_[operationID] = id;
        status = 201;
    }
    if (answerPauseMs_ <= 0) return ok(value, status);
    // Taken now, answered later.
    const int pause = answerPauseMs_;
    AssistantReply out{status, nullptr, nullptr};
    // The run is stored by now, so a client that gives up during the pause can still find it by
    // its operation id. The stream carries its own copy of the text and uses no state of the
    // backend.
    out.stream = [pause, body = value.dump()](StreamSink& sink) {
        if (!sink.pause(std::chrono::milliseconds(pause))) return;
        sink.write(body);
    };
    return out;
}

// Ends a run as "complete" or "interrupted" and passes the outcome on. A completed run loses its
// partial text and gets a charge; an interrupted one keeps the partial text that stop gave it.
// Callers check first that the run is pending, or a chat would get its answer twice.
void LocalBackendAssistant::finish(Run& run, const std::string& status) {
    run.value["status"] = status;
    if (status == "complete") {
        run.value.erase("partial");
        run.value["charged_eur"] = "0.0012";
    }
    if (!run.chat.empty()) {
        // The chat may have been deleted while its run was pending; the run is then finished
        // without an answer being stored.
        auto chat = chats_.find(run.chat);
        if (chat != chats_.end() && status == "complete")
            chat->second.messages.push_back(
                {{"id", UUID::random().uppercase()}, {"role", "assistant"}, {"text", "You asked: " + run.question}});
    }
    // For a chat's run this finds nothing, since startRun stores results just for runs with a
    // recording.
    for (json& result : results_[run.recording]) {
        if (!result.contains("pending_run") || result["pending_run"]["id"] != run.value["id"]) continue;
        result.erase("pending_run");
        // A stopped action leaves its result listed, without a pending run and without a document.
        if (status != "complete") continue;
        result["successful_run_id"] = run.value["id"];
        result["created_at"] = formatRFC3339(std::chrono::system_clock::now(), 3);
        result["body"] = "Minutes: the team agreed to ship on Friday.";
        result["document"] = {{"summary", "The team agreed to ship on Friday."},
                              {"decisions", {"Ship on Friday"}},
                              {"next_steps", {{{"title", "Send the release notes"}, {"owner", "Ada"}}}}};
        result["item_states"] = json::array();
    }
}

// Prepares the whole event stream up front. With the default script the first read of a queued run
// sends a "running" snapshot with partial text, then the completed record, then the closing
// "complete" event; a later read sends just the last two.
AssistantReply LocalBackendAssistant::runEvents(const std::string& idText) {
    const auto id = idOf(idText);
    auto it = id ? runs_.find(*id) : runs_.end();
    if (it == runs_.end()) return detailRefusal<AssistantReply>(404, "run_not_found");
    Run& run = it->second;
    std::vector<std::pair<std::string, int>> frames;  // data, pause before it
    if (runPending(run.value)) {
        for (const json& snapshot : snapshots_) {
            // Each snapshot is laid over the stored record, not over the snapshot before it, and
            // is never saved. "pause_ms" steers the stream and is kept out of the data.
            json value = run.value;
            for (const auto& [key, v] : snapshot.items())
                if (key != "pause_ms") value[key] = v;
            frames.emplace_back(value.dump(), snapshot.value("pause_ms", 0));
        }
        // The run is finished before the first frame goes out. Other requests see it complete
        // during the stream, and a client that disconnects gets the final record on its next read.
        finish(run, "complete");
    }
    frames.emplace_back(run.value.dump(), 0);
    AssistantReply out{200, nullptr, nullptr};
    out.stream = [frames](StreamSink& sink) {
        for (const auto& [data, pause] : frames) {
            // A false from the sink ends the stream early, without the closing event.
            if (pause > 0 && !sink.pause(std::chrono::milliseconds(pause))) return;
            if (!sink.write(assistantFrame("snapshot", data))) return;
        }
        sink.write(assistantFrame("complete", "{}"));
    };
    return out;
}

// Interrupts a pending run; one that is over is returned unchanged with 200. As reading the events
// finishes a run at once, stop has an effect only before the first such read.
AssistantReply LocalBackendAssistant::stop(const std::string& idText) {
    const auto id = idOf(idText);
    auto it = id ? runs_.find(*id) : runs_.end();
    if (it == runs_.end()) return detailRefusal<AssistantReply>(404, "run_not_found");
    if (runPending(it->second.value)) {
        // The text the last scripted snapshot would have shown, "Working on it" by default. It is
        // set before finish, so the stored record already holds it.
        it->second.value["partial"] = snapshots_.empty() ? json("") : snapshots_.back().value("partial", json(""));
        finish(it->second, "interrupted");
    }
    return ok(it->second.value);
}

AssistantReply LocalBackendAssistant::preference(const LoopbackRequest& request, const std::string& purpose) {
    if (purpose != "translation" && purpose != "action" && purpose != "chat")
        return detailRefusal<AssistantReply>(404, "not_found");
    if (request.method == "GET") {
        auto it = preferences_.find(purpose);
        // No choice made yet is an empty object, not an error.
        return ok(it == preferences_.end() ? json::object() : json{{"selection", it->second}});
    }
    if (request.method != "PUT") return detailRefusal<AssistantReply>(405, "method_not_allowed");
    const json body = parseBody(request);
    if (!body.is_object() || !body.contains("model") || !body["model"].is_string())
        return detailRefusal<AssistantReply>(422, "invalid_request");
    // A model can be chosen while at least one provider offers it unhidden. Hiding it later does
    // not touch a preference already stored.
    const bool offered = std::any_of(models_.begin(), models_.end(), [&](const json& model) {
        return model["model"] == body["model"] &&
               !hidden_.contains(model["provider"].get<std::string>() + "/" + model["model"].get<std::string>());
    });
    if (!offered) return detailRefusal<AssistantReply>(422, "selection_unavailable");
    json selection = {{"model", body["model"]}};
    if (body.contains("credential_id") && body["credential_id"].is_string())
        selection["credential_id"] = body["credential_id"];
    preferences_[purpose] = selection;
    return ok({{"selection", selection}});
}

AssistantReply LocalBackendAssistant::providers(const LoopbackRequest& request, const std::vector<std::string>& rest) {
    const std::string& m = request.method;
    if (rest.size() == 1 && rest[0] == "models" && m == "GET") {
        // Works on a copy: hidden_ is the one record of visibility, and the flags are filled in
        // from it for each reply.
        json models = models_;
        for (json& model : models)
            model["hidden"] =
                hidden_.contains(model["provider"].get<std::string>() + "/" + model["model"].get<std::string>());
        json out = {{"refresh_available", false}, {"models", models}};
        if (costSource_) out["cost_source"] = *costSource_;
        return ok(out);
    }
    if (rest.size() == 1 && rest[0] == "credentials" && m == "GET") {
        json list = json::array();
        // The entries of keys_ hold no key text, so listing them gives none away.
        for (const auto& [id, key] : keys_) list.push_back(key);
        return ok({{"can_manage", true}, {"credentials", list}});
    }
    if (rest.size() == 2 && rest[0] == "credentials") {
        const auto id = idOf(rest[1]);
        if (!id) return detailRefusal<AssistantReply>(404, "credential_not_found");
        auto it = keys_.find(*id);
        if (m == "DELETE") {
            if (it == keys_.end()) return detailRefusal<AssistantReply>(404, "credential_not_found");
            keys_.erase(it);
            return AssistantReply{204, nullptr, nullptr};
        }
        if (m != "PUT") return detailRefusal<AssistantReply>(405, "method_not_allowed");
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("api_key") || !body["api_key"].is_string() ||
            !body.contains("expected_version") || !body["expected_version"].is_number_integer())
            return detailRefusal<AssistantReply>(422, "invalid_request");
        const std::string secret = body["api_key"];
        // Exactly 8192 bytes still pass. Spaces, tabs and line breaks are refused wherever they
        // stand, not trimmed.
        if (secret.empty() || secret.size() > 8192 || secret.find_first_of(" \t\r\n") != std::string::npos)
            return detailRefusal<AssistantReply>(422, "invalid_provider_key");
        const std::string label = body.value("label", "");
        // A missing label reads as empty and is refused; one with white space around it is refused
        // as well, so the stored label is what the client sent.
        if (label.empty() || text::trimWhitespace(label) != label)
            return detailRefusal<AssistantReply>(422, "invalid_key_label");
        // The same rule as for templates: the version counts only for a key that exists, and a new
        // one starts at 1.
        if (it != keys_.end() && it->second["version"] != body["expected_version"])
            return detailRefusal<AssistantReply>(409, "credential_version_conflict");
        json key = {{"id", *id},
                    {"provider", body.value("provider", "")},
                    {"label", label},
                    {"version", it == keys_.end() ? 1 : it->second["version"].get<std::int64_t>() + 1},
                    {"configured", true}};
        keys_[*id] = key;
        // Only the hash is kept, enough for a test to compare with the hash of the key it sent.
        secrets_[*id] = hexEncode(crypto::sha256(std::string_view(secret)));
        return ok(key);
    }
    if (rest.size() == 4 && rest[0] == "models" && rest[3] == "visibility" && m == "PUT") {
        // Decoded one segment at a time, after the path was split, so a model name can contain a
        // slash sent as "%2F".
        const std::string provider = decoded(rest[1]);
        const std::string model = decoded(rest[2]);
        const bool known = std::any_of(models_.begin(), models_.end(),
                                       [&](const json& e) { return e["provider"] == provider && e["model"] == model; });
        if (!known) return detailRefusal<AssistantReply>(404, "model_not_found");
        const json body = parseBody(request);
        if (!body.is_object() || !body.contains("hidden") || !body["hidden"].is_boolean())
            return detailRefusal<AssistantReply>(422, "invalid_request");
        // The provider and model joined by a slash are the form that preference and the models
        // list look up; all three places must build it alike. Repeating a request changes nothing.
        if (body["hidden"].get<bool>()) hidden_.insert(provider + "/" + model);
        else hidden_.erase(provider + "/" + model);
        return ok(json::object());
    }
    return detailRefusal<AssistantReply>(404, "not_found");
}

// Sums up the state for a test's checks. Keys are taken from keys_, so a deleted key does not show
// even though its hash is still in secrets_.
json LocalBackendAssistant::record() const {
    json keys = json::object();
    for (const auto& [id, key] : keys_) {
        json entry = key;
        auto secret = secrets_.find(id);
        if (secret != secrets_.end()) entry["secret_sha256"] = secret->second;
        keys[id] = entry;
    }
    json messages = json::object();
    for (const auto& [op, count] : messagesByOperation_) messages[op] = count;
    json texts = json::object();
    for (const auto& [id, chat] : chats_) {
        for (const json& message : chat.messages) {
            if (message["role"] != "user") continue;
            const std::string text = message["text"];
            // Counts equal user texts over the chats that still exist: the same text sent under
            // two operation ids gives 2 here and 1 for each id in "messages". Deleting a chat
            // lowers these counts but not those in "messages" or "runs".
            texts[text] = texts.value(text, 0) + 1;
        }
    }
    return {{"messages", messages},           {"texts", texts}, {"runs", runs_.size()}, {"chats", chats_.size()},
            {"templates", templates_.size()}, {"keys", keys}};
}

}  // namespace orvan::testing
