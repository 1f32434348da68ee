#pragma once

#include "base/async/Clock.h"
#include "base/async/Task.h"

namespace orvan {

// Suspends the calling task for d on clock's `kind` time line (monotonic by default), then resumes it on
// its executor. When the task is cancelled (before or during the wait) the timer is cancelled and
// CancellationError is thrown. A zero or negative d only checks for cancellation. With a `leeway` the wait may
// last up to that much longer, to share a wake-up with another timer (Clock::scheduleWithLeeway).
Task<void> sleepFor(Clock& clock, Duration d, ClockKind kind = ClockKind::monotonic,
                    Duration leeway = Duration::zero());

// Suspends until the continuous clock reaches deadline (counts on while the machine sleeps).
Task<void> sleepUntil(Clock& clock, ContinuousTime deadline);

}  // namespace orvan
