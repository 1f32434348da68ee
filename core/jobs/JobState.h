#pragma once

// Where a long task stands: its phase plus the facts that qualify it, with its status-text key.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/jobs/CapacityBackoff.h"
#include "core/jobs/CopyRef.h"

namespace orvan {

// The eleven phases of a job, in this order.
enum class JobPhase {
    queued,
    starting,
    running,
    waiting,
    paused,
    stopping,
    finished,
    stopped,
    failed,
    needsAttention,
    recovering,
};

// All eleven phases in declaration order.
std::span<const JobPhase> allJobPhases() noexcept;
// "queued", "starting", ..., "needs_attention", "recovering".
std::string_view toString(JobPhase phase) noexcept;
// Exact, case-sensitive; any other text gives nullopt.
std::optional<JobPhase> parseJobPhase(std::string_view text) noexcept;
// True for finished, stopped and failed only.
bool isTerminal(JobPhase phase) noexcept;

void to_json(nlohmann::json& json, const JobPhase& phase);
void from_json(const nlohmann::json& json, JobPhase& phase);  // throws JsonError

// How far a task has come.
struct JobProgress {
    std::int64_t done = 0;   // "done"
    std::int64_t total = 0;  // "total"
    std::string unit;        // "unit" ("percent" is treated specially by the activity badges)

    bool operator==(const JobProgress&) const = default;
};

void to_json(nlohmann::json& json, const JobProgress& progress);
void from_json(const nlohmann::json& json, JobProgress& progress);  // throws JsonError

// A job's phase and the facts that qualify it. The full form is aggregate initialisation with the fields
// in this order (designated initialisers read best); the named constructors below cover the usual cases.
struct JobState {
    JobPhase phase = JobPhase::starting;                    // "state"
    std::optional<std::string> reason;                      // "reason": a Reason word
    std::optional<std::int64_t> place;                      // "place": 1 is next
    std::optional<std::string> step;                        // "step"
    std::optional<JobProgress> progress;                    // "progress"
    std::optional<std::string> cause;                       // "cause": why paused
    std::optional<std::string> kind;                        // "kind": what kind of stopping
    std::optional<std::string> code;                        // "code": of a failure or of what needs attention
    std::vector<std::string> flags;                         // "flags": Flag words, in the order added
    std::optional<std::vector<std::string>> failedOutputs;  // "failed_outputs"
    std::optional<std::string> deviceID;                    // "device_id"
    std::optional<std::string> operationID;                 // "operation_id"
    std::optional<CapacityBound> capacity;                  // "capacity"
    std::optional<CapacityBackoff> backoff;                 // "backoff"
    bool retryWhenOwnCallEnds = false;                      // "retry_when_own_call_ends"
    bool readAgain = false;                                 // "read_again"
    std::optional<bool> charged;                            // "charged"
    bool textKept = false;                                  // "text_kept"
    std::optional<std::string> note;                        // "note": status-text key of a finished task

    // Words written into `reason` (not a closed set: `reason` holds any text).
    struct Reason {
        static constexpr std::string_view slot = "slot";
        static constexpr std::string_view prerequisite = "prerequisite";
        static constexpr std::string_view account = "account";
        static constexpr std::string_view network = "network";
        static constexpr std::string_view wifiOnly = "wifi_only";
        static constexpr std::string_view firstUnlock = "first_unlock";
        static constexpr std::string_view sleep = "sleep";
        static constexpr std::string_view signIn = "sign_in";
        static constexpr std::string_view disk = "disk";
        static constexpr std::string_view capacity = "capacity";
        static constexpr std::string_view serverQueue = "server_queue";
        static constexpr std::string_view credit = "credit";
        static constexpr std::string_view files = "files";
        static constexpr std::string_view dependency = "dependency";
        static constexpr std::string_view audio = "audio";
        static constexpr std::string_view device = "device";
        static constexpr std::string_view otherDevice = "other_device";
    };

    // Words written into `flags`.
    struct Flag {
        static constexpr std::string_view partial = "partial";
        static constexpr std::string_view notResponding = "not_responding";
        static constexpr std::string_view recovered = "recovered";
    };

    // Named constructors; every field not named takes its default. The four constants are built once.
    static const JobState& starting();
    static JobState queued(std::string_view reason);
    static JobState running(std::optional<std::string> step = std::nullopt,
                            std::optional<JobProgress> progress = std::nullopt);
    static JobState waiting(std::string_view reason);
    static JobState paused(std::string_view cause);
    static JobState stopping(std::string_view kind);
    static const JobState& finished();
    static const JobState& stopped();
    static JobState failed(std::string_view code);
    static JobState needsAttention(std::string_view code);
    static const JobState& recovering();

    bool isTerminal() const noexcept { return orvan::isTerminal(phase); }

    // A copy with `flag` appended to `flags`, unless it is already there.
    JobState with(std::string_view flag) const;

    // The status-text key of this state, or nullopt (a running state without a known step).
    std::optional<std::string> copyKey() const;
    // The key with its parameters ("n": the tasks ahead, for a numbered wait), or nullopt.
    std::optional<CopyRef> words() const;

    bool operator==(const JobState&) const = default;
};

// "state", "flags" and the three plain booleans always; every other key only when present. Decoding
// requires "state"; missing or null keys take the defaults; a wrongly typed value throws JsonError.
void to_json(nlohmann::json& json, const JobState& state);
void from_json(const nlohmann::json& json, JobState& state);  // throws JsonError

}  // namespace orvan
