/*
 * Builds the JSON packets for the worker and judges the messages that come back. Each mode packet
 * gets the account and journal fields from one shared helper and adds its own members around them.
 * A message is first sorted by its type alone; the content of a result is checked separately, and
 * a new body is built from the accepted members. A message type that does not fit is reported by a
 * return value, bad content by throwing WorkError. No state is kept between calls.
 */
#include "folders/work/WorkerProtocol.h"

#include <cmath>

#include "folders/work/LocalPreview.h"
#include "folders/work/RunPrimitives.h"

namespace orvan {

std::string questionKey(const std::string& jobID, std::int64_t attempt) {
    return jobID + ":" + std::to_string(attempt);
}

// For example, job id "j" with attempt 1 gives "j:1", while an attempt of 1.5 or a numeric job id
// gives no key.
std::optional<std::string> questionKey(const JSON& work) {
    const std::string* job = work["job_id"].stringRef();
    const std::optional<std::int64_t> attempt = work["attempt"].integer();
    if (job == nullptr || !attempt) return std::nullopt;
    return questionKey(*job, *attempt);
}

namespace WorkerPackets {

namespace {

// Takes the packet by value and returns it extended, so these fields follow the members it came
// with. The packet then holds the journal key itself and is as secret as the key.
JSON withJournal(JSON packet, const WorkerJournal& journal) {
    packet.set("account_id", journal.accountID);
    packet.set("journal_path", journal.path);
    packet.set("journal_key", journal.key);
    return packet;
}

JSON typed(const char* type) { return JSON::object({{"type", type}}); }

}  // namespace

JSON work(const JSON& claimed, int protocol, const WorkerJournal& journal, const std::vector<std::string>& sources,
          const std::optional<std::string>& platformURL) {
    JSON packet = withJournal(JSON::object({{"worker_protocol", protocol}, {"work", claimed}}), journal);
    JSON list = JSON::array();
    for (const auto& id : sources) list.append(JSON::object({{"id", id}}));
    packet.set("sources", list);
    // An empty address is treated like a missing one, and the member is left out.
    if (platformURL && !platformURL->empty()) packet.set("platform_url", *platformURL);
    packet.set("operation_receipts", true);
    return packet;
}

JSON outbox(const WorkerJournal& journal, const std::vector<std::string>& exclude) {
    JSON packet = withJournal(JSON::object({{"mode", "outbox"}}), journal);
    if (!exclude.empty()) {
        JSON list = JSON::array();
        // Keys past the fourth are dropped silently, so the caller's order decides which are sent:
        // of a:1 to e:1, e:1 is lost.
        for (std::size_t i = 0; i < exclude.size() && i < 4; ++i) list.append(exclude[i]);
        packet.set("exclude", list);
    }
    return packet;
}

JSON index(const WorkerJournal& journal, const std::string& sourceID, const std::string& path) {
    JSON packet = withJournal(JSON::object({{"mode", "index"}}), journal);
    packet.set("source", JSON::object({{"id", sourceID}, {"path", path}}));
    return packet;
}

JSON access(JSON access) { return JSON::object({{"type", "tallwick_access"}, {"access", std::move(access)}}); }
JSON ack() { return typed("ack"); }
JSON conflict() { return typed("conflict"); }
JSON retain() { return typed("retain"); }

}  // namespace WorkerPackets

WorkMessage classifyWorkMessage(const JSON& message, int protocol) {
    const std::string* type = message["type"].stringRef();
    if (type == nullptr) return WorkMessage::notAllowed;
    // The test is for exactly 2, so any other protocol number refuses progress as well.
    if (*type == "progress") return protocol == 2 ? WorkMessage::progress : WorkMessage::notAllowed;
    if (*type == "operation") return WorkMessage::operation;
    if (*type == "dispatch") return WorkMessage::dispatch;
    if (*type == "error") return WorkMessage::error;
    if (*type == "result") return WorkMessage::result;
    return WorkMessage::notAllowed;
}

namespace WorkResult {

namespace {

// Every refusal in validate ends here with the same code, so a caller cannot tell which check
// failed. It never returns, which lets the code after a check rely on it.
[[noreturn]] void invalid() { throw WorkError("INVALID_RESULT"); }

}  // namespace

JSON validate(const JSON& work, const JSON& result, bool diagnostics) {
    if (!result.isObject() || result.size() == 0) invalid();
    // Held in a local because the pointer taken from it is used throughout the checks below.
    const JSON textValue = result["text"];
    const std::string* text = textValue.stringRef();
    // A text of no more bytes than the limit of scalars holds no more scalars either: counted only when longer.
    if (text == nullptr || text->empty() || text->find('\0') != std::string::npos ||
        (text->size() > static_cast<std::size_t>(LocalPreview::kMaxTextScalars) &&
         scalarCount(*text) > LocalPreview::kMaxTextScalars))
        invalid();
    JSON citations = JSON::array();
    // Missing citations become an empty list, but a null that is present is refused. The entries
    // themselves are not inspected.
    if (result.has("citations")) {
        citations = result["citations"];
        if (!citations.isArray() || citations.size() > kMaxCitations) invalid();
    }
    // Token and attempt come from the claimed work, never from the worker's result. Other members
    // of the result, such as "usage", are not carried over.
    JSON body = JSON::object({{"token", work["token"]}, {"attempt", work["attempt"]}});
    body.set("text", textValue);  // shares the result's text, never copied
    body.set("citations", citations);
    // A value that is not a string is left out without an error; a string outside the three known
    // ones is refused.
    if (const std::string* reason = result["stop_reason"].stringRef()) {
        if (*reason != "end" && *reason != "max_output_tokens" && *reason != "refusal") invalid();
        body.set("stop_reason", *reason);
    }
    const JSON limit = result["max_output_tokens"];
    if (limit.kind() == JSON::Kind::integer || limit.kind() == JSON::Kind::floating) {
        const std::optional<double> number = limit.number();
        // Only whole numbers are judged: 2.5 is left out, 2.0 is stored as 2, and 1e30 is whole
        // but does not fit an integer, so it throws.
        const bool whole = number && std::isfinite(*number) && std::trunc(*number) == *number;
        if (whole) {
            const std::optional<std::int64_t> tokens = limit.integer();
            if (!tokens || *tokens < 1 || *tokens > 1'000'000) invalid();
            body.set("max_output_tokens", *tokens);
        }
    }
    if (diagnostics && result["diagnostics"].isObject()) body.set("diagnostics", result["diagnostics"]);
    return body;
}

void checkKind(const JSON& plan, const std::string& text) {
    // Comes before the look at the plan, so a plan without a kind is accepted as long as there is
    // no text.
    if (text.empty()) return;
    const std::string* kind = plan["kind"].stringRef();
    if (kind == nullptr || (*kind != "turn" && *kind != "walkthrough")) throw WorkError("INVALID_PROGRESS");
}

}  // namespace WorkResult

}  // namespace orvan
