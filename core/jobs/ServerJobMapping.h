#pragma once

// The service's words for long work (server job states, AI operation executions, refusal codes) turned
// into this app's JobState, or into a MappingOutcome that also says where the work belongs.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/jobs/JobState.h"

namespace orvan {

// A job as the account backend's activity list reports it. Only `state` is required.
struct ServerJob {
    struct Queue {
        std::optional<std::int64_t> position;  // "position"
        bool operator==(const Queue&) const = default;
    };
    struct Failure {
        std::optional<std::string> code;                        // "code"
        std::optional<std::vector<std::string>> failedOutputs;  // "failed_outputs"
        bool operator==(const Failure&) const = default;
    };
    struct Subject {
        std::optional<std::string> kind;      // "kind"
        std::optional<std::string> id;        // "id"
        std::optional<std::string> canvasID;  // "canvas_id"
        std::optional<std::string> title;     // "title"
        bool operator==(const Subject&) const = default;
    };

    std::optional<std::string> id;                                 // "id"
    std::optional<std::string> kind;                               // "kind"
    std::string state;                                             // "state"
    std::optional<std::string> waitingFor;                         // "waiting_for"
    std::optional<Queue> queue;                                    // "queue"
    std::optional<Subject> subject;                                // "subject"
    std::optional<JobProgress> progress;                           // "progress"
    std::optional<bool> notResponding;                             // "not_responding"
    std::optional<bool> canCancel;                                 // "can_cancel"
    std::optional<bool> canRetry;                                  // "can_retry"
    std::optional<std::string> deviceID;                           // "device_id"
    std::optional<Failure> error;                                  // "error"
    std::optional<std::vector<std::string>> platformOperationIDs;  // "platform_operation_ids"
    std::optional<std::int64_t> revision;                          // "revision"

    // The plain values make() takes besides the state; each may be left out.
    struct MakeOptions {
        std::optional<std::string> id;
        std::optional<std::string> kind;
        std::optional<std::string> waitingFor;
        std::optional<std::int64_t> queuePosition;
        std::optional<JobProgress> progress;
        std::optional<bool> notResponding;
        std::optional<std::string> deviceID;
        std::optional<std::string> errorCode;
        std::optional<std::vector<std::string>> failedOutputs;
    };

    // From plain values: `queue` only with a position, `error` only with a code or failed outputs;
    // subject, canCancel, canRetry, platformOperationIDs and revision absent.
    //
    //   ServerJob::make("failed", {.id = "j", .queuePosition = 2, .errorCode = "bad"});
    static ServerJob make(std::string state, MakeOptions options = {});

    bool operator==(const ServerJob&) const = default;
};

// Tolerant: "state" must be a string (else JsonError); any other value of the wrong shape, a nested
// record that does not read included, is taken as absent.
void from_json(const nlohmann::json& json, ServerJob& job);
// The nested records read their keys as plain optional keys (a wrong type throws JsonError).
void from_json(const nlohmann::json& json, ServerJob::Queue& queue);
void from_json(const nlohmann::json& json, ServerJob::Failure& failure);
void from_json(const nlohmann::json& json, ServerJob::Subject& subject);

// The result of a mapping.
struct MappingOutcome {
    enum class Kind {
        state,                     // the job takes the carried state
        localJob,                  // work this Mac must do; the carried state shows until it is claimed here
        folderJob,                 // the carried state belongs to the folder work job of the operation
        localDelivery,             // the audio the server job waits for lies on this Mac
        refreshTokenAndReconnect,  // the event stream's token must be refreshed and the stream reconnected
    };

    Kind kind = Kind::state;
    std::optional<JobState> carried;

    static MappingOutcome withState(JobState state) { return {Kind::state, std::move(state)}; }
    static MappingOutcome localJob(JobState untilClaimed) { return {Kind::localJob, std::move(untilClaimed)}; }
    static MappingOutcome folderJob(JobState state) { return {Kind::folderJob, std::move(state)}; }
    static MappingOutcome localDelivery() { return {Kind::localDelivery, std::nullopt}; }
    static MappingOutcome refreshTokenAndReconnect() { return {Kind::refreshTokenAndReconnect, std::nullopt}; }

    // The carried state of state, localJob and folderJob; nullopt for the other two.
    const std::optional<JobState>& state() const noexcept { return carried; }

    bool operator==(const MappingOutcome&) const = default;
};

// Pure functions from the service's words to local states. Thread-safe; the two tables are built once.
struct JobMapping {
    // The facts of one AI operation that the mapping reads.
    struct Operation {
        struct Failure {
            std::optional<std::string> code;  // "code"
            bool operator==(const Failure&) const = default;
        };

        std::string execution;                      // "execution"
        std::optional<std::string> progress;        // "progress"
        std::optional<std::string> mode;            // "mode"
        std::optional<std::string> stopReason;      // "stop_reason"
        std::optional<std::string> terminalReason;  // "terminal_reason"
        std::optional<std::string> errorCode;       // "error_code", else "error"."code"

        bool operator==(const Operation&) const = default;
    };

    // Server job kind to the step word of its running state.
    static const std::unordered_map<std::string, std::string>& runningSteps();
    // Codes that count as transient even when the service does not mark them retryable.
    static const std::set<std::string, std::less<>>& transientCodes();

    // `audioOnDevice`: the device that holds the job's audio; `thisOn`: this Mac's device id.
    static MappingOutcome orvanJob(const ServerJob& job, const std::optional<std::string>& audioOnDevice,
                                   const std::optional<std::string>& thisOn);
    // A recording job's server state word and queue place.
    static JobState parvelsJob(std::string_view state, std::optional<std::int64_t> place);
    // A refused create call.
    static JobState createRefused(std::string_view code, bool retryable, const std::optional<std::string>& bound,
                                  const std::optional<std::string>& operationID, bool budgetLeft,
                                  std::int64_t conflictRetries);
    // A create call whose outcome is in doubt.
    static JobState createOutcomeUnknown(bool budgetLeft);
    static MappingOutcome operation(const Operation& operation, bool folderStep);
    // "auth_required" gives refreshTokenAndReconnect; every other code nothing.
    static std::optional<MappingOutcome> streamError(std::string_view code);
};

// "execution" required; a non-string "progress" and an unreadable "error" are absent; a non-string
// "mode", "stop_reason", "terminal_reason" or "error_code" throws JsonError.
void from_json(const nlohmann::json& json, JobMapping::Operation& operation);
void from_json(const nlohmann::json& json, JobMapping::Operation::Failure& failure);

}  // namespace orvan
