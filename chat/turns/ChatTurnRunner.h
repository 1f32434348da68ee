#pragma once

// ChatTurnRunner: drives one chat turn against the account platform from its checkpoint, so that the turn
// survives cancellation, failures and restarts and is sent exactly once.
//
//   ChatTurnRunner runner = ChatTurnRunner::onClock(chat, broker, TurnStore(dir), sharedStreamTransport(), clock);
//   TurnResult result = co_await runner.run(checkpoint, report);   // report: awaited for every progress
//
// A run saves the checkpoint, creates the chat session when the chat has none, posts the turn (or the
// regeneration) under the turn's idempotency key and expected revision, reacts to the platform's refusals,
// follows the operation's event stream (or polls it when the platform answers with no stream), maps how the
// operation ended and finishes: reads the session's messages, removes the checkpoint file and returns the
// result. A run that ends any other way (an error, cancellation) leaves the file for a later run, which
// resumes where the saved fields say. stop() records a stop, cancels the operation and finishes as stopped.
//
// A runner is a small value (shared, immutable fields); it keeps no state between calls. Every wait goes
// through `pause` and every reading of the time through `now` (the bound-operation wait's clock is
// injected too), so tests run without real time passing. File work runs off the calling executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Time.h"
#include "base/URL.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "chat/turns/TurnCheckpoint.h"
#include "chat/turns/TurnProgress.h"
#include "chat/turns/TurnStore.h"
#include "core/jobs/JobState.h"
#include "core/platform/PlatformChat.h"
#include "core/service/EventStreamFollower.h"
#include "core/service/OperationEvent.h"
#include "core/service/StreamTransport.h"
#include "core/service/TokenProviders.h"

namespace orvan {

// What a turn runner takes besides its six fields; each may be left out.
struct ChatTurnRunnerExtras {
    std::function<double()> jitter;     // a factor from 0.9 to 1.1; default: uniform from secure random
    EventStreamFollower::Now boundNow;  // the clock of followBound; default: the system's monotonic clock
    Executor* files = nullptr;          // where file work runs; default: the blocking executor
};

class ChatTurnRunner {
public:
    // Awaited for every progress report, in order; never fails.
    using Report = std::function<Task<void>(TurnProgress)>;
    // Waits that many seconds; fails with CancellationError when the waiting task is cancelled.
    using Pause = std::function<Task<void>(double seconds)>;
    using Now = std::function<TimePoint()>;
    // A factor drawn uniformly from 0.9 to 1.1.
    using Jitter = std::function<double()>;

    // The bookkeeping of one series of retries.
    struct Retry {
        TimePoint began{};
        std::int64_t attempt = 0;          // ordinary retries waited for
        std::int64_t capacityAttempt = 0;  // retries for short capacity waited for

        bool operator==(const Retry&) const = default;
    };

    // The working values of one turn: the run's own copy of the checkpoint, its progress and the report.
    struct Turn {
        TurnCheckpoint checkpoint;
        TurnProgress progress;
        Report report;
    };

    using Extras = ChatTurnRunnerExtras;

    // Seconds, counts and texts of the runner.
    static constexpr double retryWindow = 60;           // a retry series' window
    static constexpr double waitingMinimum = 30;        // the shortest wait for a state in the waiting phase
    static constexpr double reconnectBudget = 60;       // given to the event follower
    static constexpr double streamTimeout = 60;         // of the stream request
    static constexpr double streamTokenValidity = 240;  // minimum token validity of the stream request
    static constexpr double shownReconnectDelay = 2.0;  // shortest reconnect delay shown as waiting
    static constexpr double followAgainWait = 30;       // after a lost connection or a busy gateway
    static constexpr double saveInterval = 2.0;         // between saves while only the answer grows
    static constexpr double reportInterval = 0.033;     // between reports while only the text grows
    static constexpr double pollWait = 0.5;             // between polls (and follows) of an unended operation
    static constexpr double pollTokenValidity = 60;
    static constexpr double busyWait = 2.0;  // a busy session without a named operation

    ChatTurnRunner(PlatformChat chat, std::shared_ptr<PlatformTokenProvider> tokens, TurnStore store,
                   std::shared_ptr<StreamTransport> transport, Pause pause, Now now, Extras extras = {});
    // `pause`, `now` and the bound-operation clock made from one Clock.
    static ChatTurnRunner onClock(PlatformChat chat, std::shared_ptr<PlatformTokenProvider> tokens, TurnStore store,
                                  std::shared_ptr<StreamTransport> transport, Clock& clock, Extras extras = {});

    // The app's runner for a signed-in account: platform calls to `platformBase` under the account's token
    // broker, the checkpoints in TurnStore::defaultDirectory(), the shared HTTP and stream transports and the
    // system clock. Nothing when the Application Support folder cannot be made.
    static std::optional<ChatTurnRunner> forAccount(URL platformBase, std::shared_ptr<PlatformTokenProvider> broker);

    const PlatformChat& chat() const noexcept;
    const TurnStore& store() const noexcept;

    // Runs or resumes the turn (see above). Fails with the first save's error, CancellationError (after one
    // more save, whose failure is ignored), OrvanAPIError ("invalid_request" for a checkpoint that lacks
    // what a step needs; 401 "session_revoked"; polling's "gateway_busy"; the cancel path's failed cancel)
    // or a later save's error; the checkpoint file then stays.
    Task<TurnResult> run(TurnCheckpoint checkpoint, Report report) const;
    // Marks the turn stopped, saves and reports it (stopping, "cancelling"), then cancels the operation (or
    // learns it by posting the sent turn again under its key), and finishes as stopped. Fails with a save's
    // error or the cancel's error (the checkpoint then stays with cancelRequested set).
    Task<TurnResult> stop(TurnCheckpoint checkpoint, Report report) const;
    // Ends a turn: reads the session's messages and record (failures ignored), removes the checkpoint file,
    // and returns the result in `state`. Fails only with CancellationError (the file then stays).
    Task<TurnResult> finish(TurnCheckpoint checkpoint, JobState state) const;

    // --- the steps of a run, for the tests of each ---

    // The created session; nothing when a refusal ended the attempts (the progress's state then says how).
    Task<std::optional<ChatSessionInfo>> createSession(std::shared_ptr<Turn> turn) const;
    // Nothing when the post was accepted and the operation is to be followed; a result when the turn ended.
    Task<std::optional<TurnResult>> submit(std::shared_ptr<Turn> turn) const;
    // Follows the operation to its end (or polls it) and finishes.
    Task<TurnResult> follow(std::shared_ptr<Turn> turn) const;
    // Polls the operation to its end: its final snapshot; nothing without an operation id.
    Task<std::optional<OperationSnapshot>> poll(std::shared_ptr<Turn> turn) const;
    // Re-reads the session revision and moves to the next key: nothing when the turn may be sent again, a
    // state when it must end with it.
    Task<std::optional<JobState>> refreshRevision(std::shared_ptr<Turn> turn) const;
    // Waits before the next attempt after a failure mapped to `state`, and counts the attempt.
    Task<void> pauseBeforeRetry(JobState state, std::shared_ptr<Retry> retry, std::optional<double> retryAfter) const;
    // How the operation ended, from the last snapshot or a fresh read of the operation. Nothing when the read
    // says the operation has not ended yet (the caller follows on). Never fails but with cancellation.
    Task<std::optional<JobState>> outcome(std::optional<OperationSnapshot> lastSnapshot, std::string operationID) const;
    // Returns once the named operation's event stream has ended, following failed or the task was cancelled.
    Task<void> followBound(std::string operationID) const;

    // Maps one operation event onto the progress (pure; no I/O, no clock, no failure).
    static void applyEvent(const std::optional<OperationEvent>& event, TurnProgress& progress, bool research);

    struct Env;

private:
    std::shared_ptr<const Env> env_;
};

}  // namespace orvan
