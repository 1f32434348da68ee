#pragma once

#include <functional>
#include <memory>

#include "base/async/Clock.h"
#include "base/async/Executor.h"

namespace orvan {

// Calls tick on an executor every `interval` of the clock's monotonic time, from start() until stop()
// or destruction. Ticks keep to the clock's schedule (a slow tick does not shift later ones); if the
// executor falls behind, ticks that would pile up are merged into one. Once stop() has returned on
// the executor's thread no tick runs any more. Thread-safe.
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
