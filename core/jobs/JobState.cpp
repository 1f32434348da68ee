/*
 * Builds job states, converts them to and from JSON, and chooses the status-text key for each. The
 * named constructors set a phase and at most the facts that go with it, storing words as given
 * without checking them. Checking happens later in copyKey(), which looks the words up in fixed
 * sets and falls back to a general key, or to none for a running job, when a word is unknown.
 * words() builds on copyKey() and adds the number for a queue position. The sets and the constant
 * states are built on first use and only read afterwards.
 */
#include "core/jobs/JobState.h"

#include <array>
#include <string>
#include <unordered_set>

#include "base/Json.h"

namespace orvan {

namespace {

// parseJobPhase() searches this table and allJobPhases() exposes it, so a new phase has to be
// added here as well as to the enum and toString(). A phase left out could be written to JSON but
// not read back.
constexpr std::array<JobPhase, 11> kPhases = {
    JobPhase::queued, JobPhase::starting,       JobPhase::running,    JobPhase::waiting,
    JobPhase::paused, JobPhase::stopping,       JobPhase::finished,   JobPhase::stopped,
    JobPhase::failed, JobPhase::needsAttention, JobPhase::recovering,
};

// A set of words built once and shared read-only. Lookups take a string_view without copying.
struct WordSet {
    // Both this marker and std::equal_to<> are needed for find() to accept a string_view; with
    // either missing, the lookup in contains() would not compile, as a string_view does not
    // convert implicitly to std::string.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> words;

    WordSet(std::initializer_list<std::string_view> list) {
        for (auto word : list) words.emplace(word);
    }
    bool contains(std::string_view word) const { return words.find(word) != words.end(); }
};

const WordSet& queuedReasons() {
    static const WordSet set{"slot", "prerequisite", "account"};
    return set;
}

// copyKey() appends these words to "step.", so adding one here makes a new key that needs a text.
// A step outside the set gives a running job no key at all.
const WordSet& stepWords() {
    static const WordSet set{"writing",          "searching",     "reading",      "compacting", "research_queued",
                             "research_running", "sending_audio", "decoding",     "copying",    "indexing",
                             "investigating",    "extracting",    "saving_answer"};
    return set;
}

// "capacity" and "server_queue" are left out on purpose of this set's lookup: copyKey() handles
// them earlier, since their keys also depend on the bound or the place.
const WordSet& waitingReasons() {
    static const WordSet set{"network", "wifi_only", "first_unlock", "sleep", "sign_in", "disk",
                             "credit",  "files",     "dependency",   "audio", "device",  "other_device"};
    return set;
}

const WordSet& stoppingKinds() {
    static const WordSet set{"finishing", "sealing", "cancelling"};
    return set;
}

const WordSet& attentionCodes() {
    static const WordSet set{
        "account_changed",  "bug",         "changed_elsewhere", "conflicting_copy",  "folder_denied", "folder_moved",
        "folder_too_large", "interrupted", "outcome_unknown",   "permission_denied", "taken_over"};
    return set;
}

// The view points into the optional's own string, so it must not outlive that optional. An absent
// value becomes an empty view, which no word set contains, so absent and unknown words end in the
// same fallback.
std::string_view textOf(const std::optional<std::string>& value) {
    return value ? std::string_view(*value) : std::string_view();
}

// Place 1 gives ".next" and place 3 gives ".place"; zero or a negative place also counts as next.
// Without a place the key stays without a suffix.
std::string placeSuffix(const std::optional<std::int64_t>& place) {
    if (!place) return "";
    return *place > 1 ? ".place" : ".next";
}

// Folds many failure codes into a few texts: "model_retired" and "model_hidden" both give
// "state.failed.model". A code not listed gets the generic key, yet the exact code remains in the
// state.
std::string failedKey(const std::optional<std::string>& code) {
    if (!code) return "state.failed.generic";
    const std::string& c = *code;
    if (c == "credit") return "state.failed.credit";
    if (c == "limit") return "state.failed.limit";
    if (c == "capability_unavailable" || c == "platform_unavailable" || c == "provider_unavailable" ||
        c == "search_unavailable")
        return "state.failed.unavailable";
    if (c == "model_unavailable" || c == "model_hidden" || c == "model_not_found" || c == "model_retired" ||
        c == "api_kind_unsupported")
        return "state.failed.model";
    if (c == "storage_limit_reached") return "state.failed.storage";
    return "state.failed.generic";
}

// A plain JobState starts out in phase `starting`, so the phase is set here for each named
// constructor.
JobState withPhase(JobPhase phase) {
    JobState state;
    state.phase = phase;
    return state;
}

}  // namespace

std::span<const JobPhase> allJobPhases() noexcept { return kPhases; }

// These texts are also the JSON form of a phase, so changing one makes states already written with
// the old text unreadable.
std::string_view toString(JobPhase phase) noexcept {
    switch (phase) {
        case JobPhase::queued: return "queued";
        case JobPhase::starting: return "starting";
        case JobPhase::running: return "running";
        case JobPhase::waiting: return "waiting";
        case JobPhase::paused: return "paused";
        case JobPhase::stopping: return "stopping";
        case JobPhase::finished: return "finished";
        case JobPhase::stopped: return "stopped";
        case JobPhase::failed: return "failed";
        case JobPhase::needsAttention: return "needs_attention";
        case JobPhase::recovering: return "recovering";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "queued";
}

std::optional<JobPhase> parseJobPhase(std::string_view text) noexcept {
    for (JobPhase phase : kPhases)
        if (toString(phase) == text) return phase;
    return std::nullopt;
}

// `needsAttention` and `stopping` do not count as ended, nor does `recovering`.
bool isTerminal(JobPhase phase) noexcept {
    return phase == JobPhase::finished || phase == JobPhase::stopped || phase == JobPhase::failed;
}

void to_json(nlohmann::json& json, const JobPhase& phase) { json = std::string(toString(phase)); }

void from_json(const nlohmann::json& json, JobPhase& phase) {
    const auto text = jsonDecode<std::string>(json);
    const auto parsed = parseJobPhase(text);
    // Thrown before the assignment below, so `phase` keeps its old value when the text is unknown.
    if (!parsed) throw JsonError::invalidValue("", "not a job phase: " + text);
    phase = *parsed;
}

void to_json(nlohmann::json& json, const JobProgress& progress) {
    json = nlohmann::json::object();
    json["done"] = progress.done;
    json["total"] = progress.total;
    json["unit"] = progress.unit;
}

void from_json(const nlohmann::json& json, JobProgress& progress) {
    progress.done = jsonRequire<std::int64_t>(json, "done");
    progress.total = jsonRequire<std::int64_t>(json, "total");
    progress.unit = jsonRequire<std::string>(json, "unit");
}

// The shared constants are handed out by const reference; a caller who wants a variant takes a
// copy, as with() does.
const JobState& JobState::starting() {
    static const JobState value = withPhase(JobPhase::starting);
    return value;
}

const JobState& JobState::finished() {
    static const JobState value = withPhase(JobPhase::finished);
    return value;
}

const JobState& JobState::stopped() {
    static const JobState value = withPhase(JobPhase::stopped);
    return value;
}

const JobState& JobState::recovering() {
    static const JobState value = withPhase(JobPhase::recovering);
    return value;
}

JobState JobState::queued(std::string_view reason) {
    JobState state = withPhase(JobPhase::queued);
    state.reason = std::string(reason);
    return state;
}

JobState JobState::running(std::optional<std::string> step, std::optional<JobProgress> progress) {
    JobState state = withPhase(JobPhase::running);
    state.step = std::move(step);
    state.progress = std::move(progress);
    return state;
}

JobState JobState::waiting(std::string_view reason) {
    JobState state = withPhase(JobPhase::waiting);
    state.reason = std::string(reason);
    return state;
}

JobState JobState::paused(std::string_view cause) {
    JobState state = withPhase(JobPhase::paused);
    state.cause = std::string(cause);
    return state;
}

JobState JobState::stopping(std::string_view kind) {
    JobState state = withPhase(JobPhase::stopping);
    state.kind = std::string(kind);
    return state;
}

JobState JobState::failed(std::string_view code) {
    JobState state = withPhase(JobPhase::failed);
    state.code = std::string(code);
    return state;
}

JobState JobState::needsAttention(std::string_view code) {
    JobState state = withPhase(JobPhase::needsAttention);
    state.code = std::string(code);
    return state;
}

// Works on a copy, so it can be called on the shared constants: recovering().with("recovered")
// leaves recovering() without flags. Since flags keep the order in which they were added and
// equality compares them in that order, the same two flags added in a different order make unequal
// states.
JobState JobState::with(std::string_view flag) const {
    JobState copy = *this;
    for (const auto& existing : copy.flags)
        if (existing == flag) return copy;
    copy.flags.emplace_back(flag);
    return copy;
}

// Falls back instead of failing, because the words may come from decoded JSON and can be any text.
// A queued job with an unknown reason, for example, reads as waiting for a slot.
std::optional<std::string> JobState::copyKey() const {
    switch (phase) {
        case JobPhase::queued: {
            const auto r = textOf(reason);
            if (queuedReasons().contains(r)) return "state.queued." + std::string(r);
            return "state.queued.slot";
        }
        case JobPhase::starting: return "state.starting";
        case JobPhase::running:
            if (!step || !stepWords().contains(*step)) return std::nullopt;
            return "step." + *step;
        case JobPhase::waiting: {
            if (!reason) return "badge.waiting.capacity";
            const std::string& r = *reason;
            // A known capacity bound wins over the place, so this test must stay ahead of the next
            // one. With reason "capacity", no bound and place 3, the key is
            // "state.waiting.slot.place"; with place 1 it is "state.waiting.slot.next".
            if (r == "capacity" && capacity) return "state.waiting.capacity." + std::string(toString(*capacity));
            if (r == "capacity") return "state.waiting.slot" + placeSuffix(place);
            if (r == "server_queue") return "state.waiting.server_queue" + placeSuffix(place);
            if (waitingReasons().contains(r)) return "state.waiting." + r;
            return "badge.waiting.capacity";
        }
        case JobPhase::paused:
            // Any cause other than "interruption", and a missing one too, reads as paused by the
            // person.
            return cause && *cause == "interruption" ? "state.paused.interruption" : "state.paused.person";
        case JobPhase::stopping: {
            const auto k = textOf(kind);
            if (stoppingKinds().contains(k)) return "state.stopping." + std::string(k);
            return "state.stopping.cancelling";
        }
        // The note is itself the whole key and is passed on unchecked.
        case JobPhase::finished: return note ? *note : std::string("state.finished");
        case JobPhase::stopped: return "state.stopped";
        case JobPhase::failed: return failedKey(code);
        case JobPhase::needsAttention: {
            const auto c = textOf(code);
            if (attentionCodes().contains(c)) return "state.attention." + std::string(c);
            return "state.attention.bug";
        }
        case JobPhase::recovering: return "state.recovering";
    }
    return std::nullopt;
}

std::optional<CopyRef> JobState::words() const {
    auto key = copyKey();
    if (!key) return std::nullopt;
    CopyRef ref(std::move(*key));
    // `n` counts the tasks ahead, not the position: reason "capacity" without a bound at place 4
    // gives 3. Place 1 has the ".next" key and gets no number.
    if (phase == JobPhase::waiting && !capacity && reason && (*reason == "capacity" || *reason == "server_queue") &&
        place && *place >= 2)
        ref.params.emplace("n", CopyValue::number(*place - 1));
    return ref;
}

// The key names must match those in from_json(): that function takes a missing optional key as its
// default, so a name changed on one side only would lose the value without an error.
void to_json(nlohmann::json& json, const JobState& state) {
    json = nlohmann::json::object();
    json["state"] = state.phase;
    jsonPutOptional(json, "reason", state.reason);
    jsonPutOptional(json, "place", state.place);
    jsonPutOptional(json, "step", state.step);
    jsonPutOptional(json, "progress", state.progress);
    jsonPutOptional(json, "cause", state.cause);
    jsonPutOptional(json, "kind", state.kind);
    jsonPutOptional(json, "code", state.code);
    json["flags"] = state.flags;
    jsonPutOptional(json, "failed_outputs", state.failedOutputs);
    jsonPutOptional(json, "device_id", state.deviceID);
    jsonPutOptional(json, "operation_id", state.operationID);
    jsonPutOptional(json, "capacity", state.capacity);
    jsonPutOptional(json, "backoff", state.backoff);
    json["retry_when_own_call_ends"] = state.retryWhenOwnCallEnds;
    json["read_again"] = state.readAgain;
    jsonPutOptional(json, "charged", state.charged);
    json["text_kept"] = state.textKept;
    jsonPutOptional(json, "note", state.note);
}

void from_json(const nlohmann::json& json, JobState& state) {
    // Decoding fills a fresh state and moves it over at the end. A throw halfway therefore leaves
    // the caller's state as it was, and no field of its former value survives a successful read.
    JobState out;
    out.phase = jsonRequire<JobPhase>(json, "state");
    out.reason = jsonOptional<std::string>(json, "reason");
    out.place = jsonOptional<std::int64_t>(json, "place");
    out.step = jsonOptional<std::string>(json, "step");
    out.progress = jsonOptional<JobProgress>(json, "progress");
    out.cause = jsonOptional<std::string>(json, "cause");
    out.kind = jsonOptional<std::string>(json, "kind");
    out.code = jsonOptional<std::string>(json, "code");
    out.flags = jsonOptional<std::vector<std::string>>(json, "flags").value_or(std::vector<std::string>{});
    out.failedOutputs = jsonOptional<std::vector<std::string>>(json, "failed_outputs");
    out.deviceID = jsonOptional<std::string>(json, "device_id");
    out.operationID = jsonOptional<std::string>(json, "operation_id");
    out.capacity = jsonOptional<CapacityBound>(json, "capacity");
    out.backoff = jsonOptional<CapacityBackoff>(json, "backoff");
    out.retryWhenOwnCallEnds = jsonOptional<bool>(json, "retry_when_own_call_ends").value_or(false);
    out.readAgain = jsonOptional<bool>(json, "read_again").value_or(false);
    // Stays optional, unlike the booleans around it, so that "not known" remains distinct from
    // false.
    out.charged = jsonOptional<bool>(json, "charged");
    out.textKept = jsonOptional<bool>(json, "text_kept").value_or(false);
    out.note = jsonOptional<std::string>(json, "note");
    state = std::move(out);
}

}  // namespace orvan
