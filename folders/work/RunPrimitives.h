#pragma once

// The small shared pieces that folder-work runs and the supervisor stand on: the intervals that pace them, the
// pool of step places shared by all runs, a run's lease and revocation flag, the error of local work and the
// mapping of any failure to the code that is reported and shown.

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"

namespace orvan {

// The intervals of folder work (on the continuous clock, which counts through sleep).
struct WorkTiming {
    Duration scan = std::chrono::seconds(3);
    Duration heartbeat = std::chrono::seconds(15);
    Duration outboxScan = std::chrono::seconds(30);
    Duration capabilities = std::chrono::seconds(60);
    Duration progressTick = std::chrono::milliseconds(200);
    Duration displayTick = std::chrono::milliseconds(50);
    Duration control = std::chrono::milliseconds(100);
    Duration limit = std::chrono::seconds(50'460);  // 14 h 1 min
    Duration keepPreview = std::chrono::seconds(5);

    bool operator==(const WorkTiming&) const = default;
};

// The pool of step places that bounds how many worker requests of all runs are served at once. Waiters are
// served in arrival order; a waiter cancelled while parked leaves the queue and never consumes a place.
class StepPlaces {
public:
    explicit StepPlaces(std::int64_t count);

    // Returns once the caller holds a place; fails only with CancellationError (holding nothing).
    Task<void> acquire();
    // Gives one place back: straight to the oldest waiter, if any.
    void release();

    std::int64_t count() const noexcept { return count_; }
    std::int64_t inUse() const;
    // The most places in use at once since creation.
    std::int64_t most() const;

private:
    struct Ticket;
    struct State {
        std::mutex mutex;
        std::int64_t free = 0;
        std::int64_t most = 0;
        std::deque<std::shared_ptr<Ticket>> waiters;
    };
    static Task<void> acquireFrom(std::shared_ptr<State> state, std::int64_t count);
    static void releaseTo(State& state, std::int64_t count);

    std::int64_t count_;
    std::shared_ptr<State> state_;
};

// A run's local view of its lease: valid while not revoked and renewed less than 55 s ago.
class LeasePermission {
public:
    static constexpr Duration kValidity = std::chrono::seconds(55);

    explicit LeasePermission(ContinuousTime renewed) : renewed_(renewed) {}

    void renew(ContinuousTime at) {
        std::lock_guard lock(mutex_);
        renewed_ = at;
    }
    void revoke() {
        std::lock_guard lock(mutex_);
        revoked_ = true;
    }
    bool isValid(ContinuousTime at) const {
        std::lock_guard lock(mutex_);
        return !revoked_ && at - renewed_ < kValidity;
    }

private:
    mutable std::mutex mutex_;
    ContinuousTime renewed_;
    bool revoked_ = false;
};

// A one-way flag (a run's revocation mark).
class Flag {
public:
    bool value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set() {
        std::lock_guard lock(mutex_);
        value_ = true;
    }

private:
    mutable std::mutex mutex_;
    bool value_ = false;
};

// The error of local work, with one upper-snake-case code.
class WorkError : public Error {
public:
    explicit WorkError(std::string code) : Error("folder work failed: " + code), code(std::move(code)) {}
    std::string code;
};

// The code that reports a failure of folder work: a native failure's, a work error's or a refused progress
// packet's own code; the worker process failures; cancellation is "WORK_REVOKED"; anything else
// "LOCAL_WORK_NEEDS_ATTENTION".
std::string failureCode(std::exception_ptr failure);
std::string failureCode(const std::exception& failure);

}  // namespace orvan
