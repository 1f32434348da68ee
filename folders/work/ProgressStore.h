#pragma once

// The progress of folder work that the canvas pages show: the previews of running and just finished questions,
// the figures of the last outbox delivery, and the keys of the runs in progress in this process (one attempt of
// one job is worked by one hand at a time). Listeners are woken, outside the lock, when something changed.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "base/UUID.h"
#include "folders/native/JSON.h"
#include "folders/work/LocalPreview.h"

namespace orvan {

class ProgressStore {
public:
    static constexpr std::size_t kMaxPreviews = 8;

    struct Delivery {
        std::uint64_t generation = 0;
        std::int64_t pending = 0;
        std::int64_t conflicts = 0;
        bool operator==(const Delivery&) const = default;
    };

    struct State {
        std::map<std::string, LocalPreview> items;  // by job id
        Delivery delivery;
        std::set<std::string> deliveries;  // "account:job:attempt" of each run or delivery in progress

        // Keeps `preview` unless a newer generation is shown or the store is full of unfinished previews; a
        // newer generation drops every older preview.
        void publish(const LocalPreview& preview);
        void finish(const std::string& jobID, std::int64_t attempt, std::uint64_t generation);
        void remove(const std::string& jobID, std::int64_t attempt, std::uint64_t generation);
    };

    // Runs `change` on the state under the lock (keep it to copies and updates).
    template <class F>
    auto withState(F&& change) {
        std::lock_guard lock(mutex_);
        return change(state_);
    }

    UUID observe(std::function<void()> listener);
    void stopObserving(const UUID& id);
    // Calls every listener on this thread, outside the lock.
    void notify();

    // {"previews": [...sorted by job id], "delivery": {"pending", "conflicts"}} for that generation.
    JSON state(std::uint64_t generation);

private:
    std::mutex mutex_;
    State state_;
    std::unordered_map<UUID, std::function<void()>> listeners_;
};

// The key of one attempt of one job for an account: "account:job:attempt".
std::string deliveryKey(const std::string& accountID, const std::string& jobID, std::int64_t attempt);

}  // namespace orvan
