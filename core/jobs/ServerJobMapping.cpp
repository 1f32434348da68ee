/*
 * Reads the service's JSON into plain records and turns their words into local job states. The
 * readers come first: a job or operation must name its state, and most damage elsewhere in a job
 * is dropped so that one bad member does not lose the whole job. The mapping functions then work
 * on those records or on bare words and keep no state between calls, apart from constant tables.
 * Words that are not recognised as a job or execution state become a running state without a step,
 * so a new word from the service does not end a job here.
 */
#include "core/jobs/ServerJobMapping.h"

#include <algorithm>

#include "base/Json.h"

namespace orvan {

namespace {

// A member read leniently: missing, null or of the wrong shape gives nullopt.
template <class T>
std::optional<T> lenient(const nlohmann::json& object, std::string_view key) {
    // Only JsonError is swallowed; any other exception still reaches the caller.
    try {
        return jsonOptional<T>(object, key);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The fallback for unlisted state words. A running state without a step has no copy key, so it
// makes no claim about what the job is doing.
JobState runningWithoutStep() { return JobState::running(std::nullopt, std::nullopt); }

// Stores the reason exactly as given, nullopt included. orvanJob relies on this to pass on a
// waiting job for which the server named no reason.
JobState waitingState(std::optional<std::string> reason) {
    JobState state;
    state.phase = JobPhase::waiting;
    state.reason = std::move(reason);
    return state;
}

// Sets what the user needs to know about a failure besides its code: whether it was charged and
// whether text was kept. createRefused passes false for both, operation() true for both.
JobState failedWith(std::string code, std::optional<bool> charged, bool textKept) {
    JobState state;
    state.phase = JobPhase::failed;
    state.code = std::move(code);
    state.charged = charged;
    state.textKept = textKept;
    return state;
}

}  // namespace

ServerJob ServerJob::make(std::string state, MakeOptions options) {
    ServerJob job;
    job.id = std::move(options.id);
    job.kind = std::move(options.kind);
    job.state = std::move(state);
    job.waitingFor = std::move(options.waitingFor);
    // A Queue is made only when there is a position, because an empty Queue and no Queue at all
    // would compare as different jobs.
    if (options.queuePosition) job.queue = Queue{options.queuePosition};
    job.progress = std::move(options.progress);
    job.notResponding = options.notResponding;
    job.deviceID = std::move(options.deviceID);
    if (options.errorCode || options.failedOutputs) {
        job.error = Failure{std::move(options.errorCode), std::move(options.failedOutputs)};
    }
    return job;
}

// Throws when the position has the wrong type. The job reader catches that and drops the whole
// queue record, so these nested readers can stay strict.
void from_json(const nlohmann::json& json, ServerJob::Queue& queue) {
    queue.position = jsonOptional<std::int64_t>(json, "position");
}

void from_json(const nlohmann::json& json, ServerJob::Failure& failure) {
    failure.code = jsonOptional<std::string>(json, "code");
    failure.failedOutputs = jsonOptional<std::vector<std::string>>(json, "failed_outputs");
}

void from_json(const nlohmann::json& json, ServerJob::Subject& subject) {
    subject.kind = jsonOptional<std::string>(json, "kind");
    subject.id = jsonOptional<std::string>(json, "id");
    subject.canvasID = jsonOptional<std::string>(json, "canvas_id");
    subject.title = jsonOptional<std::string>(json, "title");
}

void from_json(const nlohmann::json& json, ServerJob& job) {
    // Clears the target before the required read below. If "state" is missing and that read
    // throws, the caller's object holds no values from an earlier job.
    job = ServerJob{};
    job.state = jsonRequire<std::string>(json, "state");
    job.id = lenient<std::string>(json, "id");
    job.kind = lenient<std::string>(json, "kind");
    job.waitingFor = lenient<std::string>(json, "waiting_for");
    job.queue = lenient<ServerJob::Queue>(json, "queue");
    job.subject = lenient<ServerJob::Subject>(json, "subject");
    job.progress = lenient<JobProgress>(json, "progress");
    job.notResponding = lenient<bool>(json, "not_responding");
    job.canCancel = lenient<bool>(json, "can_cancel");
    job.canRetry = lenient<bool>(json, "can_retry");
    job.deviceID = lenient<std::string>(json, "device_id");
    // A nested record is kept or dropped as a whole. An error with the numeric code 5 and a good
    // list of failed outputs reads as no error at all, so the list is lost too.
    job.error = lenient<ServerJob::Failure>(json, "error");
    job.platformOperationIDs = lenient<std::vector<std::string>>(json, "platform_operation_ids");
    job.revision = lenient<std::int64_t>(json, "revision");
}

void from_json(const nlohmann::json& json, JobMapping::Operation::Failure& failure) {
    failure.code = jsonOptional<std::string>(json, "code");
}

void from_json(const nlohmann::json& json, JobMapping::Operation& operation) {
    // The reset matters for a reused object: without it, values of an earlier operation would
    // survive a read that throws halfway.
    operation = JobMapping::Operation{};
    operation.execution = jsonRequire<std::string>(json, "execution");
    // Only progress is read leniently among these words. An object in "progress" counts as absent,
    // but a number in "mode" throws and the operation is not read.
    operation.progress = lenient<std::string>(json, "progress");
    operation.mode = jsonOptional<std::string>(json, "mode");
    operation.stopReason = jsonOptional<std::string>(json, "stop_reason");
    operation.terminalReason = jsonOptional<std::string>(json, "terminal_reason");
    operation.errorCode = jsonOptional<std::string>(json, "error_code");
    // The flat "error_code" wins, and the nested code is looked at only when it is absent. For
    // example, {"execution":"failed","error":{"code":"model_hidden"}} gives "model_hidden". An
    // error record without a code leaves errorCode empty, which operation() later maps to "bug".
    if (!operation.errorCode) {
        if (auto failure = lenient<JobMapping::Operation::Failure>(json, "error")) operation.errorCode = failure->code;
    }
}

// A kind that is not listed gives a running state without a step. The values are step words for
// JobState and not text for display.
const std::unordered_map<std::string, std::string>& JobMapping::runningSteps() {
    static const std::unordered_map<std::string, std::string> steps = {
        {"canvas_turn", "writing"},     {"research", "research_running"}, {"document_processing", "extracting"},
        {"local_run", "investigating"}, {"upload", "sending_audio"},
    };
    return steps;
}

// The transparent comparison lets createRefused look up a string_view without building a string.
const std::set<std::string, std::less<>>& JobMapping::transientCodes() {
    static const std::set<std::string, std::less<>> codes = {
        "network", "provider_unavailable", "platform_unavailable", "service_restarting", "gateway_busy",
    };
    return codes;
}

// The chain picks a state from the server's word, and the mark for a job that is not responding is
// added once at the end. Work that belongs to this device returns early from inside the chain and
// so never gets that mark.
MappingOutcome JobMapping::orvanJob(const ServerJob& job, const std::optional<std::string>& audioOnDevice,
                                    const std::optional<std::string>& thisOn) {
    const std::string& state = job.state;
    // Rows whose state may carry the not-responding mark.
    bool markable = false;
    JobState result;

    if (state == "queued") {
        result = waitingState("server_queue");
        // A missing queue and a queue without a position both end as no place.
        if (job.queue) result.place = job.queue->position;
        markable = true;
    } else if (state == "waiting") {
        const auto& waitingFor = job.waitingFor;
        if (waitingFor == "audio") {
            // Both ids must be known and equal. If either is missing the job simply waits for
            // audio, because two unknown devices must not count as the same one.
            if (audioOnDevice && thisOn && *audioOnDevice == *thisOn) return MappingOutcome::localDelivery();
            result = JobState::waiting("audio");
        } else if (waitingFor == "device") {
            // The job's own device id decides here, not the place where the audio lies. On a match
            // the work is queued locally for a slot; otherwise the state keeps the device id, so
            // it stays known which device is being waited for.
            if (thisOn && job.deviceID && *thisOn == *job.deviceID) {
                return MappingOutcome::localJob(JobState::queued("slot"));
            }
            result = waitingState("device");
            result.deviceID = job.deviceID;
        } else {
            // Any other reason passes through unchanged, even one this app does not know. JobState
            // falls back to general wording for reasons it does not list.
            result = waitingState(waitingFor);
        }
        markable = true;
    } else if (state == "running") {
        std::optional<std::string> step;
        if (job.kind) {
            // A missing or unlisted kind leaves the step empty, but the progress is still carried.
            if (auto it = runningSteps().find(*job.kind); it != runningSteps().end()) step = it->second;
        }
        result = JobState::running(std::move(step), job.progress);
        markable = true;
    } else if (state == "paused") {
        result = JobState::paused("person");
        markable = true;
    } else if (state == "needs_attention") {
        result = JobState::needsAttention(job.error && job.error->code ? *job.error->code : std::string("bug"));
        markable = true;
    } else if (state == "succeeded") {
        result = JobState::finished();
    } else if (state == "partial") {
        // A partial result is a finished job with a flag, not a phase of its own. The list of
        // failed outputs is set even when the server sent none, so an empty list here means
        // partial without details, while a plain success leaves the field as the factory made it.
        result.phase = JobPhase::finished;
        result.flags = {std::string(JobState::Flag::partial)};
        result.failedOutputs =
            job.error && job.error->failedOutputs ? *job.error->failedOutputs : std::vector<std::string>{};
    } else if (state == "failed") {
        result = JobState::failed(job.error && job.error->code ? *job.error->code : std::string("bug"));
    } else if (state == "cancelled" || state == "canceled") {
        result = JobState::stopped();
    } else {
        result = runningWithoutStep();
        markable = true;
    }

    // Comparing the optional with true treats a missing value like false. Finished, failed and
    // stopped jobs are not markable, so a late mark from the server cannot make an ended job look
    // stuck.
    if (markable && job.notResponding == true) result = result.with(JobState::Flag::notResponding);
    return MappingOutcome::withState(std::move(result));
}

// The place is used only for the two waiting words and is passed on as received. The step from
// place to number of jobs ahead happens in JobState's words, so it must not be subtracted here as
// well.
JobState JobMapping::parvelsJob(std::string_view state, std::optional<std::int64_t> place) {
    if (state == "queued") {
        JobState result = waitingState("server_queue");
        result.place = place;
        return result;
    }
    if (state == "waiting_capacity") {
        JobState result = waitingState("capacity");
        result.place = place;
        return result;
    }
    if (state == "waiting_credit") return JobState::waiting("credit");
    // The server reports this as a state word of its own, yet it maps to the same shape as an
    // unlisted word with the mark in orvanJob: running, no step, flagged.
    if (state == "not_responding") return runningWithoutStep().with(JobState::Flag::notResponding);
    if (state == "ending") return JobState::stopping("cancelling");
    // "running" and every unlisted word.
    return runningWithoutStep();
}

// The order of checks matters. Codes with a fixed answer come first and ignore retryable and
// budgetLeft; only what is left over is judged by whether it can be retried, and then by the retry
// budget.
JobState JobMapping::createRefused(std::string_view code, bool retryable, const std::optional<std::string>& bound,
                                   const std::optional<std::string>& operationID, bool budgetLeft,
                                   std::int64_t conflictRetries) {
    if (code == "rate_limited") {
        JobState state = waitingState("capacity");
        state.backoff = CapacityBackoff::standard();
        // A person or payer bound means the account's own calls fill the limit, so the end of one
        // of them is a reason to try again. Any other bound, or none, counts as the platform's
        // limit and relies on the backoff alone.
        bool own = bound == "person" || bound == "payer";
        state.capacity = own ? CapacityBound::account : CapacityBound::platform;
        state.retryWhenOwnCallEnds = own;
        return state;
    }
    if (code == "feature_required" || code == "feature_unknown") return JobState::needsAttention("bug");
    if (code == "insufficient_credit") return failedWith("credit", false, false);
    if (code == "usage_limit_reached") return failedWith("limit", false, false);
    if (code == "session_busy") {
        JobState state = waitingState("other_device");
        state.operationID = operationID;
        return state;
    }
    if (code == "session_revision_conflict") {
        // Counts 0, 1 and 2 start again after reading the newer revision; from 3 on the job asks
        // for attention, which keeps two writers from retrying against each other without end.
        if (conflictRetries > 2) return JobState::needsAttention("changed_elsewhere");
        JobState state = JobState::starting();
        state.readAgain = true;
        return state;
    }
    static const std::set<std::string, std::less<>> failingCodes = {
        "plan_entitlement_required", "capability_unavailable", "model_hidden", "model_unavailable", "model_retired",
        "api_kind_unsupported",      "storage_limit_reached",
    };
    // These codes fail even when the service marks them retryable, which is why this check stands
    // before the next one.
    if (failingCodes.count(code) != 0) return JobState::failed(code);
    // An unknown code marked not retryable fails under its own name, while "network" gets past
    // this line whatever the mark says. With budget left it then starts again; with none left it
    // waits for the network.
    if (!retryable && transientCodes().count(code) == 0) return JobState::failed(code);
    return budgetLeft ? JobState::starting() : JobState::waiting("network");
}

// With the budget spent this asks for attention, where createRefused would wait for the network. A
// refusal is a known answer, but here the service may already have accepted the call.
JobState JobMapping::createOutcomeUnknown(bool budgetLeft) {
    return budgetLeft ? JobState::starting() : JobState::needsAttention("outcome_unknown");
}

// Unlike orvanJob, this mapping sets no queue place and no mark for a job that is not responding.
MappingOutcome JobMapping::operation(const Operation& operation, bool folderStep) {
    const std::string& execution = operation.execution;
    if (execution == "queued") return MappingOutcome::withState(JobState::waiting("server_queue"));
    if (execution == "running") {
        std::optional<std::string> step;
        // Compacting is checked before the mode, so it shows for research too. The research steps
        // need both the mode and one of the two progress words; otherwise the job runs without a
        // step.
        if (operation.progress == "compacting") {
            step = "compacting";
        } else if (operation.mode == "research") {
            if (operation.progress == "queued") step = "research_queued";
            else if (operation.progress == "running") step = "research_running";
        }
        return MappingOutcome::withState(JobState::running(std::move(step), std::nullopt));
    }
    if (execution == "succeeded") {
        // Ending in tool calls means the model's turn is over but the folder work is not, so the
        // state goes to the folder job as still running. This has to come before the finished
        // cases below. When folderStep is false, the same operation counts as finished.
        if (folderStep && operation.terminalReason == "tool_calls") {
            return MappingOutcome::folderJob(JobState::running(std::string("investigating"), std::nullopt));
        }
        // Reaching the output limit is still a success. The note replaces the usual finished
        // wording with one about the length.
        if (operation.stopReason == "max_output_tokens") {
            JobState state = JobState::finished();
            state.note = "state.finished.length";
            return MappingOutcome::withState(std::move(state));
        }
        return MappingOutcome::withState(JobState::finished());
    }
    if (execution == "failed") {
        if (!operation.errorCode) return MappingOutcome::withState(JobState::failed("bug"));
        // The same two codes as in createRefused, but here the operation had already been created,
        // so the failure is recorded as charged and with its text kept. Other codes go through the
        // plain factory.
        if (*operation.errorCode == "insufficient_credit")
            return MappingOutcome::withState(failedWith("credit", true, true));
        if (*operation.errorCode == "usage_limit_reached")
            return MappingOutcome::withState(failedWith("limit", true, true));
        return MappingOutcome::withState(JobState::failed(*operation.errorCode));
    }
    if (execution == "canceled" || execution == "cancelled") return MappingOutcome::withState(JobState::stopped());
    if (execution == "outcome_unknown") return MappingOutcome::withState(JobState::needsAttention("outcome_unknown"));
    // "dispatch_intent" and every unlisted word.
    return MappingOutcome::withState(runningWithoutStep());
}

std::optional<MappingOutcome> JobMapping::streamError(std::string_view code) {
    // This outcome carries no job state, so a caller has to look at its kind before using state().
    if (code == "auth_required") return MappingOutcome::refreshTokenAndReconnect();
    return std::nullopt;
}

}  // namespace orvan
