#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace orvan {

// Every duration in the runtime.
using Duration = std::chrono::nanoseconds;

// Converts seconds given as a double (as the system's settings and protocols use them) to a Duration.
// NaN and negative values give zero; huge values saturate.
Duration seconds(double value);

// Tag clocks for the three time lines. They have no now(): time is always read from a Clock object,
// so that tests can drive it.
struct MonotonicClock {
    using duration = Duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<MonotonicClock, Duration>;
    static constexpr bool is_steady = true;
};
// Counts on while the machine sleeps (CLOCK_BOOTTIME).
struct ContinuousClock {
    using duration = Duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock, Duration>;
    static constexpr bool is_steady = true;
};

using MonotonicTime = MonotonicClock::time_point;
using ContinuousTime = ContinuousClock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// Which time line a timer follows: monotonic stops while the machine sleeps, continuous does not,
// wall follows the system clock (and jumps when it is set).
enum class ClockKind { monotonic, continuous, wall };

using TimerId = std::uint64_t;

// The source of time and timers. Thread-safe.
class Clock {
public:
    virtual ~Clock() = default;

    virtual MonotonicTime monotonicNow() const = 0;
    virtual ContinuousTime continuousNow() const = 0;
    virtual WallTime wallNow() const = 0;

    // Calls `fire` once `delay` has passed on the `kind` time line. `fire` runs on a thread the clock
    // owns (or, for ManualClock, inside advance/sleepSystem/setWall): it must be quick and post
    // onward to an executor. Ids are never 0.
    virtual TimerId schedule(Duration delay, std::function<void()> fire, ClockKind kind = ClockKind::monotonic) = 0;
    // As schedule(), but `fire` may run up to `leeway` after `delay` (never before it), so that timers falling
    // due close together share one wake-up: the clock wakes at the latest deadline it can reach without making
    // any timer later than its leeway allows, and fires everything due then. A clock that does not gather
    // timers fires this one at `delay`.
    virtual TimerId scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> fire,
                                       ClockKind kind = ClockKind::monotonic) {
        (void)leeway;
        return schedule(delay, std::move(fire), kind);
    }

    // Cancels a timer that has not fired yet. Returns false when it already fired, is firing right
    // now, or was never scheduled.
    virtual bool cancelTimer(TimerId id) = 0;
};

namespace detail {

// Pending timers ordered by deadline (then by scheduling order) on each time line. Not locked.
class TimerQueue {
public:
    struct Due {
        ClockKind kind;
        std::int64_t deadline;  // ns on that kind's time line
        TimerId id;
    };

    // `leeway`: how long after `deadline` the timer may still fire (see Clock::scheduleWithLeeway).
    TimerId add(ClockKind kind, std::int64_t deadline, std::function<void()> fire, std::int64_t leeway = 0);
    bool cancel(TimerId id);
    // The timer that falls due first, measured by how far each deadline is from `now` on its line.
    std::optional<Due> earliest(const std::array<std::int64_t, 3>& now) const;
    // Removes the timer and returns its function.
    std::function<void()> take(TimerId id);
    bool empty() const { return index_.empty(); }
    std::size_t size() const { return index_.size(); }
    // The earliest deadline on one time line.
    std::optional<std::int64_t> earliestOn(ClockKind kind) const;
    // When one time line's timers should wake their clock: the latest deadline on it that makes no timer later
    // than its leeway allows (the earliest deadline when no timer has a leeway).
    std::optional<std::int64_t> wakeOn(ClockKind kind) const;
    // How far the nearest wake-up of any line is from `now` (0 or less when one is due).
    std::optional<std::int64_t> untilWake(const std::array<std::int64_t, 3>& now) const;

private:
    using Key = std::pair<std::int64_t, std::uint64_t>;  // deadline, sequence
    struct Entry {
        ClockKind kind;
        Key key;
        std::int64_t latest;  // deadline plus leeway
    };
    void forget(const Entry& entry);

    std::array<std::map<Key, std::pair<TimerId, std::function<void()>>>, 3> lines_;
    std::array<std::multiset<std::int64_t>, 3> latest_;  // every timer's deadline plus leeway, by line
    std::unordered_map<TimerId, Entry> index_;
    std::uint64_t sequence_ = 0;
    TimerId nextId_ = 1;
};

}  // namespace detail

// The real clocks: CLOCK_MONOTONIC, CLOCK_BOOTTIME and the system clock. Timers fire on one timer
// thread, started on first use, that sleeps until the next wake-up of each time line (its earliest deadline, or
// a later one that timers with a leeway can wait for): one kernel timer per line, armed at that absolute time. The
// boot-time timer fires on time after the machine wakes, the wall-clock timer when the wall clock is set past its
// deadline (and a clock set wakes the thread to look again); nothing is polled.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    MonotonicTime monotonicNow() const override;
    ContinuousTime continuousNow() const override;
    WallTime wallNow() const override;
    TimerId schedule(Duration delay, std::function<void()> fire, ClockKind kind = ClockKind::monotonic) override;
    TimerId scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> fire,
                               ClockKind kind = ClockKind::monotonic) override;
    bool cancelTimer(TimerId id) override;

private:
    void timerThread();
    std::array<std::int64_t, 3> nowAll() const;
    // With the mutex held: the kernel timer of `kind` set to its line's earliest deadline (or disarmed).
    void rearmLocked(int kind);
    void startLocked();

    std::mutex mutex_;
    detail::TimerQueue timers_;
    bool stopping_ = false;
    int wakeFd_ = -1;                          // eventfd: ends the timer thread
    std::array<int, 3> timerFds_{-1, -1, -1};  // timerfd per time line
    std::array<std::int64_t, 3> armed_{};      // the deadline each timerfd is armed for; 0: disarmed
    std::thread thread_;
};

// The process-wide system clock (never destroyed).
SystemClock& systemClock();

// A clock that moves only when told to. Starts at monotonic = continuous = 1,000,000 s and wall =
// 2024-01-01T00:00:00Z unless given other values. Timers fire synchronously, in deadline order, on
// the thread that moves the clock, each with the clock set to its own deadline (or, for one with a leeway, to
// the wake-up it shares). Thread-safe.
class ManualClock final : public Clock {
public:
    static constexpr Duration defaultStart = std::chrono::seconds(1'000'000);
    static WallTime defaultWallStart();

    ManualClock();
    explicit ManualClock(WallTime wallStart);

    MonotonicTime monotonicNow() const override;
    ContinuousTime continuousNow() const override;
    WallTime wallNow() const override;
    TimerId schedule(Duration delay, std::function<void()> fire, ClockKind kind = ClockKind::monotonic) override;
    // Gathers timers as the system clock does: a timer with a leeway may fire after its deadline, at the wake-up
    // it shares with a later one (with the clock set to that wake-up).
    TimerId scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> fire,
                               ClockKind kind = ClockKind::monotonic) override;
    bool cancelTimer(TimerId id) override;

    // Moves all three clocks on by d, firing every timer that falls due on the way (timers scheduled
    // by a firing timer inside the window fire too).
    void advance(Duration d);
    // Simulates the machine sleeping for d: continuous and wall move on, monotonic does not. Due
    // continuous and wall timers fire afterwards, in deadline order.
    void sleepSystem(Duration d);
    // Sets the wall clock (forwards or backwards); due wall timers fire.
    void setWall(WallTime t);

    // How long until the next timer falls due, counted as an advance (0 when one is already due).
    std::optional<Duration> nextDue() const;
    std::size_t pendingTimers() const;

private:
    void fireDue();

    mutable std::mutex mutex_;
    std::array<std::int64_t, 3> now_;  // monotonic, continuous, wall (ns since the epoch)
    detail::TimerQueue timers_;
};

}  // namespace orvan
