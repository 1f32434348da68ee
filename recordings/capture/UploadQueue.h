#pragma once

// The queue of finished recordings whose audio has not fully reached the service: it delivers them one at a
// time through the upload delivery, keeps the small per-recording state the screens show (sending, waiting
// for an upload slot, failed with a code) and the ranges the service confirmed, stops at a passing failure
// and tries again after retryDelay, and leaves a recording that failed for a lasting reason alone until the
// user asks for it. It never throws: results reach the owner through onChange and onOutcome.
//
// Used on the main loop only. The queue's state lives in a shared block that its passes hold; the retry task
// and the delivery's confirmation handler hold it weakly, so they end without effect once the queue is gone.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "recordings/capture/UploadDelivery.h"

namespace orvan {

class UploadQueue {
public:
    // The account has used up its uploads (how many it used and may have, where known).
    class UploadLimitReached : public Error {
    public:
        UploadLimitReached(std::optional<std::int64_t> uploads, std::optional<std::int64_t> limit);
        std::optional<std::int64_t> uploads;
        std::optional<std::int64_t> limit;
        bool operator==(const UploadLimitReached& other) const {
            return uploads == other.uploads && limit == other.limit;
        }
    };

    // A recording's upload state; a recording without one is idle, done, or failed for a passing reason.
    struct State {
        enum class Kind { waitingForSlot, failed, sending };

        Kind kind = Kind::sending;
        std::optional<std::int64_t> uploads;  // waitingForSlot
        std::optional<std::int64_t> limit;    // waitingForSlot
        std::string code;                     // failed: a lasting failure's code, worded by the owner

        static State waitingForSlot(std::optional<std::int64_t> uploads, std::optional<std::int64_t> limit) {
            return {Kind::waitingForSlot, uploads, limit, {}};
        }
        static State failed(std::string code) { return {Kind::failed, std::nullopt, std::nullopt, std::move(code)}; }
        static State sending() { return {}; }
        bool operator==(const State&) const = default;
    };

    using ContextCheck = std::pair<UploadDelivery::Context, std::function<bool()>>;

    // `clock` gives the uptime of the confirmation pacing and the retry task's sleep; passes and the retry task
    // run on `loop`.
    UploadQueue(std::shared_ptr<UploadDelivery> delivery, Clock& clock, Executor& loop);
    UploadQueue(const UploadQueue&) = delete;
    UploadQueue& operator=(const UploadQueue&) = delete;

    const std::map<UUID, State>& states() const { return shared_->states; }
    const std::map<UUID, std::set<UUID>>& confirmed() const { return shared_->confirmed; }
    std::optional<UUID> current() const { return shared_->current; }

    double confirmedEvery() const { return shared_->confirmedEvery; }
    void setConfirmedEvery(double seconds) { shared_->confirmedEvery = seconds; }
    double retryDelay() const { return shared_->retryDelay; }
    void setRetryDelay(double seconds) { shared_->retryDelay = seconds; }

    // The recordings that wait, in the order to try them.
    void setWaiting(std::function<std::vector<RecordingManifest>()> waiting) { shared_->waiting = std::move(waiting); }
    // The credentials of a delivery and the check that they still hold; none when no account can send.
    void setContext(std::function<std::optional<ContextCheck>()> context) { shared_->context = std::move(context); }
    // Whether the account has used up its uploads.
    void setUploadLimit(std::function<Task<std::optional<UploadLimitReached>>()> limit) {
        shared_->uploadLimit = std::move(limit);
    }
    // After every change of states, confirmed or current.
    void setOnChange(std::function<void()> onChange) { shared_->onChange = std::move(onChange); }
    // Once after each delivery attempt: the recording, the outcome and whether the user asked for it.
    void setOnOutcome(std::function<void(const UUID&, const UploadDelivery::Outcome&, bool)> onOutcome) {
        shared_->onOutcome = std::move(onOutcome);
    }

    // One pass over the waiting recordings; with true, failed recordings are tried again.
    Task<void> resume(bool retryingFailed);
    // Delivers that one recording now, when the queue is free.
    Task<void> send(RecordingManifest manifest);
    // Replaces any pending retry by a pass after `seconds` (a negative delay counts as none).
    void resumeAfter(double seconds);
    // Forgets every state and confirmation and the pending retry; a delivery under way goes on.
    void reset();

    // The state a delivery's outcome leaves a recording in; none for success and passing failures.
    static std::optional<State> stateAfter(const UploadDelivery::Outcome& outcome);

private:
    struct Shared {
        std::shared_ptr<UploadDelivery> delivery;
        Clock& clock;
        ExecutorRef loop;
        std::map<UUID, State> states;
        std::map<UUID, std::set<UUID>> confirmed;
        double confirmedEvery = 0.5;
        std::optional<UUID> current;
        double retryDelay = 10;
        std::function<std::vector<RecordingManifest>()> waiting;
        std::function<std::optional<ContextCheck>()> context;
        std::function<Task<std::optional<UploadLimitReached>>()> uploadLimit;
        std::function<void()> onChange;
        std::function<void(const UUID&, const UploadDelivery::Outcome&, bool)> onOutcome;
        std::map<UUID, std::set<UUID>> confirming;
        double confirmedAt = 0;
        bool resuming = false;
        bool again = false;
        std::optional<TaskHandle<void>> wake;

        void changed() const {
            if (onChange) onChange();
        }
        std::optional<ContextCheck> contextNow() const { return context ? context() : std::nullopt; }
        std::vector<RecordingManifest> waitingNow() const {
            return waiting ? waiting() : std::vector<RecordingManifest>{};
        }
        bool failed(const UUID& id) const;
        bool forgetFailed(const std::vector<UUID>& ids);
        void cancelWake();
        void confirm(const UUID& recording, const std::set<UUID>& ranges, bool now);
    };

    static Task<void> pass(std::shared_ptr<Shared> s, bool retryingFailed);
    static Task<void> sendOne(std::shared_ptr<Shared> s, RecordingManifest manifest);
    static Task<std::optional<std::optional<State>>> deliver(std::shared_ptr<Shared> s, RecordingManifest manifest,
                                                             bool requested);
    static void resumeAfter(const std::shared_ptr<Shared>& s, double seconds);
    static Task<void> wakeAfter(std::weak_ptr<Shared> weak, Duration delay);

    std::shared_ptr<Shared> shared_;
};

}  // namespace orvan
