#pragma once

#include <functional>
#include <memory>

#include "base/async/Clock.h"
#include "base/async/Executor.h"

namespace orvan {

// Calls tick on an executor every `interval` of the clock's monotonic time, from start() until stop()
// or destruction. Ticks fall due at fixed deadlines: start + interval, start + 2 * interval, ... A late
// timer or a slow tick does not shift later ones; deadlines that already passed when the timer comes
// round are skipped, not made up in a burst, and ticks that pile up on a busy executor are merged into
// one. Once stop() has returned on the executor's thread no tick runs any more; start() after stop()
// begins a fresh schedule whose first tick is a full interval later. Thread-safe.
class RepeatingTimer {
public:
    // Throws orvan::Error when interval is not positive.
    RepeatingTimer(Executor& executor, Clock& clock, Duration interval, std::function<void()> tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void start();
    void stop();
    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace orvan
