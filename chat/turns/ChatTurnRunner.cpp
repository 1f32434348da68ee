/*
 * Carries one chat turn from its checkpoint to a TurnResult: it creates the session if needed,
 * posts the question, follows the answer and cleans up. The steps are coroutines that share an
 * environment and a turn, whose checkpoint is what survives a restart and whose progress is what
 * gets reported. The checkpoint is saved before a post and after each answer that changes it, so a
 * later run can take up the turn where it stood, and it is removed as the last act of a completed
 * turn. Refusals by the platform become job states that either end a step or lead to a pause and
 * another try.
 */
#include "chat/turns/ChatTurnRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "base/Error.h"
#include "base/Random.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/Spawn.h"
#include "chat/turns/ChatTurnRunnerSteps.h"
#include "core/jobs/ServerJobMapping.h"
#include "core/service/HTTPTransport.h"
#include "core/service/InjectedTime.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace turnsteps {

// Status 0 because no HTTP answer is behind it, and not retryable, since the same checkpoint would
// fail again.
OrvanAPIError invalidRequest() { return OrvanAPIError(0, "invalid_request", false); }

// Tells a platform refusal from other failures. Callers rethrow on nullopt, which lets
// cancellation and file errors leave the retry loops at once. The pointer must not be null, as
// rethrowing needs an exception.
std::optional<OrvanAPIError> apiError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OrvanAPIError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// The earlier time comes first; swapped arguments would give a negative age, which lies inside any
// retry window.
double secondsSince(TimePoint earlier, TimePoint later) {
    return std::chrono::duration<double>(later - earlier).count();
}

// Needing attention is not a terminal phase, but no retry can settle it, so it ends the loops too.
bool endsLoop(const JobState& state) { return state.isTerminal() || state.phase == JobPhase::needsAttention; }

// File work on the runner's file executor, in a task of its own: cancelling the caller neither skips it nor
// stops waiting for it, so the caller's values stay untouched while it runs. Its failure comes back.
Task<void> fileWork(Executor* files, std::function<void()> work) {
    Executor* here = co_await currentExecutor();
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame; captures would be lost with the lambda object while the task still runs.
    auto run = [](Executor* files, std::function<void()> work) -> Task<void> {
        if (files != nullptr) {
            co_await offload(*files, std::move(work));
        } else {
            co_await offload(std::move(work));
        }
    };
    TaskHandle<void> handle = spawn(*here, run(files, std::move(work)));
    auto done = std::make_shared<OnceSignal>();
    handle.onDone([done] { done->fire(); });
    co_await waitIgnoringCancellation(*done);
    // The task is done by now, so this does not block; it passes on the exception if the work
    // threw one.
    handle.wait();
}

// The store reads the turn's checkpoint when the work runs, not a copy made here. That holds
// because the caller stays suspended until the save is over.
Task<void> save(EnvPtr env, TurnPtr turn) {
    co_await fileWork(env->files, [env, turn] { env->store.save(turn->checkpoint); });
}

Task<void> report(TurnPtr turn) {
    if (turn->report) co_await turn->report(turn->progress);
}

JobState refused(const Env& env, const OrvanAPIError& error, TimePoint began, std::int64_t conflictRetries) {
    // The window counts from the start of the step's loop and includes all its pauses, so a long
    // series of refusals ends even if each one is retryable.
    const bool budgetLeft = secondsSince(began, env.now()) < ChatTurnRunner::retryWindow;
    return JobMapping::createRefused(error.code(), error.retryable(), error.detail("bound"),
                                     error.detail("operation_id"), budgetLeft, conflictRetries);
}

// Ends a turn: reads messages and session for the result, then removes the checkpoint. The reads
// are best effort; if the messages cannot be read the list stays empty and the revision passed in
// is kept. Without a session id both reads are skipped.
Task<TurnResult> finish(EnvPtr env, UUID id, std::optional<std::string> sessionID, std::int64_t revision,
                        JobState state) {
    co_await checkCancelled();
    TurnResult result{std::move(state), {}, revision, std::nullopt};
    if (sessionID) {
        auto messages = co_await attempt(env->chat.messages(*sessionID));
        if (messages.value) {
            result.messages = std::move(messages.value->messages);
            result.revision = messages.value->revision;
        }
        auto session = co_await attempt(env->chat.session(*sessionID));
        if (session.value) result.session = std::move(*session.value);
    }
    // A cancellation during the reads was caught along with their other failures, so it is checked
    // again here. Without this a cancelled run would delete the checkpoint that the next start
    // needs.
    co_await checkCancelled();
    co_await fileWork(env->files, [env, id] { env->store.remove(id); });
    co_return result;
}

Task<TurnResult> finish(EnvPtr env, TurnPtr turn, JobState state) {
    const TurnCheckpoint& c = turn->checkpoint;
    return finish(env, c.id, c.sessionID, c.expectedRevision, std::move(state));
}

// Waits as the state asks. Capacity and ordinary retries have counters of their own in the shared
// Retry, so one kind does not lengthen the other's pauses, and a waiting state raises neither.
// Each delay uses the count before it is raised.
Task<void> pauseBeforeRetry(EnvPtr env, JobState state, std::shared_ptr<ChatTurnRunner::Retry> retry,
                            std::optional<double> retryAfter) {
    if (state.reason == JobState::Reason::capacity) {
        const CapacityBackoff backoff = state.backoff.value_or(CapacityBackoff::standard());
        co_await env->pause(backoff.delay(retry->capacityAttempt, retryAfter));
        retry->capacityAttempt += 1;
        co_return;
    }
    if (state.phase == JobPhase::waiting) {
        const double wait =
            (retryAfter && *retryAfter > ChatTurnRunner::waitingMinimum) ? *retryAfter : ChatTurnRunner::waitingMinimum;
        co_await env->pause(wait);
        co_return;
    }
    // The base doubles from 1 to 2 to 4 seconds and stays there. With attempt 1 and a jitter of
    // 1.1 the delay is 2.2 seconds; a retryAfter of 5 raises it to 5, while one of 1 leaves it as
    // it is.
    const double base =
        std::min(std::pow(2.0, static_cast<double>(std::clamp<std::int64_t>(retry->attempt, 0, 2))), 4.0);
    double delay = base * env->jitter();
    if (retryAfter && *retryAfter > delay) delay = *retryAfter;
    co_await env->pause(delay);
    retry->attempt += 1;
}

// Reads the chat's current revision for the next post. Returns nullopt when the turn can go on and
// a state when it has to end; the caller then finishes with that state, since progress is not
// updated for it.
Task<std::optional<JobState>> refreshRevision(EnvPtr env, TurnPtr turn) {
    TurnCheckpoint& c = turn->checkpoint;
    if (!c.sessionID) co_return std::nullopt;
    auto retry = std::make_shared<ChatTurnRunner::Retry>(ChatTurnRunner::Retry{env->now(), 0, 0});
    for (;;) {
        co_await checkCancelled();
        auto read = co_await attempt(env->chat.messages(*c.sessionID));
        std::exception_ptr failure = read.failure;
        if (read.value) {
            c.expectedRevision = read.value->revision;
            // The next post differs from the last one in its revision, so it goes out under a new
            // key. Both are saved together before the caller sends again.
            c.key = TurnCheckpoint::nextKey(c.key, c.id);
            // A failed save takes the same path as a failed read: it is no platform refusal, so it
            // is rethrown below instead of being retried.
            failure = (co_await attempt(save(env, turn))).failure;
            if (!failure) co_return std::nullopt;
        }
        const std::optional<OrvanAPIError> error = apiError(failure);
        if (!error) std::rethrow_exception(failure);
        JobState state = refused(*env, *error, retry->began, c.conflictRetries);
        if (endsLoop(state)) co_return state;
        turn->progress.state = state;
        co_await report(turn);
        co_await pauseBeforeRetry(env, std::move(state), retry, error->retryAfter());
    }
}

// Creates the session a draft turn needs, trying again under the same key from the checkpoint.
// Returns nullopt when the platform's refusal is final.
Task<std::optional<ChatSessionInfo>> createSession(EnvPtr env, TurnPtr turn) {
    const TurnCheckpoint& c = turn->checkpoint;
    if (!c.newSession) throw invalidRequest();
    auto retry = std::make_shared<ChatTurnRunner::Retry>(ChatTurnRunner::Retry{env->now(), 0, 0});
    for (;;) {
        co_await checkCancelled();
        const TurnCheckpoint::NewSession& fresh = *c.newSession;
        auto created = co_await attempt(env->chat.create(fresh.model, c.deviceID, fresh.system, fresh.title,
                                                         fresh.search, std::nullopt, fresh.key));
        if (created.value) co_return std::move(created.value);
        const std::optional<OrvanAPIError> error = apiError(created.failure);
        if (!error) std::rethrow_exception(created.failure);
        JobState state = refused(*env, *error, retry->began, 0);
        // Set before the check for the end, because nullopt carries no reason: runSteps reads the
        // final state from the progress.
        turn->progress.state = state;
        if (endsLoop(state)) co_return std::nullopt;
        co_await report(turn);
        co_await pauseBeforeRetry(env, std::move(state), retry, error->retryAfter());
    }
}

namespace {

// The accepted post: its ids, revision and tools go into the checkpoint (saved) and the progress (reported).
Task<void> takeAnswer(EnvPtr env, TurnPtr turn, ChatTurnAnswer answer) {
    // Saving comes before reporting, so whoever hears of the operation can rely on its id being on
    // disk.
    TurnCheckpoint& c = turn->checkpoint;
    c.operationID = answer.operation.id;
    c.messageID = answer.messageID;
    c.expectedRevision = answer.session.revision;
    c.tools = answer.tools;
    co_await save(env, turn);
    TurnProgress& p = turn->progress;
    p.operationID = answer.operation.id;
    p.messageID = answer.messageID;
    p.tools = answer.tools;
    // The order decides when several apply: compacting goes before the queue, and the queue before
    // research. A queued research answer therefore shows as waiting for the server, not as
    // research_queued.
    if (answer.compacting) {
        p.state = JobState::running("compacting");
    } else if (answer.operation.execution == "queued") {
        p.state = JobState::waiting(JobState::Reason::serverQueue);
    } else if (c.body.research) {
        p.state = JobState::running("research_queued");
    } else {
        p.state = JobState::running("writing");
    }
    co_await report(turn);
}

// Chooses the request by whether the turn regenerates an earlier message. That request takes the
// revision and device as arguments of their own; both kinds go out under the checkpoint's key.
Task<ChatTurnAnswer> post(EnvPtr env, TurnPtr turn) {
    const TurnCheckpoint& c = turn->checkpoint;
    if (!c.regenerate) return env->chat.turn(*c.sessionID, c.turnRequest(), c.key);
    PlatformChat::RegenerateOptions options{c.body.model, c.body.search, c.body.effort, c.body.tools};
    return env->chat.regenerate(*c.sessionID, *c.regenerate, c.expectedRevision, c.deviceID, std::move(options), c.key);
}

}  // namespace

// Posts the question until it is accepted or the turn ends. Returns nullopt once accepted, with
// the operation id in the checkpoint so that the caller can follow it, and a result when the turn
// is over. The session must exist already.
Task<std::optional<TurnResult>> submit(EnvPtr env, TurnPtr turn) {
    TurnCheckpoint& c = turn->checkpoint;
    if (!c.sessionID) throw invalidRequest();
    auto retry = std::make_shared<ChatTurnRunner::Retry>(ChatTurnRunner::Retry{env->now(), 0, 0});
    for (;;) {
        co_await checkCancelled();
        if (c.cancelRequested) co_return co_await finish(env, turn, JobState::stopped());
        // Marked and saved before the post leaves. If the run dies before the answer arrives, a
        // later stop sees that an operation may exist and learns its id by posting again under the
        // same key.
        c.turnSent = true;
        co_await save(env, turn);
        const std::string sentKey = c.key;
        auto posted = co_await attempt(post(env, turn));
        if (posted.value) {
            co_await takeAnswer(env, turn, std::move(*posted.value));
            co_return std::nullopt;
        }
        const std::optional<OrvanAPIError> error = apiError(posted.failure);
        if (!error) std::rethrow_exception(posted.failure);
        const std::string& code = error->code();

        // Another turn holds the session. The run waits for that operation if the refusal names
        // it, or for a fixed time if not, then reads the new revision before it posts again. This
        // does not count as a conflict.
        if (code == "session_busy") {
            const std::optional<std::string> bound = error->detail("operation_id");
            JobState waiting = JobState::waiting(JobState::Reason::otherDevice);
            waiting.operationID = bound;
            turn->progress.state = std::move(waiting);
            co_await report(turn);
            if (bound) {
                co_await followBound(env, *bound);
            } else {
                co_await env->pause(ChatTurnRunner::busyWait);
            }
            std::optional<JobState> ended = co_await refreshRevision(env, turn);
            if (ended) co_return co_await finish(env, turn, std::move(*ended));
            continue;
        }
        // The counter is kept in the checkpoint, so a restart does not reset it once it is saved.
        // Conflicts one to three raise it to 3 and try again with a fresh revision; the fourth
        // ends the turn.
        if (code == "session_revision_conflict") {
            if (c.conflictRetries > 2)
                co_return co_await finish(env, turn, JobState::needsAttention("changed_elsewhere"));
            c.conflictRetries += 1;
            std::optional<JobState> ended = co_await refreshRevision(env, turn);
            if (ended) co_return co_await finish(env, turn, std::move(*ended));
            continue;
        }
        // The tools may be what was refused, so the question is sent once more without them and
        // under a new key. The condition needs tools to be present, so this branch runs at most
        // once in a submit.
        if ((code == "invalid_request" || code == "tool_group_unknown") && error->status() == 422 && c.body.tools) {
            c.body.tools.reset();
            c.key = TurnCheckpoint::nextKey(sentKey, c.id);
            co_await save(env, turn);
            continue;
        }
        JobState state = refused(*env, *error, retry->began, c.conflictRetries);
        turn->progress.state = state;
        if (endsLoop(state)) co_return co_await finish(env, turn, std::move(state));
        co_await report(turn);
        co_await pauseBeforeRetry(env, std::move(state), retry, error->retryAfter());
    }
}

// The end of a stopped turn: cancel its operation (learning it first, by posting the sent turn again under
// its key, when only the post is known), then finish as stopped.
Task<TurnResult> cancelAndFinish(EnvPtr env, TurnPtr turn) {
    TurnCheckpoint& c = turn->checkpoint;
    if (!c.operationID && c.turnSent && c.sessionID) {
        auto posted = co_await attempt(env->chat.turn(*c.sessionID, c.turnRequest(), c.key));
        if (!posted.value) {
            // A cancelled run must not count as a refused post: it is rethrown so the checkpoint
            // stays. With any other failure there is no operation id to cancel, and the turn
            // finishes as stopped.
            if (isCancellation(posted.failure)) std::rethrow_exception(posted.failure);
            co_return co_await finish(env, turn, JobState::stopped());
        }
        // Saved before the cancel is sent, so a repeated stop can go straight to the operation.
        c.operationID = posted.value->operation.id;
        co_await save(env, turn);
    }
    if (c.operationID) {
        std::exception_ptr refused = (co_await attempt(env->chat.cancel(*c.operationID, c.cancelKey()))).failure;
        if (refused) {
            // The platform no longer knows the operation (or its session): nothing is left to stop, and a cancel
            // asked again at every start would never get through. The turn ends failed, as a refused stream does.
            const std::optional<OrvanAPIError> error = apiError(refused);
            if (error && error->status() == 404) co_return co_await finish(env, turn, JobState::failed(error->code()));
            std::rethrow_exception(refused);
        }
    }
    co_return co_await finish(env, turn, JobState::stopped());
}

namespace {

// Picks the place to resume from what the checkpoint holds. A requested cancel comes first, then a
// missing session, then a known operation, which is followed without a new post. What remains is a
// question still to be posted, or posted without a known answer.
Task<TurnResult> runSteps(EnvPtr env, TurnPtr turn) {
    TurnCheckpoint& c = turn->checkpoint;
    if (c.cancelRequested) co_return co_await cancelAndFinish(env, turn);
    if (!c.sessionID) {
        co_await report(turn);
        std::optional<ChatSessionInfo> session = co_await createSession(env, turn);
        if (!session) co_return co_await finish(env, turn, turn->progress.state);
        c.sessionID = session->id;
        c.expectedRevision = session->revision;
        // The new session tells whether it takes tools. They are dropped before the save and the
        // first post, so a restart does not bring them back.
        if (!session->answersTools()) c.body.tools.reset();
        co_await save(env, turn);
        turn->progress.sessionID = session->id;
    }
    if (c.operationID) co_return co_await follow(env, turn);
    turn->progress.state = JobState::starting();
    co_await report(turn);
    std::optional<TurnResult> ended = co_await submit(env, turn);
    if (ended) co_return std::move(*ended);
    co_return co_await follow(env, turn);
}

// Saves before the first request, so a turn that cannot be stored sends nothing and a stored one
// can be recovered from the start.
Task<TurnResult> runTurn(EnvPtr env, TurnPtr turn) {
    co_await save(env, turn);
    // The failure is caught as a value because co_await is not allowed inside a catch block, and
    // the cancelled path has to await a save. That save still runs in a cancelled task, since
    // fileWork ignores cancellation.
    auto steps = co_await attempt(runSteps(env, turn));
    if (steps.value) co_return std::move(*steps.value);
    if (isCancellation(steps.failure)) {
        // Whatever the run learned goes to disk before it ends; a failure of this save changes nothing.
        co_await attempt(save(env, turn));
        throw CancellationError();
    }
    std::rethrow_exception(steps.failure);
}

Task<TurnResult> stopTurn(EnvPtr env, TurnPtr turn) {
    // The wish to stop is on disk before the platform is asked. If the cancel fails or the app
    // quits, the next run of this checkpoint goes to cancelAndFinish instead of continuing the
    // answer.
    turn->checkpoint.cancelRequested = true;
    co_await save(env, turn);
    turn->progress = TurnProgress::from(JobState::stopping("cancelling"), turn->checkpoint);
    // Cleared after the progress is rebuilt from the checkpoint, so the stopping report carries no
    // making entry.
    turn->progress.making.reset();
    co_await report(turn);
    co_return co_await cancelAndFinish(env, turn);
}

// Spreads retries over a tenth to either side: a random 0 gives 0.9, and 0.5 gives 1.0.
double uniformJitter() { return 0.9 + 0.2 * secureRandomUnit(); }

TurnPtr makeTurn(TurnCheckpoint checkpoint, JobState state, ChatTurnRunner::Report report) {
    auto turn = std::make_shared<ChatTurnRunner::Turn>();
    // The progress is built from the checkpoint first; the next line moves the checkpoint away.
    turn->progress = TurnProgress::from(std::move(state), checkpoint);
    turn->checkpoint = std::move(checkpoint);
    turn->report = std::move(report);
    return turn;
}

}  // namespace

}  // namespace turnsteps

ChatTurnRunner::ChatTurnRunner(PlatformChat chat, std::shared_ptr<PlatformTokenProvider> tokens, TurnStore store,
                               std::shared_ptr<StreamTransport> transport, Pause pause, Now now, Extras extras) {
    auto env = std::make_shared<Env>(Env{std::move(chat), std::move(tokens), std::move(store), std::move(transport),
                                         std::move(pause), std::move(now), std::move(extras.jitter),
                                         std::move(extras.boundNow), extras.files});
    // Defaults are filled in before the environment is stored in env_, from where the steps share
    // it. They take it by shared pointer, so a running task does not depend on the runner object.
    if (!env->jitter) env->jitter = turnsteps::uniformJitter;
    if (!env->boundNow) env->boundNow = monotonicNowOn(systemClock());
    env_ = std::move(env);
}

ChatTurnRunner ChatTurnRunner::onClock(PlatformChat chat, std::shared_ptr<PlatformTokenProvider> tokens,
                                       TurnStore store, std::shared_ptr<StreamTransport> transport, Clock& clock,
                                       Extras extras) {
    // Has to be set here: the constructor would otherwise fall back to the system clock, and a
    // runner on a manual clock would measure this time by a different one. Pauses use monotonic
    // time, while now() is wall time.
    if (!extras.boundNow) extras.boundNow = monotonicNowOn(clock);
    return ChatTurnRunner(std::move(chat), std::move(tokens), std::move(store), std::move(transport),
                          pauseOn(clock, ClockKind::monotonic), wallNowOn(clock), std::move(extras));
}

// Returns nullopt when the default folder cannot be determined, since a turn cannot run without a
// place for its checkpoint. The broker is copied into the client first and moved into the runner
// afterwards.
std::optional<ChatTurnRunner> ChatTurnRunner::forAccount(URL platformBase,
                                                         std::shared_ptr<PlatformTokenProvider> broker) {
    std::optional<std::filesystem::path> folder;
    try {
        folder = TurnStore::defaultDirectory();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    PlatformChat chat(PlatformClient(std::move(platformBase), broker, sharedTransport()));
    return onClock(std::move(chat), std::move(broker), TurnStore(std::move(*folder)), sharedStreamTransport(),
                   systemClock());
}

const PlatformChat& ChatTurnRunner::chat() const noexcept { return env_->chat; }
const TurnStore& ChatTurnRunner::store() const noexcept { return env_->store; }

Task<TurnResult> ChatTurnRunner::run(TurnCheckpoint checkpoint, Report report) const {
    return turnsteps::runTurn(env_,
                              turnsteps::makeTurn(std::move(checkpoint), JobState::starting(), std::move(report)));
}

// The starting state is a placeholder; stopTurn replaces it with stopping before anything is
// reported.
Task<TurnResult> ChatTurnRunner::stop(TurnCheckpoint checkpoint, Report report) const {
    return turnsteps::stopTurn(env_,
                               turnsteps::makeTurn(std::move(checkpoint), JobState::starting(), std::move(report)));
}

// Ends a turn without posting, cancelling or reporting: it reads the session for the result and
// removes the checkpoint. The given state is passed through unchanged.
Task<TurnResult> ChatTurnRunner::finish(TurnCheckpoint checkpoint, JobState state) const {
    return turnsteps::finish(env_, checkpoint.id, checkpoint.sessionID, checkpoint.expectedRevision, std::move(state));
}

// This and the methods below run single steps on the runner's environment. The caller keeps its
// pointer to the Turn and finds there what a step changed in the checkpoint and the progress.
Task<std::optional<ChatSessionInfo>> ChatTurnRunner::createSession(std::shared_ptr<Turn> turn) const {
    return turnsteps::createSession(env_, std::move(turn));
}

Task<std::optional<TurnResult>> ChatTurnRunner::submit(std::shared_ptr<Turn> turn) const {
    return turnsteps::submit(env_, std::move(turn));
}

Task<TurnResult> ChatTurnRunner::follow(std::shared_ptr<Turn> turn) const {
    return turnsteps::follow(env_, std::move(turn));
}

Task<std::optional<OperationSnapshot>> ChatTurnRunner::poll(std::shared_ptr<Turn> turn) const {
    return turnsteps::poll(env_, std::move(turn));
}

Task<std::optional<JobState>> ChatTurnRunner::refreshRevision(std::shared_ptr<Turn> turn) const {
    return turnsteps::refreshRevision(env_, std::move(turn));
}

Task<void> ChatTurnRunner::pauseBeforeRetry(JobState state, std::shared_ptr<Retry> retry,
                                            std::optional<double> retryAfter) const {
    return turnsteps::pauseBeforeRetry(env_, std::move(state), std::move(retry), retryAfter);
}

Task<std::optional<JobState>> ChatTurnRunner::outcome(std::optional<OperationSnapshot> lastSnapshot,
                                                      std::string operationID) const {
    return turnsteps::outcome(env_, std::move(lastSnapshot), std::move(operationID));
}

Task<void> ChatTurnRunner::followBound(std::string operationID) const {
    return turnsteps::followBound(env_, std::move(operationID));
}

}  // namespace orvan
