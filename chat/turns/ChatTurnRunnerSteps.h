#pragma once

// The runner's fields and its steps as free coroutines over them (ChatTurnRunner.cpp: run, session, post,
// retries and finish; ChatTurnRunnerFollow.cpp: following, polling, outcome and event mapping). Every step
// takes the shared fields and the turn's working values by shared pointer, so a task never refers to a
// runner value that may be gone. Internal to the turn engine.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/async/Attempt.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "chat/turns/ChatTurnRunner.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

struct ChatTurnRunner::Env {
    PlatformChat chat;
    std::shared_ptr<PlatformTokenProvider> tokens;
    TurnStore store;
    std::shared_ptr<StreamTransport> transport;
    Pause pause;
    Now now;
    Jitter jitter;
    EventStreamFollower::Now boundNow;
    Executor* files = nullptr;
};

namespace turnsteps {

using Env = ChatTurnRunner::Env;
using EnvPtr = std::shared_ptr<const Env>;
using TurnPtr = std::shared_ptr<ChatTurnRunner::Turn>;

OrvanAPIError invalidRequest();
std::optional<OrvanAPIError> apiError(const std::exception_ptr& failure);
double secondsSince(TimePoint earlier, TimePoint later);
// A state that ends a retry loop: terminal, or in need of attention.
bool endsLoop(const JobState& state);

Task<void> fileWork(Executor* files, std::function<void()> work);
Task<void> save(EnvPtr env, TurnPtr turn);
Task<void> report(TurnPtr turn);

Task<TurnResult> finish(EnvPtr env, UUID id, std::optional<std::string> sessionID, std::int64_t revision,
                        JobState state);
Task<TurnResult> finish(EnvPtr env, TurnPtr turn, JobState state);
Task<void> pauseBeforeRetry(EnvPtr env, JobState state, std::shared_ptr<ChatTurnRunner::Retry> retry,
                            std::optional<double> retryAfter);
Task<std::optional<JobState>> refreshRevision(EnvPtr env, TurnPtr turn);
Task<std::optional<ChatSessionInfo>> createSession(EnvPtr env, TurnPtr turn);
Task<std::optional<TurnResult>> submit(EnvPtr env, TurnPtr turn);
Task<TurnResult> cancelAndFinish(EnvPtr env, TurnPtr turn);

Task<TurnResult> follow(EnvPtr env, TurnPtr turn);
Task<std::optional<OperationSnapshot>> poll(EnvPtr env, TurnPtr turn);
Task<std::optional<JobState>> outcome(EnvPtr env, std::optional<OperationSnapshot> lastSnapshot,
                                      std::string operationID);
Task<void> followBound(EnvPtr env, std::string operationID);

}  // namespace turnsteps

}  // namespace orvan
