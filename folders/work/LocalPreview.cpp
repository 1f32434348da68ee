/*
 * Checks a progress packet against the preview it would extend and, if it fits, folds it in. The
 * envelope is tested first, then the packet's place in the sequence, then the event, whose kind
 * decides whether text, metrics or stage changes. Refusals are thrown before any member is written
 * and the sequence number moves last, so a refused packet leaves the preview as it was and its
 * number can be used again.
 */
#include "folders/work/LocalPreview.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace orvan {

namespace {

constexpr std::array<std::string_view, 6> kStages = {"preparing_sources", "waiting_permission", "investigating",
                                                     "generating",        "validating",         "syncing"};
constexpr std::array<std::string_view, 15> kMetrics = {
    "cache_read_tokens", "cache_write_tokens", "checkpoint_ms", "first_text_ms", "input_tokens",
    "output_characters", "output_tokens",      "permit_ms",     "prepare_ms",    "provider_calls",
    "provider_ms",       "reasoning_tokens",   "tool_calls",    "tool_ms",       "total_ms"};

// It never returns, so the lines after a failed test may use the pointer or optional that was
// tested.
[[noreturn]] void refuse(const char* code = "INVALID_PROGRESS") { throw LocalPreview::Invalid(code); }

// The object's keys are exactly these (no key missing, none extra).
bool hasExactly(const JSON& object, std::initializer_list<std::string_view> keys) {
    const auto* members = object.objectRef();
    // Equal size plus every wanted key present rules out extra keys, as long as `keys` names none
    // twice.
    if (members == nullptr || members->size() != keys.size()) return false;
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view key) { return object.has(key); });
}

// Empty unless the value is a whole number from `least` to kMaxCounter; 2.0 passes, 1.5 does not.
std::optional<std::int64_t> counter(const JSON& value, std::int64_t least) {
    std::optional<std::int64_t> number = value.integer();
    if (!number || *number < least || *number > LocalPreview::kMaxCounter) return std::nullopt;
    return number;
}

// An id that is not a string, such as the number 7, is dropped rather than converted, and json()
// then shows null.
std::optional<std::string> planText(const JSON& plan, std::string_view key) {
    if (const std::string* text = plan[key].stringRef()) return *text;
    return std::nullopt;
}

JSON optionalText(const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(); }

}  // namespace

std::int64_t scalarCount(std::string_view text) {
    std::int64_t count = 0;
    // Continuation bytes (10xxxxxx) are skipped: "é" is C3 A9, and only C3 counts. The text is not
    // validated.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

LocalPreview LocalPreview::first(const JSON& work, std::int64_t attempt, std::uint64_t generation) {
    LocalPreview preview;
    // Without a job id this stays empty, and apply() then refuses every packet, since it wants at
    // least one scalar.
    preview.jobID = work["job_id"].string().value_or("");
    preview.attempt = attempt;
    const JSON plan = work["plan"];
    preview.answerID = planText(plan, "answer_id");
    preview.nodeID = planText(plan, "node_id");
    preview.runID = planText(plan, "run_id");
    preview.generation = generation;
    return preview;
}

void LocalPreview::apply(const JSON& packet, std::int64_t runAttempt) {
    if (!hasExactly(packet, {"type", "version", "job_id", "attempt", "seq", "event"})) refuse();
    if (packet["type"] != JSON("progress") || packet["version"].integer() != 2) refuse();
    const auto seq = counter(packet["seq"], 0);
    const auto attemptNumber = counter(packet["attempt"], 1);
    if (!seq || !attemptNumber) refuse();
    const std::string* job = packet["job_id"].stringRef();
    if (job == nullptr) refuse();
    const std::int64_t jobLength = scalarCount(*job);
    // The attempt is compared with the caller's `runAttempt`, not with the member `attempt`.
    if (jobLength < 1 || jobLength > 36 || *job != jobID || *attemptNumber != runAttempt) refuse();
    // Starting from sequence 0, only seq 1 fits; repeats and gaps are both refused.
    if (*seq != sequence + 1) refuse();

    const JSON event = packet["event"];
    const std::string* kind = event["kind"].stringRef();
    if (event.size() == 0 || kind == nullptr) refuse();
    if (*kind == "append") {
        if (!hasExactly(event, {"kind", "delta"})) refuse();
        const std::string* delta = event["delta"].stringRef();
        if (delta == nullptr) refuse();
        // This limit is in bytes and per packet, while the one on the whole answer counts scalars.
        if (delta->empty() || delta->size() > kMaxDeltaBytes || delta->find('\0') != std::string::npos)
            refuse("ANSWER_LIMIT");
        const std::int64_t added = scalarCount(*delta);
        if (textLength + added > kMaxTextScalars) refuse("ANSWER_LIMIT");
        text += *delta;
        textLength += added;
    } else if (*kind == "diagnostics") {
        if (!hasExactly(event, {"kind", "metrics"})) refuse();
        const auto* entries = event["metrics"].objectRef();
        if (entries == nullptr || entries->size() > kMetrics.size()) refuse();
        // Filled aside, so a bad entry late in the list leaves the old metrics whole. The new set
        // replaces the old one; nothing is merged.
        std::map<std::string, std::int64_t> next;
        for (const auto& [name, value] : *entries) {
            if (std::find(kMetrics.begin(), kMetrics.end(), name) == kMetrics.end()) refuse();
            const auto number = counter(value, 0);
            if (!number) refuse();
            next[name] = *number;
        }
        metrics = std::move(next);
    } else if (*kind == "stage") {
        if (!hasExactly(event, {"kind", "name"})) refuse();
        const std::string* name = event["name"].stringRef();
        if (name == nullptr || std::find(kStages.begin(), kStages.end(), *name) == kStages.end()) refuse();
        stage = *name;
    } else {
        refuse();
    }
    sequence = *seq;
}

// `metrics`, `textLength` and `finished` are left out, so a change to them alone does not alter
// this object.
JSON LocalPreview::json() const {
    return JSON::object({{"jobId", jobID},
                         {"attempt", attempt},
                         {"text", text},
                         {"stage", stage},
                         {"sequence", sequence},
                         {"generation", static_cast<std::int64_t>(generation)},
                         {"answerId", optionalText(answerID)},
                         {"nodeId", optionalText(nodeID)},
                         {"runId", optionalText(runID)}});
}

}  // namespace orvan
