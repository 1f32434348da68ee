/*
 * Makes callables that read or sleep on a Clock they hold by reference, so the clock must outlive
 * every copy of a returned function.
 */
#include "core/service/InjectedTime.h"

#include "base/async/Sleep.h"

namespace orvan {

std::function<TimePoint()> wallNowOn(Clock& clock) {
    return [&clock] { return clock.wallNow(); };
}

std::function<MonotonicTime()> monotonicNowOn(Clock& clock) {
    return [&clock] { return clock.monotonicNow(); };
}

std::function<Task<void>(double seconds)> pauseOn(Clock& clock, ClockKind kind) {
    return [&clock, kind](double delay) { return sleepFor(clock, seconds(delay), kind); };
}

}  // namespace orvan
