#pragma once

// Following an AI operation through its server-sent event stream, with reconnects and the polling fallback.

#include <memory>

#include "base/async/Task.h"
#include "launcher/gateway/OperationPolling.h"

namespace orvan {

class PlatformProvider;
struct PlatformRun;

struct OperationStreamLimits {
    static constexpr double requestTimeoutSeconds = 330;  // a quiet stream stays open this long
    static constexpr double minimumTokenValidity = 120;   // the bearer token of each open
    static constexpr double refreshTokenValidity = 60;    // the forced refresh after a sign-in error
    static constexpr double saveIntervalSeconds = 2;      // at most one write of the run file per interval
    static constexpr double longStreamSeconds = 10;       // a stream open longer restarts the retry budget
    static constexpr std::size_t maxErrorBodyBytes = 65'536;
};

// PlatformProvider.follow: follows the run's operation until it ends. GET "/v1/ai/operations/<id>/events"
// with "Last-Event-ID" = the run's cursor through the provider's stream session; applies "delta" events
// to the run (cursor, text), yields each new piece into `into` and saves the run at most every 2 s; falls
// back to poll() for 404/405/406/501 or a 2xx reply that is not "text/event-stream"; reconnects after
// retryable failures with 0.5, 1, 2, 4 s (jittered) pauses inside a 60 s budget, else "gateway_busy".
// Returns only when the operation succeeded; otherwise throws (PlatformError, CancellationError, or another
// error unchanged). A change of the provider's identity ends it with CancellationError without a save.
Task<void> follow(PlatformProvider& provider, std::shared_ptr<PlatformRun> run, AnswerContinuation into);

}  // namespace orvan
