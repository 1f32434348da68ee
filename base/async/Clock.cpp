/*
 * Keeps timers on three time lines (monotonic, continuous and wall) and fires their callbacks.
 * TimerQueue does the bookkeeping without a lock of its own, and both clocks guard it with their
 * mutex. SystemClock arms one kernel timer per line and fires from a single thread started by the
 * first schedule; ManualClock moves time only when told and fires on the calling thread. Both take
 * a due callback out of the queue under the lock and run it after unlocking, so a callback may
 * schedule or cancel timers.
 */
#include "base/async/Clock.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <cmath>
#include <limits>

namespace orvan {

// Converts to whole nanoseconds and clamps at both ends: 1.5 becomes 1'500'000'000, -2 becomes
// zero, and 1e10, which would be 1e19 ns, becomes Duration::max().
Duration seconds(double value) {
    if (!(value > 0)) return Duration::zero();  // also NaN
    const double ns = value * 1e9;
    // Tested before the cast, because converting an out-of-range double to an integer is
    // undefined.
    if (ns >= static_cast<double>(std::numeric_limits<Duration::rep>::max())) return Duration::max();
    return Duration(static_cast<Duration::rep>(std::llround(ns)));
}

namespace detail {

// Files the timer in three places that must stay in step: by deadline for firing, by latest
// allowed time for choosing the wake-up, and by id for cancelling. A deadline of 100 with a leeway
// of 20 gives a latest of 120, and a negative leeway counts as none.
TimerId TimerQueue::add(ClockKind kind, std::int64_t deadline, std::function<void()> fire, std::int64_t leeway) {
    const TimerId id = nextId_++;
    // The sequence number keeps keys unique and makes timers with equal deadlines on a line fire
    // in the order they were added.
    const Key key{deadline, sequence_++};
    const int k = static_cast<int>(kind);
    const std::int64_t latest = leeway > 0 && deadline > std::numeric_limits<std::int64_t>::max() - leeway
                                    ? std::numeric_limits<std::int64_t>::max()
                                    : deadline + std::max<std::int64_t>(leeway, 0);
    lines_[k].emplace(key, std::make_pair(id, std::move(fire)));
    latest_[k].insert(latest);
    index_.emplace(id, Entry{kind, key, latest});
    return id;
}

void TimerQueue::forget(const Entry& entry) {
    auto& latest = latest_[static_cast<int>(entry.kind)];
    // Erases a single entry through its iterator; erasing by value would also drop other timers
    // with the same latest time.
    latest.erase(latest.find(entry.latest));
}

// Returns false for an id that was already cancelled or taken for firing.
bool TimerQueue::cancel(TimerId id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    lines_[static_cast<int>(it->second.kind)].erase(it->second.key);
    forget(it->second);
    index_.erase(it);
    return true;
}

// The three lines count from different origins, so their deadlines are compared by time left. A
// deadline of 500 at time 480 has 20 left and loses to one of 1000 at time 990, which has 10.
// Overdue timers have negative values and come first, and equal ones go by the order they were
// added. If the result is not due, no timer is.
std::optional<TimerQueue::Due> TimerQueue::earliest(const std::array<std::int64_t, 3>& now) const {
    std::optional<Due> best;
    std::int64_t bestRemaining = 0;
    std::uint64_t bestSequence = 0;
    for (int k = 0; k < 3; ++k) {
        if (lines_[k].empty()) continue;
        const auto& [key, entry] = *lines_[k].begin();
        const std::int64_t remaining = key.first - now[k];
        if (!best || remaining < bestRemaining || (remaining == bestRemaining && key.second < bestSequence)) {
            best = Due{static_cast<ClockKind>(k), key.first, entry.first};
            bestRemaining = remaining;
            bestSequence = key.second;
        }
    }
    return best;
}

// Removes the timer and hands its callback to the caller, to be run once the lock is released. An
// unknown id gives an empty function.
std::function<void()> TimerQueue::take(TimerId id) {
    auto it = index_.find(id);
    if (it == index_.end()) return {};
    auto& line = lines_[static_cast<int>(it->second.kind)];
    auto entry = line.find(it->second.key);
    std::function<void()> fire = std::move(entry->second.second);
    line.erase(entry);
    forget(it->second);
    index_.erase(it);
    return fire;
}

std::optional<std::int64_t> TimerQueue::earliestOn(ClockKind kind) const {
    const auto& line = lines_[static_cast<int>(kind)];
    if (line.empty()) return std::nullopt;
    return line.begin()->first.first;
}

// Picks one wake-up that serves as many timers as possible without making one late. With deadlines
// 100 (latest 150), 120 (latest 120) and 130 (latest 130), the bound is 120, so the wake-up is at
// 120 and serves the first two.
std::optional<std::int64_t> TimerQueue::wakeOn(ClockKind kind) const {
    const int k = static_cast<int>(kind);
    if (lines_[k].empty()) return std::nullopt;
    // No timer may fire after its latest; of the deadlines up to the earliest latest, the last one gathers most.
    const std::int64_t bound = *latest_[k].begin();
    // The largest sequence number puts the search past every timer whose deadline equals the
    // bound. The timer that set the bound has its own deadline at or before it, so there is always
    // an element to step back to.
    auto after = lines_[k].upper_bound(Key{bound, std::numeric_limits<std::uint64_t>::max()});
    return std::prev(after)->first.first;
}

// The result is negative when a wake-up has already passed; callers clamp it.
std::optional<std::int64_t> TimerQueue::untilWake(const std::array<std::int64_t, 3>& now) const {
    std::optional<std::int64_t> nearest;
    for (int k = 0; k < 3; ++k) {
        const std::optional<std::int64_t> wake = wakeOn(static_cast<ClockKind>(k));
        if (!wake) continue;
        const std::int64_t left = *wake - now[k];
        if (!nearest || left < *nearest) nearest = left;
    }
    return nearest;
}

}  // namespace detail

namespace {

std::int64_t readClock(clockid_t id) {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Compares before adding, since signed overflow is undefined. A delay of Duration::max() thus ends
// up at the far end of time instead of wrapping into the past.
std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) return std::numeric_limits<std::int64_t>::min();
    return a + b;
}

}  // namespace

// ---- SystemClock ----

namespace {

// Indexed by the numeric value of ClockKind, in the same order as the values from nowAll().
constexpr std::array<clockid_t, 3> kKernelClocks{CLOCK_MONOTONIC, CLOCK_BOOTTIME, CLOCK_REALTIME};

}  // namespace

SystemClock::SystemClock() = default;

SystemClock::~SystemClock() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, which is released before the join because the timer thread needs it
        // to see the flag and leave.
        stopping_ = true;
        if (wakeFd_ >= 0) {
            // The event is never read back, so it stays readable and poll() returns even if the
            // thread only gets there after this write.
            const std::uint64_t one = 1;
            (void)!::write(wakeFd_, &one, sizeof one);
        }
    }
    if (thread_.joinable()) thread_.join();
    // Closed after the join, since the thread polls these descriptors until it ends.
    for (int fd : timerFds_)
        if (fd >= 0) ::close(fd);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

MonotonicTime SystemClock::monotonicNow() const { return MonotonicTime(Duration(readClock(CLOCK_MONOTONIC))); }
ContinuousTime SystemClock::continuousNow() const { return ContinuousTime(Duration(readClock(CLOCK_BOOTTIME))); }
WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

std::array<std::int64_t, 3> SystemClock::nowAll() const {
    return {readClock(CLOCK_MONOTONIC), readClock(CLOCK_BOOTTIME),
            std::chrono::duration_cast<Duration>(std::chrono::system_clock::now().time_since_epoch()).count()};
}

void SystemClock::startLocked() {
    // Called with the mutex held; does nothing once the thread exists or the clock is stopping.
    if (thread_.joinable() || stopping_) return;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (int k = 0; k < 3; ++k) timerFds_[k] = ::timerfd_create(kKernelClocks[k], TFD_CLOEXEC | TFD_NONBLOCK);
    if (wakeFd_ < 0 || timerFds_[0] < 0 || timerFds_[1] < 0 || timerFds_[2] < 0)
        throw std::system_error(errno, std::generic_category(), "SystemClock: no kernel timer");
    thread_ = std::thread([this] { timerThread(); });
}

void SystemClock::rearmLocked(int kind) {
    const std::optional<std::int64_t> earliest = timers_.wakeOn(static_cast<ClockKind>(kind));
    // 0 disarms; a deadline at or before the epoch is armed as 1 ns, already passed.
    const std::int64_t deadline = earliest ? std::max<std::int64_t>(*earliest, 1) : 0;
    // Saves a system call when the wake-up has not changed, which also makes it cheap to call this
    // for all three lines.
    if (deadline == armed_[kind]) return;
    itimerspec spec{};
    // Splits the nanoseconds: 2'500'000'000 becomes 2 s and 500'000'000 ns.
    spec.it_value.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    int flags = deadline != 0 ? TFD_TIMER_ABSTIME : 0;
    // Setting the wall clock ends the wait on the wall line, so its deadlines are measured again.
    if (deadline != 0 && kind == static_cast<int>(ClockKind::wall)) flags |= TFD_TIMER_CANCEL_ON_SET;
    // Recorded only on success, so after a failure the next call tries again.
    if (::timerfd_settime(timerFds_[kind], flags, &spec, nullptr) == 0) armed_[kind] = deadline;
}

TimerId SystemClock::schedule(Duration delay, std::function<void()> fire, ClockKind kind) {
    return scheduleWithLeeway(delay, Duration::zero(), std::move(fire), kind);
}

TimerId SystemClock::scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> fire, ClockKind kind) {
    // Read before taking the mutex, so waiting for the lock does not push the deadline back.
    const auto now = nowAll();
    const std::int64_t deadline = addSaturating(now[static_cast<int>(kind)], std::max<std::int64_t>(delay.count(), 0));
    std::lock_guard lock(mutex_);
    startLocked();
    const TimerId id = timers_.add(kind, deadline, std::move(fire), leeway.count());
    // The timer thread sleeps until the armed deadlines: an earlier one is armed here, without waking it.
    rearmLocked(static_cast<int>(kind));
    return id;
}

// Does not wait for a callback: false can also mean that the timer thread has taken it and may be
// running it now.
bool SystemClock::cancelTimer(TimerId id) {
    // The kernel timers are armed for what is left, so that the thread does not wake for the cancelled one.
    std::lock_guard lock(mutex_);
    if (!timers_.cancel(id)) return false;
    if (thread_.joinable())
        for (int k = 0; k < 3; ++k) rearmLocked(k);
    return true;
}

void SystemClock::timerThread() {
    // Named for tools: a thread otherwise takes the name of the thread that started it.
    pthread_setname_np(pthread_self(), "orvan-timers");
    std::array<pollfd, 4> fds{};
    fds[0] = {wakeFd_, POLLIN, 0};
    for (int k = 0; k < 3; ++k) fds[k + 1] = {timerFds_[k], POLLIN, 0};
    std::unique_lock lock(mutex_);
    // Each round fires at most one timer and reads the clocks again, and the thread sleeps only
    // after a round that found nothing due.
    while (!stopping_) {
        const auto now = nowAll();
        const auto due = timers_.earliest(now);
        const bool fireNow = due && due->deadline <= now[static_cast<int>(due->kind)];
        std::function<void()> fire;
        if (fireNow) fire = timers_.take(due->id);
        // The kernel timers are armed for what is left before the due one fires: the thread its fire wakes often
        // schedules its next timer at once, and it would otherwise wait for this lock while the timers are armed.
        for (int k = 0; k < 3; ++k) rearmLocked(k);
        if (fireNow) {
            // Unlocked for the call, and the callback is also destroyed before relocking, so
            // neither it nor what it holds can block on this mutex.
            lock.unlock();
            if (fire) fire();
            fire = nullptr;
            lock.lock();
            continue;
        }
        lock.unlock();
        // Waits without a timeout: a kernel timer or the stop event ends the sleep, and a signal
        // only restarts it.
        while (::poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {}
        for (int k = 0; k < 3; ++k) {
            if ((fds[k + 1].revents & POLLIN) == 0) continue;
            std::uint64_t expirations = 0;
            // ECANCELED: the wall clock was set. Either way the line is armed afresh below.
            if (::read(timerFds_[k], &expirations, sizeof expirations) < 0 && errno != ECANCELED) continue;
        }
        lock.lock();
        // Armed values are never negative, so -1 differs from the next one and forces the kernel
        // timer to be set again.
        for (int k = 0; k < 3; ++k)
            if (fds[k + 1].revents != 0) armed_[k] = -1;  // fired or cancelled: not armed any more
    }
}

SystemClock& systemClock() {
    static SystemClock* clock = new SystemClock();  // never destroyed: timers may be pending at exit
    return *clock;
}

// ---- ManualClock ----

WallTime ManualClock::defaultWallStart() { return WallTime(std::chrono::seconds(1'704'067'200)); }

ManualClock::ManualClock() : ManualClock(defaultWallStart()) {}

// The monotonic and continuous lines start at the same value and drift apart only through
// sleepSystem().
ManualClock::ManualClock(WallTime wallStart)
    : now_{defaultStart.count(), defaultStart.count(),
           std::chrono::duration_cast<Duration>(wallStart.time_since_epoch()).count()} {}

MonotonicTime ManualClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return MonotonicTime(Duration(now_[0]));
}
ContinuousTime ManualClock::continuousNow() const {
    std::lock_guard lock(mutex_);
    return ContinuousTime(Duration(now_[1]));
}
WallTime ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(Duration(now_[2])));
}

TimerId ManualClock::schedule(Duration delay, std::function<void()> fire, ClockKind kind) {
    return scheduleWithLeeway(delay, Duration::zero(), std::move(fire), kind);
}

TimerId ManualClock::scheduleWithLeeway(Duration delay, Duration leeway, std::function<void()> fire, ClockKind kind) {
    std::lock_guard lock(mutex_);
    // Computed under the lock here, because the current time is itself guarded by it.
    const std::int64_t deadline = addSaturating(now_[static_cast<int>(kind)], std::max<std::int64_t>(delay.count(), 0));
    return timers_.add(kind, deadline, std::move(fire), leeway.count());
}

bool ManualClock::cancelTimer(TimerId id) {
    std::lock_guard lock(mutex_);
    return timers_.cancel(id);
}

// Walks from wake-up to wake-up, so each callback sees the time at which it fires. With timers at
// 3 s and 5 s, advance(4 s) moves 3 s, fires the first, then moves the last 1 s and leaves the
// second with 1 s to go. A timer scheduled by a callback also fires if it falls within the
// remaining time, and advance(0) fires what is already due.
void ManualClock::advance(Duration d) {
    std::int64_t left = std::max<std::int64_t>(d.count(), 0);
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            // The clock moves to the next wake-up (a timer's deadline, or later for one with a leeway) and fires
            // what is due there, earliest deadline first.
            const auto due = timers_.earliest(now_);
            if (!due || due->deadline > now_[static_cast<int>(due->kind)]) {
                const std::optional<std::int64_t> wake = timers_.untilWake(now_);
                const std::int64_t remaining = wake ? std::max<std::int64_t>(*wake, 0) : 0;
                // The next wake-up lies beyond this advance, so the rest of the time passes with
                // nothing to fire.
                if (!wake || remaining > left) {
                    for (auto& n : now_) n = addSaturating(n, left);
                    return;
                }
                for (auto& n : now_) n = addSaturating(n, remaining);
                left -= remaining;
                continue;
            }
            fire = timers_.take(due->id);
        }
        if (fire) fire();
    }
}

// Moves the continuous and wall lines but not the monotonic one, as when the machine is suspended.
// The jump is made in one step: after sleepSystem(10 s) a continuous timer set for 3 s fires with
// the clock already 10 s on, while a monotonic one still has its 3 s left.
void ManualClock::sleepSystem(Duration d) {
    {
        std::lock_guard lock(mutex_);
        now_[1] = addSaturating(now_[1], std::max<std::int64_t>(d.count(), 0));
        now_[2] = addSaturating(now_[2], std::max<std::int64_t>(d.count(), 0));
    }
    fireDue();
}

// Wall deadlines are absolute, so moving forward fires those passed over and moving back makes the
// pending ones wait longer.
void ManualClock::setWall(WallTime t) {
    {
        std::lock_guard lock(mutex_);
        now_[2] = std::chrono::duration_cast<Duration>(t.time_since_epoch()).count();
    }
    fireDue();
}

// Fires what is due without moving the clock. The queue is asked again after each callback, since
// that callback may have added or cancelled timers.
void ManualClock::fireDue() {
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            const auto due = timers_.earliest(now_);
            if (!due || due->deadline > now_[static_cast<int>(due->kind)]) return;
            fire = timers_.take(due->id);
        }
        if (fire) fire();
    }
}

// Measures to the next wake-up, not the earliest deadline: timers due in 3 s with 2 s of leeway
// and in 4 s with none give 4 s. Overdue timers give zero.
std::optional<Duration> ManualClock::nextDue() const {
    std::lock_guard lock(mutex_);
    const std::optional<std::int64_t> wake = timers_.untilWake(now_);
    if (!wake) return std::nullopt;
    return Duration(std::max<std::int64_t>(*wake, 0));
}

std::size_t ManualClock::pendingTimers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

}  // namespace orvan
