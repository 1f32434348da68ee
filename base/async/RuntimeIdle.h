#pragma once

// Waiting for the runtime's threads to come to rest, for a program about to end: work still running on them
// when main returns races the destruction of static objects it may use.

#include "base/async/Clock.h"

namespace orvan {

// Waits until no work is queued or running on any runtime thread (the pool, Strands, the blocking executor,
// serial queues), or `bound` passes on the steady clock; false then. Never call it from a runtime thread.
bool waitForIdleRuntime(Duration bound);

}  // namespace orvan
