#pragma once

// Time for the types whose constructors take it as functions, as their interfaces list them
// (PlatformTokenBroker, EventStreamFollower), made from one Clock. Everything else takes the Clock itself: a
// Clock& kept by the object (systemClock() in the app, a test's ManualClock), read and slept on directly.
//
//   PlatformTokenBroker broker(backend, credential, wallNowOn(clock), pauseOn(clock), loop);

#include <functional>

#include "base/Time.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"

namespace orvan {

// The clock's wall time.
std::function<TimePoint()> wallNowOn(Clock& clock);
// The clock's monotonic time.
std::function<MonotonicTime()> monotonicNowOn(Clock& clock);
// Waits the given number of seconds on the clock's `kind` time line; fails with CancellationError when the
// waiting task is cancelled.
std::function<Task<void>(double seconds)> pauseOn(Clock& clock, ClockKind kind = ClockKind::monotonic);

}  // namespace orvan
