/*
 * Stands in for a worker process with a queue of lines, a record of sent packets and an exit
 * status, all guarded by one mutex. The test pushes lines and the code under test takes them
 * through receive, which parks a continuation when the queue is empty; push, closeOutput and kill
 * wake it. An exit status appears either when a result is acknowledged or when the worker is
 * killed, and waitForExit reports it.
 */
#pragma once

// A folder worker played by the test: the lines it will write are queued by the test (receive waits for the
// next one), what the app writes is recorded, and its end is scripted.

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/Sleep.h"
#include "base/async/WhenAll.h"
#include "folders/work/WorkerProcess.h"

namespace orvan::testing {

class ScriptedWorker : public WorkerProcess {
public:
    explicit ScriptedWorker(Clock& clock) : clock_(clock) {}

    // Queues a line the worker writes (wakes a waiting reader).
    void push(JSON line) {
        // The continuation is swapped out under the lock, which empties the slot so it is resumed
        // only once, and resumed after the lock is released, because the woken reader locks the
        // same mutex again.
        std::optional<Continuation<void>> wake;
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            wake.swap(waiting_);
        }
        if (wake) wake->resume();
    }
    void pushText(std::string_view text) { push(JSON::parse(text)); }
    // The worker's output ends (after the queued lines).
    void closeOutput() {
        std::optional<Continuation<void>> wake;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            wake.swap(waiting_);
        }
        if (wake) wake->resume();
    }

    // Whether the worker ends by itself once the app acknowledges a result (else it must be killed).
    bool exitsAfterAck = true;

    std::vector<JSON> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::string> sentTypes() const {
        std::vector<std::string> types;
        for (const auto& line : sent()) types.push_back(line["type"].string().value_or("packet"));
        return types;
    }
    bool killed() const {
        std::lock_guard lock(mutex_);
        return killed_;
    }

    Task<void> send(JSON packet) override {
        {
            std::lock_guard lock(mutex_);
            if (killed_ || inputClosed_) throw Failure(Failure::Kind::closed);
            sent_.push_back(packet);
            // The ack counts only if the line last received was a result: with a result pushed but
            // not yet read, an ack leaves the worker running.
            if (exitsAfterAck && packet["type"] == JSON("ack") && lastWritten_ == "result") exitedStatus_ = 0;
        }
        co_return;
    }

    Task<JSON> receive() override {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                // Queued lines are checked before the end flags, so lines pushed before
                // closeOutput or kill are still delivered, and only then does receive throw.
                if (!lines_.empty()) {
                    JSON line = std::move(lines_.front());
                    lines_.pop_front();
                    lastWritten_ = line["type"].string().value_or("");
                    co_return line;
                }
                if (closed_ || killed_) throw Failure(Failure::Kind::closed);
            }
            co_await withContinuation<void>([&](Continuation<void> wake) {
                std::lock_guard lock(mutex_);
                // The state is checked again because a push may have come between the release of
                // the first lock and this one; without it that line would wake nobody. The slot
                // holds one continuation, so only one receive may wait at a time.
                if (!lines_.empty() || closed_ || killed_) {
                    wake.resume();
                } else {
                    waiting_.emplace(std::move(wake));
                }
            });
        }
    }

    std::int32_t processIdentifier() const override { return 4242; }

    void kill() override {
        std::optional<Continuation<void>> wake;
        {
            std::lock_guard lock(mutex_);
            killed_ = true;
            inputClosed_ = true;
            // An exit already recorded keeps its status: a kill after an acknowledged result still
            // reports 0, not 9.
            if (!exitedStatus_) exitedStatus_ = 9;
            wake.swap(waiting_);
        }
        if (wake) wake->resume();
    }
    void closeInput() override {
        std::lock_guard lock(mutex_);
        inputClosed_ = true;
    }

    Task<std::optional<std::int32_t>> waitForExit(double seconds) override {
        {
            std::lock_guard lock(mutex_);
            if (exitedStatus_) co_return exitedStatus_;
        }
        // Sleeps the full time on the given clock even if the worker ends meanwhile, then looks
        // once more; an empty result means it was still running.
        co_await sleepFor(clock_, orvan::seconds(seconds));
        std::lock_guard lock(mutex_);
        co_return exitedStatus_;
    }

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::deque<JSON> lines_;
    std::vector<JSON> sent_;
    std::optional<Continuation<void>> waiting_;
    bool closed_ = false;
    bool killed_ = false;
    bool inputClosed_ = false;
    std::optional<std::int32_t> exitedStatus_;
    std::string lastWritten_;
};

}  // namespace orvan::testing
