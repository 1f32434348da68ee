#pragma once

// What one extraction checks between its steps: the caller's cancellation and the extraction's deadline.

#include <stop_token>

#include "base/Error.h"
#include "base/async/Clock.h"

namespace orvan {

struct ExtractionControl {
    std::stop_token stop;  // requested when the calling task is cancelled
    const Clock* clock = nullptr;
    MonotonicTime deadline = MonotonicTime::max();

    bool cancelled() const noexcept { return stop.stop_requested(); }
    // Throws CancellationError once the caller was cancelled.
    void checkCancelled() const {
        if (cancelled()) throw CancellationError();
    }
    // Whether the deadline has passed on the monotonic clock.
    bool pastDeadline() const { return clock != nullptr && clock->monotonicNow() > deadline; }
};

}  // namespace orvan
