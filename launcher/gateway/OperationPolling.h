#pragma once

// Following an AI operation by polling its events, turning an unsuccessful end into an error, and cancelling
// an operation whose reader went away.

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/async/AsyncStream.h"
#include "base/async/Task.h"

namespace orvan {

class PlatformError;
class PlatformProvider;
struct PlatformRun;

// The producer end of a run's answer stream: each element is one new piece of answer text.
using AnswerStream = AsyncStream<std::string>;
using AnswerContinuation = AsyncStream<std::string>::Continuation;

// The request path of an operation: "/v1/ai/operations/" + the id as one percent-encoded path segment.
// Throws PlatformError "invalid_response" for an id that cannot be one segment (empty, "." or "..").
std::string operationPath(const std::string& operationID);

// Whether an operation with this execution and funding state has ended.
bool operationEnded(const std::string& execution, const std::string& funding);

// PlatformProvider.poll: GET "/v1/ai/operations/<id>?after=<cursor>" (with the gateway's retry) until the
// operation has ended, applying each new "delta" text to `run` (cursor, text) and yielding it into `into`;
// the run is saved after every reply; 0.5 s pause between polls unless "next_cursor" says more is waiting.
// Returns only when the operation succeeded (the run is then terminal in memory); otherwise throws the
// outcome error, the call's error, a file error or CancellationError (also when the provider's identity
// changed since the start). `run` must have an id.
Task<void> poll(PlatformProvider& provider, std::shared_ptr<PlatformRun> run, AnswerContinuation into);

// PlatformProvider.outcomeError: the error of an operation that did not succeed, from its reply or final
// state. Code "error_code", else "output_incomplete" for stop reason "max_output_tokens", else
// "outcome_unknown"; detail "max_output_tokens" and "stop_reason" when present. No retryAfter.
PlatformError outcomeError(const nlohmann::json& reply);

// PlatformProvider.cancelOperation: one POST "/v1/ai/operations/<id>/cancel" with {} and the key
// "orvan:chat:cancel:" + run key (no retry); on success the run's file is removed. Never throws.
Task<void> cancelOperation(std::shared_ptr<PlatformProvider> provider, std::string operationID,
                           std::shared_ptr<PlatformRun> run);

}  // namespace orvan
