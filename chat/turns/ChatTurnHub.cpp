/*
 * Each turn is one coroutine: start() or recovery builds a Turn, launch() records and announces
 * it, and runTurn() queues it, runs it and ends it through turnEnded() or turnFailed(). A stop
 * cancels that coroutine and puts stopTurn() in its place, which waits for the run and then does
 * the ending itself. The paths share three tables: turns_ holds the visible state, tasks_ the
 * handle to cancel, and lastInChat_ the run that a chat's next turn must follow. Handlers are
 * called synchronously and may call back into the hub, so an ending turn leaves the tables before
 * its event goes out, and code that resumes after an await looks its turn up again by id.
 */
#include "chat/turns/ChatTurnHub.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/Error.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "chat/turns/ChatTurnRunnerSteps.h"
#include "core/jobs/Job.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

// A turn without a session is filed under its own id, as "draft:" plus the uppercase UUID.
// runTurn() computes this once, so a draft's job item and budget key stay the same after the turn
// adopts a session.
std::string jobItem(const TurnCheckpoint& checkpoint) {
    return checkpoint.sessionID ? *checkpoint.sessionID : "draft:" + checkpoint.id.uppercase();
}

// A draft chat is named by the turn's own id, so turns with different ids never share a draft chat
// or queue behind each other there.
ChatTurnHub::Chat chatOf(const TurnCheckpoint& checkpoint) {
    return checkpoint.sessionID ? ChatTurnHub::Chat::ofSession(*checkpoint.sessionID)
                                : ChatTurnHub::Chat::ofDraft(checkpoint.id);
}

// The start time is the checkpoint's creation time, so a relaunched research turn keeps its
// original one.
std::optional<ChatTurnHub::Research> researchOf(const TurnCheckpoint& checkpoint) {
    if (!checkpoint.body.research) return std::nullopt;
    return ChatTurnHub::Research{*checkpoint.body.research, checkpoint.created};
}

// The checkpoint a stop finishes with when the turn's file is gone: only what the finish reads.
TurnCheckpoint stoppedWithout(const UUID& id, std::optional<std::string> sessionID) {
    TurnCheckpoint checkpoint;
    checkpoint.id = id;
    checkpoint.sessionID = std::move(sessionID);
    return checkpoint;
}

// Used for recovered turns only; start() takes the kind from its caller.
std::string kindOf(const TurnCheckpoint& checkpoint) {
    return std::string(checkpoint.body.research ? JobKind::research : JobKind::chatTurn);
}

// Job-manager calls whose failures the hub ignores.
template <class T>
Task<void> ignoring(Task<T> call) {
    // attempt() turns a thrown failure into a value, and a cancellation counts as a failure. It is
    // therefore swallowed here too, which is why runTurn() asks isCancelled() after these calls.
    co_await attempt(std::move(call));
}

// Sets an ended turn's job to its last state and gives its places back whatever that state is: a turn that
// ends needing attention is over too, and the chat's next turn must be admitted.
Task<void> settle(std::shared_ptr<JobManager> jobs, UUID id, std::int64_t epoch, JobState state) {
    // A failed update does not keep the places from being released, because each call is wrapped
    // separately.
    co_await ignoring(jobs->update(id, epoch, std::move(state)));
    co_await ignoring(jobs->releaseAll(id));
}

// Waits until `task` has ended; the waiting task's cancellation ends the wait at once when `cancellable`.
Task<void> waitUntilDone(TaskHandle<std::optional<TurnResult>> task, bool cancellable) {
    // The signal is shared because a cancelled wait returns while `task` is still running; the
    // callback then fires later and needs a signal that still exists.
    auto done = std::make_shared<OnceSignal>();
    task.onDone([done] { done->fire(); });
    if (cancellable) {
        co_await waitFor(*done);
    } else {
        co_await waitIgnoringCancellation(*done);
    }
}

// Blocking file work on `files` (nullptr: the blocking executor).
template <class F>
Task<std::invoke_result_t<F&>> offloadTo(Executor* files, F work) {
    if (files != nullptr) co_return co_await offload(*files, std::move(work));
    co_return co_await offload(std::move(work));
}

}  // namespace

// Only the field that the kind uses is hashed. Equality compares both fields, so build chats with
// ofSession() or ofDraft(), which leave the other one empty; otherwise two values for the same
// chat would hash alike but compare unequal.
std::size_t ChatTurnHub::ChatHash::operator()(const Chat& chat) const noexcept {
    if (chat.kind == Chat::Kind::session) return std::hash<std::string>()(chat.session);
    return std::hash<UUID>()(chat.draft) ^ 0x9e3779b97f4a7c15ULL;
}

ChatTurnHub::ChatTurnHub(Executor& main, Clock& clock, Executor* files)
    : main_(main), clock_(clock), files_(files), scope_(main) {}

// Closing in the destructor body ends the tasks while every member still exists; the coroutines
// use the tables through `this`.
ChatTurnHub::~ChatTurnHub() { scope_.close(); }

// --- observers ---

void ChatTurnHub::observe(std::weak_ptr<const void> owner, Handler handler) {
    prune();
    observers_.push_back(Observer{std::move(owner), std::move(handler)});
}

void ChatTurnHub::prune() {
    std::erase_if(observers_, [](const Observer& observer) { return observer.owner.expired(); });
}

void ChatTurnHub::emit(const Event& event) {
    prune();
    // Observers added by a handler hear from the next event on.
    const std::vector<Observer> now = observers_;
    // The loop runs over a copy because a handler may call observe(), which can reallocate or
    // shrink observers_.
    for (const Observer& observer : now) {
        // The lock keeps the owner alive during its handler, and skips an owner that an earlier
        // handler of this same event has released.
        if (auto owner = observer.owner.lock()) observer.handler(event);
    }
}

// --- reading ---

std::optional<ChatTurnHub::Turn> ChatTurnHub::turn(const UUID& id) const {
    auto found = turns_.find(id);
    if (found == turns_.end()) return std::nullopt;
    return found->second;
}

std::vector<ChatTurnHub::Turn> ChatTurnHub::turns(const Chat& chat) const {
    std::vector<Turn> found;
    for (const auto& [id, turn] : turns_) {
        if (turn.chat == chat) found.push_back(turn);
    }
    // cancel() relies on this order to pick the oldest turn. The table itself has no useful order,
    // so turns with equal start times come out in an unspecified one.
    std::stable_sort(found.begin(), found.end(), [](const Turn& a, const Turn& b) { return a.started < b.started; });
    return found;
}

// --- starting and running ---

std::optional<ChatTurnHub::Turn> ChatTurnHub::start(TurnCheckpoint checkpoint, std::string kind,
                                                    std::optional<std::string> pending) {
    // Account and runner are checked before anything is recorded, so a refused start leaves the
    // tables unchanged and sends no event.
    if (!account_ || !account_->runner) return std::nullopt;
    std::optional<ChatTurnRunner> runner = account_->runner();
    if (!runner) return std::nullopt;
    Turn turn;
    turn.id = checkpoint.id;
    turn.chat = chatOf(checkpoint);
    turn.progress.state = JobState::starting();
    turn.progress.sessionID = checkpoint.sessionID;
    turn.pending = std::move(pending);
    turn.research = researchOf(checkpoint);
    turn.kind = std::move(kind);
    turn.started = clock_.wallNow();
    // launch() consumes the turn and calls handlers, so the caller gets a copy of the turn as it
    // was first announced.
    Turn started = turn;
    launch(std::move(turn), std::move(checkpoint), std::move(*runner), account_->jobs);
    return started;
}

void ChatTurnHub::launch(Turn turn, TurnCheckpoint checkpoint, ChatTurnRunner runner,
                         std::shared_ptr<JobManager> jobs) {
    const UUID id = turn.id;
    const Chat chat = turn.chat;
    turns_[id] = turn;
    emit(Event{Event::Changed{turn}});
    RunHandle previous;
    // Looked up after the event, so a turn that a handler has just started in the same chat counts
    // as the previous one. If a handler reacts to A by starting B there, B is already in the table
    // and A follows B.
    if (auto found = lastInChat_.find(chat); found != lastInChat_.end()) previous = found->second.follow;
    RunHandle task = scope_.spawn(main_, runTurn(std::move(turn), std::move(checkpoint), std::move(runner),
                                                 std::move(jobs), std::move(previous)));
    tasks_[id] = task;
    // Each turn waits only for the one before it, which is enough for a chain: with A, B and C
    // started in that order, B follows A and C follows B.
    lastInChat_[chat] = LastInChat{id, task};
}

// Returns the result if the run produced one, and nothing if it was cancelled or failed;
// stopTurn() reads this value through the handle. A cancelled run leaves the tables alone and
// sends no closing event, because what happens next belongs to whoever cancelled it.
Task<std::optional<TurnResult>> ChatTurnHub::runTurn(Turn turn, TurnCheckpoint checkpoint, ChatTurnRunner runner,
                                                     std::shared_ptr<JobManager> jobs, RunHandle previous) {
    const UUID id = turn.id;
    std::int64_t epoch = 0;
    if (auto read = co_await attempt(jobs->epoch()); read.value) epoch = *read.value;

    // Recovery takes precedence over queueing: a recovered turn shows as recovering even when it
    // has to wait. Otherwise a valid `previous` means queued and none means starting, since
    // forget() drops a finished turn from lastInChat_.
    JobState state = turn.recovered
                         ? JobState::recovering().with(JobState::Flag::recovered)
                         : (previous.valid() ? JobState::queued(JobState::Reason::slot) : JobState::starting());
    JobRemote remote;
    remote.operationID = checkpoint.operationID;
    remote.sessionID = checkpoint.sessionID;
    remote.cursor = checkpoint.cursor;
    const std::string item = jobItem(checkpoint);
    // Registered before the wait so that a queued turn already has its job. The turn's id is
    // passed along, and the later updates, claims and release use that same id.
    co_await ignoring(jobs->registerJob(turn.kind, ItemRef::chat(item), JobExecutor::platform, std::move(state),
                                        std::move(remote), id));

    if (previous.valid()) {
        // Only a failure of the wait itself matters here. How the previous turn ended is not
        // looked at, so a failed turn does not block the next one.
        std::exception_ptr waited = (co_await attempt(waitUntilDone(previous, true))).failure;
        if (waited) co_return std::nullopt;  // cancelled while queued
    }
    if (co_await isCancelled()) co_return std::nullopt;

    // The chat's place is claimed before a stream place, so a turn still waiting for its chat does
    // not occupy a stream that another chat could use.
    co_await ignoring(jobs->claim(BudgetKey::turn(item), id, epoch));
    co_await ignoring(jobs->claim(BudgetKey::streams(), id, epoch));
    if (co_await isCancelled()) co_return std::nullopt;  // stopped or let go while it waited for a place

    ChatTurnRunner::Report report = [this, id, jobs, epoch](TurnProgress progress) {
        return reportProgress(id, jobs, epoch, std::move(progress));
    };
    auto ran = co_await attempt(runner.run(std::move(checkpoint), std::move(report)));
    // Evaluated after the run returns, with a fresh lookup, because a stop or end() may have
    // changed the table in the meantime.
    auto stopping = [this, id] {
        auto found = turns_.find(id);
        return found != turns_.end() && found->second.stopping;
    };
    if (ran.value) {
        // A stop that took the turn over ends it, with this result.
        if (stopping()) co_return ran.value;
        // Places are given back before the event, so a handler that starts the chat's next turn
        // finds them released.
        co_await settle(jobs, id, epoch, ran.value->state);
        turnEnded(id, *ran.value);
        co_return ran.value;
    }
    // When a stop caused the failure, stopTurn() decides the outcome; reporting it here would show
    // a deliberate stop as a failed turn.
    if (isCancellation(ran.failure) || stopping()) co_return std::nullopt;
    co_await settle(jobs, id, epoch, JobState::needsAttention("outcome_unknown"));
    turnFailed(id, ran.failure);
    co_return std::nullopt;
}

Task<void> ChatTurnHub::reportProgress(UUID id, std::shared_ptr<JobManager> jobs, std::int64_t epoch,
                                       TurnProgress progress) {
    applyProgress(progress, id);
    co_await ignoring(jobs->update(id, epoch, progress.state));
    if (progress.operationID) {
        // The edit holds its own copies of both ids, so it does not depend on this coroutine's
        // `progress`.
        std::function<void(JobRemote&)> edit = [operation = progress.operationID,
                                                session = progress.sessionID](JobRemote& remote) {
            remote.operationID = operation;
            remote.sessionID = session;
        };
        co_await ignoring(jobs->update(id, epoch, std::move(edit)));
    }
}

void ChatTurnHub::applyProgress(const TurnProgress& progress, const UUID& id) {
    auto found = turns_.find(id);
    // A run can still report after a stop has taken over; applying that would replace the stopping
    // state on screen.
    if (found == turns_.end() || found->second.stopping) return;
    Turn& turn = found->second;
    // The first report that carries a session moves a draft turn to it. With draft D and session
    // "s1", the lastInChat_ entry moves from D to "s1", so a follow-up started in "s1" still
    // queues behind this turn. Adopted goes out before Changed, so observers learn of the new name
    // before they see progress under it.
    if (turn.chat.kind == Chat::Kind::draft && progress.sessionID) {
        const UUID draft = turn.chat.draft;
        const Chat adopted = Chat::ofSession(*progress.sessionID);
        turn.chat = adopted;
        if (auto entry = lastInChat_.find(Chat::ofDraft(draft)); entry != lastInChat_.end()) {
            LastInChat moved = std::move(entry->second);
            lastInChat_.erase(entry);
            lastInChat_[adopted] = std::move(moved);
        }
        emit(Event{Event::Adopted{draft, *progress.sessionID}});
    }
    auto again = turns_.find(id);  // a handler may have changed the table
    if (again == turns_.end()) return;
    again->second.progress = progress;
    emit(Event{Event::Changed{again->second}});
}

Task<void> ChatTurnHub::reportStopping(UUID id, TurnProgress progress) {
    applyState(progress, id);
    co_return;
}

// Unlike applyProgress(), this copies only the state and works while the turn is stopping; the
// rest of the progress stays as the run left it.
void ChatTurnHub::applyState(const TurnProgress& progress, const UUID& id) {
    auto found = turns_.find(id);
    if (found == turns_.end()) return;
    found->second.progress.state = progress.state;
    emit(Event{Event::Changed{found->second}});
}

// Calling this again for the same turn does nothing: once the entry is gone, no second event is
// sent.
void ChatTurnHub::turnEnded(const UUID& id, TurnResult result) {
    forget(id);
    auto found = turns_.find(id);
    if (found == turns_.end()) return;
    Turn turn = std::move(found->second);
    turns_.erase(found);
    // A draft can finish before any progress report named its session, so adoption may happen
    // here. No queue entry needs moving, because forget() has already removed it.
    if (result.session && turn.chat.kind == Chat::Kind::draft) {
        const UUID draft = turn.chat.draft;
        turn.chat = Chat::ofSession(result.session->id);
        emit(Event{Event::Adopted{draft, result.session->id}});
    }
    turn.progress.state = result.state;
    emit(Event{Event::Ended{std::move(turn), std::move(result)}});
}

void ChatTurnHub::turnFailed(const UUID& id, std::exception_ptr error) {
    forget(id);
    auto found = turns_.find(id);
    if (found == turns_.end()) return;
    Turn turn = std::move(found->second);
    turns_.erase(found);
    std::optional<std::string> code;
    std::string message;
    try {
        // `error` must not be null, as std::rethrow_exception requires; callers pass the failure
        // of an attempt that gave no value. Only an OrvanAPIError supplies a code.
        std::rethrow_exception(error);
    } catch (const OrvanAPIError& failure) {
        code = failure.code();
        message = failure.what();
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "unknown error";
    }
    emit(Event{Event::Failed{std::move(turn), std::move(code), std::move(message)}});
}

void ChatTurnHub::forget(const UUID& id) {
    tasks_.erase(id);
    // Matched by turn id, not by chat: if B has queued behind A, the chat's entry names B and has
    // to survive the end of A.
    std::erase_if(lastInChat_, [&](const auto& entry) { return entry.second.id == id; });
}

// --- stopping ---

void ChatTurnHub::stop(const UUID& id) {
    auto found = turns_.find(id);
    if (found == turns_.end() || found->second.stopping) return;
    if (!account_ || !account_->runner) return;
    // The runner is obtained before the turn is marked, so if none can be made the turn simply
    // keeps running.
    std::optional<ChatTurnRunner> runner = account_->runner();
    if (!runner) return;
    Turn& turn = found->second;
    // Set before the run is cancelled, so that the run sees it on its way out and leaves the
    // ending to stopTurn().
    turn.stopping = true;
    turn.progress.state = JobState::stopping("cancelling");
    emit(Event{Event::Changed{turn}});

    // Needed only if no checkpoint can be read back. A turn whose chat is still a draft falls back
    // to the session in its last progress, if there is one.
    std::optional<std::string> sessionID =
        turn.chat.kind == Chat::Kind::session ? std::optional<std::string>(turn.chat.session) : turn.progress.sessionID;
    RunHandle previous;
    if (auto task = tasks_.find(id); task != tasks_.end()) {
        previous = task->second;
        previous.cancel();
    }
    // Replaces the run's handle, so end() and prepareForQuit() now cancel the stop; the run's own
    // handle travels along as `previous`.
    tasks_[id] = scope_.spawn(
        main_, stopTurn(id, std::move(previous), account_->jobs, std::move(*runner), std::move(sessionID)));
}

// Every path returns nothing; the result type only lets the handle fit in tasks_ beside those of
// runs.
Task<std::optional<TurnResult>> ChatTurnHub::stopTurn(UUID id, RunHandle previous, std::shared_ptr<JobManager> jobs,
                                                      ChatTurnRunner runner, std::optional<std::string> sessionID) {
    // The run's last save must be on disk before the stop reads the checkpoint back.
    std::optional<TurnResult> ran;
    if (previous.valid()) {
        // Not cancellable, so even when this stop is itself cancelled it does not go past a run
        // that is still active.
        co_await waitUntilDone(previous, false);
        try {
            ran = previous.wait();
        } catch (...) {}
    }
    std::int64_t epoch = 0;
    if (auto read = co_await attempt(jobs->epoch()); read.value) epoch = *read.value;
    // Sent once the run is over, so a late progress update from the run cannot overwrite the
    // stopping state of the job.
    co_await ignoring(jobs->update(id, epoch, JobState::stopping("cancelling")));

    if (ran) {
        // The run finished before the stop reached it: its result is how the turn ended.
        co_await settle(jobs, id, epoch, ran->state);
        turnEnded(id, std::move(*ran));
        co_return std::nullopt;
    }

    // The lambda owns its copy of the store, as the read happens on another executor.
    std::optional<TurnCheckpoint> checkpoint =
        co_await offloadTo(files_, [store = runner.store(), id] { return store.read(id); });
    if (!checkpoint) {
        // Nothing saved is left (the turn never got that far, or its run removed the file): the turn ends
        // stopped, with the session's messages as they stand.
        auto finished = co_await attempt(runner.finish(stoppedWithout(id, std::move(sessionID)), JobState::stopped()));
        if (finished.failure) co_return std::nullopt;  // cancelled
        co_await settle(jobs, id, epoch, JobState::stopped());
        turnEnded(id, std::move(*finished.value));
        co_return std::nullopt;
    }
    ChatTurnRunner::Report report = [this, id](TurnProgress progress) {
        return reportStopping(id, std::move(progress));
    };
    auto stopped = co_await attempt(runner.stop(std::move(*checkpoint), std::move(report)));
    if (stopped.value) {
        co_await settle(jobs, id, epoch, stopped.value->state);
        turnEnded(id, std::move(*stopped.value));
        co_return std::nullopt;
    }
    // A stop cancelled by end() or at quit leaves the job and the turn as they are and reports no
    // failure.
    if (isCancellation(stopped.failure)) co_return std::nullopt;
    co_await settle(jobs, id, epoch, JobState::needsAttention("outcome_unknown"));
    turnFailed(id, stopped.failure);
    co_return std::nullopt;
}

// --- cancelling from the activity list ---

Task<void> ChatTurnHub::cancel(std::optional<std::string> session, std::optional<std::string> operation) {
    if (session) {
        std::vector<Turn> found = turns(Chat::ofSession(*session));
        if (!found.empty()) {
            // The oldest turn is at the head of the chat's queue; later ones stay queued. The
            // operation id is not used in this case.
            stop(found.front().id);
            co_return;
        }
    }
    if (!operation || !account_ || !account_->runner) co_return;
    std::optional<ChatTurnRunner> runner = account_->runner();
    if (!runner) co_return;
    // The key depends only on the operation, so repeated cancels of one operation carry the same
    // key.
    co_await attempt(runner->chat().cancel(*operation, std::string(TurnCheckpoint::cancelKeyPrefix) + *operation));
}

// --- account, recovery and quit ---

void ChatTurnHub::begin(Account account) {
    // Binding again with the same key keeps the current account object, including its job manager
    // and runner source; the ones passed in are dropped.
    if (account_ && account_->key() == account.key()) return;
    end();
    account_ = std::move(account);
    recover();
}

// Handles are cancelled before they are dropped, since a dropped one could no longer be reached
// from here. Clearing lastInChat_ keeps later turns from queueing behind cancelled runs.
void ChatTurnHub::cancelTasks() {
    for (auto& [id, task] : tasks_) task.cancel();
    tasks_.clear();
    lastInChat_.clear();
    if (recovering_.valid()) recovering_.cancel();
    recovering_ = TaskHandle<void>();
}

void ChatTurnHub::end() {
    ++generation_;
    cancelTasks();
    // Cancelled tasks may still be unwinding; with the table empty they find no turn and send no
    // event.
    turns_.clear();
    account_.reset();
}

void ChatTurnHub::prepareForQuit() {
    // Also invalidates a recovery that is still loading, so it launches nothing during quit.
    ++generation_;
    cancelTasks();
}

void ChatTurnHub::recover() {
    if (!account_ || !account_->runner) return;
    std::optional<ChatTurnRunner> runner = account_->runner();
    if (!runner) return;
    recovering_ = scope_.spawn(main_, recoverStored(generation_, std::move(*runner)));
}

Task<void> ChatTurnHub::recoverStored(std::uint64_t generation, ChatTurnRunner runner) {
    // The checkpoints (images and all) are read and decoded off the main thread, then launched here in order.
    const std::string issuer = account_->issuer;
    const std::string subject = account_->subject;
    auto loaded = co_await attempt(
        offloadTo(files_, [store = runner.store(), issuer, subject] { return store.load(issuer, subject); }));
    // The load may return after the binding has changed. If recovery began at generation 1 and
    // another account was bound since, generation_ is 2 and the loaded checkpoints are dropped.
    if (!loaded.value || generation != generation_ || !account_) co_return;
    for (TurnCheckpoint& checkpoint : *loaded.value) {
        // A turn that is already in the table keeps its current run; launching its checkpoint as
        // well would run it twice.
        if (turns_.contains(checkpoint.id)) continue;
        std::optional<ChatTurnRunner> next = account_->runner();
        if (!next) break;  // the rest waits for a later binding
        Turn turn;
        turn.id = checkpoint.id;
        turn.chat = chatOf(checkpoint);
        turn.progress = TurnProgress::from(JobState::recovering(), checkpoint);
        turn.research = researchOf(checkpoint);
        turn.kind = kindOf(checkpoint);
        turn.recovered = true;
        // The creation time, not the time of the relaunch, so turns() still sorts recovered turns
        // by their original age.
        turn.started = checkpoint.created;
        // launch() chains turns by chat, so stored turns of the same chat run in the order in
        // which they were loaded.
        launch(std::move(turn), std::move(checkpoint), std::move(*next), account_->jobs);
    }
}

}  // namespace orvan
