#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"

namespace orvan {

// An event loop run by one thread: posted work runs in FIFO order; timers come from the loop's Clock.
//
// Tests drive a loop on a ManualClock by hand:
//   ManualClock clock; RunLoop loop(clock);
//   loop.postAfter(seconds(600), ...); loop.advance(seconds(600));   // fires now, no waiting
//
// The app's main thread runs RunLoop::main(). Work still queued when a loop is destroyed is dropped:
// drain a loop (runUntilIdle) before destroying it. A task that would resume on a destroyed loop is
// abandoned (see Executor).
//
// A loop belongs to the thread that first drives it (run, runUntilIdle, runUntilDone or advance); it
// may be driven again from inside its own work (nested), and a thread driving it must be its owner.
class RunLoop final : public Executor {
public:
    explicit RunLoop(Clock& clock = systemClock());
    ~RunLoop() override;

    void post(std::function<void()> fn) override;
    bool isCurrent() const override;
    // Runs the loop here while keepGoing() holds, when called by its owner (or before anyone drove it).
    bool driveWhile(const std::function<bool()>& keepGoing) override;
    void wake() override;
    // Before its thread sleeps for want of work, the loop watches its queue (yielding) until the latest
    // window hinted has passed (see Executor).
    void expectWorkWithin(std::chrono::microseconds window) override;
    // For a loop another event loop drives (runUntilIdle from its handler): watches the queue as the loop's own
    // thread would before sleeping, until work comes or the hinted window has passed; returns whether work
    // came. Returns false at once without a hint.
    bool watchForWork();
    // How many times the loop's thread has gone to sleep for want of work (for tests and diagnostics).
    std::uint64_t sleeps() const;
    Clock& clock() const noexcept { return clock_; }

    // Runs fn on this loop once `delay` has passed on the clock. The id is for cancel().
    TimerId postAfter(Duration delay, std::function<void()> fn);
    // Cancels a postAfter that has not run yet (even when its time has come but it is still queued).
    bool cancel(TimerId id);

    // Runs work until nothing is ready (work posted meanwhile runs too). Returns how many ran.
    std::size_t runUntilIdle();
    // Runs work, waiting for more, until stop() (thread-safe; a stop() before run() makes the next
    // run() return at once).
    void run();
    void stop();

    // Hands this loop to an outside event loop (a GUI toolkit's): the calling thread becomes the loop's
    // thread, as with run(), and onWork is called each time work is queued (by post, a timer that falls
    // due or a task that finishes elsewhere), on the thread that queues it, after the work is in the
    // queue. onWork must be quick and thread-safe; it arranges for runUntilIdle() to be called on the
    // loop's thread. Set it once, before work is posted from other threads; an empty function removes it.
    void setWakeHandler(std::function<void()> onWork);

    // For loops on a ManualClock: moves the clock on by d step by step, to each timer that falls due,
    // and runs until idle after each, so chains of timers inside the window all fire. Throws
    // orvan::Error when the loop's clock is not a ManualClock. Returns how many pieces of work ran.
    std::size_t advance(Duration d);

    // Spawns task on this loop and runs the loop until the task ends; returns its value or rethrows.
    // For tests and main(); the task must be able to end without a ManualClock being advanced.
    template <class T>
    T runUntilDone(Task<T> task) {
        TaskHandle<T> handle = spawn(*this, std::move(task));
        handle.onDone(wakeUpCallback());  // wakes the loop when the task ends elsewhere
        runWhile([&handle] { return !handle.isDone(); });
        return handle.wait();
    }

    // The process's main loop (created on first use). The thread that first drives it is the main
    // thread.
    static RunLoop& main();
    // True on the main thread (or anywhere before the main loop is first driven).
    static bool isMainThread();
    // Debug builds: throws orvan::Error when not on the main thread. Release builds: no check.
    static void assertOnMain();

private:
    struct Shared;
    void runWhile(const std::function<bool()>& keepGoing);
    // Wakes this loop's runWhile if the loop still exists (safe to call after the loop is gone).
    std::function<void()> wakeUpCallback() const;
    // Runs the rest of the current batch, or else takes everything queued as the next batch and runs
    // it. Returns how many ran (0: nothing was ready).
    std::size_t runBatch();
    // Records the calling thread as the loop's owner when it has none.
    void claim() const;

    Clock& clock_;
    std::shared_ptr<Shared> shared_;
    // The batch being run, and the next entry to run; only the driving thread touches them. Nested
    // drives go on with the same batch, so work keeps its order. The buffers are reused.
    std::vector<std::function<void()>> batch_;
    std::size_t next_ = 0;
};

}  // namespace orvan
